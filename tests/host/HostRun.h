// Runs the real host binary, for the tests of the host's command line.
#pragma once

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/rtl/ExitStatus.h"

struct TRun {
  int code;
  std::string out, err;
};

inline std::string BinDir() { return std::string(std::getenv("TALVENOR_BINARY_DIR")) + "/bin"; }

// ENV: assignments for the host's environment, as env(1) takes them;
// WRAPPER: a command that runs the host (prlimit ...).
inline TRun RunHost(const std::string& args, const std::string& env = "", const std::string& wrapper = "")
{
  namespace fs = std::filesystem;
  fs::path err = fs::temp_directory_path() / ("host-err-" + std::to_string(::getpid()));
  std::string cmd = (wrapper.empty() ? "" : wrapper + " ") + (env.empty() ? "" : "env " + env + " ") + BinDir() +
                    "/talvenor-host " + args + " 2>" + err.string();
  TRun r{};
  FILE* p = ::popen(cmd.c_str(), "r");
  std::array<char, 4096> buf;
  size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
  int status = ::pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream e(err);
  r.err.assign(std::istreambuf_iterator<char>(e), {});
  fs::remove(err);
  return r;
}
