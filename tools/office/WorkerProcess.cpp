/*
 * Starts a worker with posix_spawn, sends it job lines over one pipe, collects answer lines from
 * another without blocking, and at the end reaps it and records how it went. Close, Kill and the
 * destructor all pass through Wait, which resets FPid so that a repeated call does nothing. The
 * answer pipe stays open until the destructor, so answers left in it can still be read after the
 * worker has ended.
 */
#include "tools/office/WorkerProcess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/rtl/SysUtils.h"
#include "tools/office/OfficeWorker.h"

extern char** environ;

TWorkerProcess::TWorkerProcess(const std::string& exe, const std::string& config)
{
  int jobs[2], answers[2];
  // Close-on-exec keeps these ends out of workers started later: a stray copy of the write end
  // would hide the end of input from this worker.
  if (pipe2(jobs, O_CLOEXEC) != 0) throw Exception(std::string("cannot start a worker: ") + std::strerror(errno));
  if (pipe2(answers, O_CLOEXEC) != 0) {
    close(jobs[0]);
    close(jobs[1]);
    throw Exception(std::string("cannot start a worker: ") + std::strerror(errno));
  }
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, jobs[0], 0);
  posix_spawn_file_actions_adddup2(&fa, 2, 1);  // what the host prints goes to the run's stderr
  posix_spawn_file_actions_adddup2(&fa, answers[1], kWorkerAnswerFd);
  posix_spawnattr_t at;
  posix_spawnattr_init(&at);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  // Blocked and ignored signals survive an exec, so the worker gets an empty mask and default
  // handling whatever this process has set.
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&defaults, s);
  posix_spawnattr_setsigmask(&at, &none);
  posix_spawnattr_setsigdefault(&at, &defaults);
  // Group 0 means a new group whose id is the child's own pid, which is what lets Kill address it
  // as -FPid.
  posix_spawnattr_setpgroup(&at, 0);
  posix_spawnattr_setflags(&at, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  std::vector<std::string> args = {exe, "--worker", "--config", config};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int r = posix_spawn(&FPid, exe.c_str(), &fa, &at, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&at);
  // The parent must drop the child's ends: while it held a write end of the answers itself, Read
  // would never see their end.
  close(jobs[0]);
  close(answers[1]);
  FJobs = jobs[1];
  FAnswers = answers[0];
  // posix_spawn returns its error number instead of setting errno. The destructor does not run
  // when a constructor throws, so both pipes are closed here.
  if (r != 0) {
    FPid = -1;
    close(FJobs);
    close(FAnswers);
    throw Exception("cannot start a worker " + exe + ": " + std::strerror(r));
  }
  // With an empty pipe Read then returns false instead of stalling the caller.
  fcntl(FAnswers, F_SETFL, fcntl(FAnswers, F_GETFL) | O_NONBLOCK);
}

TWorkerProcess::~TWorkerProcess()
{
  Kill();
  if (FAnswers >= 0) close(FAnswers);
}

bool TWorkerProcess::Send(const TOfficeJob& job)
{
  const std::string line = JobLine(job);
  size_t done = 0;
  while (FJobs >= 0 && done < line.size()) {
    const ssize_t n = write(FJobs, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return FJobs >= 0;
}

bool TWorkerProcess::Read(std::string& line)
{
  char buf[65536];
  for (;;) {
    // One read may bring several answers or part of one: after "a\nb" this call returns "a", and
    // "b" waits in FBuffer for its newline.
    const size_t nl = FBuffer.find('\n');
    if (nl != std::string::npos) {
      line = FBuffer.substr(0, nl);
      FBuffer.erase(0, nl + 1);
      return true;
    }
    const ssize_t n = read(FAnswers, buf, sizeof buf);
    if (n > 0) {
      FBuffer.append(buf, static_cast<size_t>(n));
      continue;
    }
    if (n == 0) FEnded = true;
    if (n < 0 && errno == EINTR) continue;
    return false;
  }
}

void TWorkerProcess::Close()
{
  // The input has to be closed before waiting: a worker still waiting for jobs would not exit, and
  // wait4 would block.
  if (FJobs >= 0) close(FJobs);
  FJobs = -1;
  Wait();
}

void TWorkerProcess::Kill()
{
  // The test matters: with FPid at -1 the negation would signal process 1.
  if (FPid > 0) kill(-FPid, SIGKILL);  // its group: whatever it started goes too
  Close();
}

void TWorkerProcess::Wait()
{
  if (FPid <= 0) return;
  int status = 0;
  rusage ru{};
  // wait4 rather than waitpid, because it also hands over this one child's resource usage, where
  // the peak size comes from.
  while (wait4(FPid, &status, 0, &ru) < 0 && errno == EINTR) {}
  FPid = -1;
  FEnded = true;
  FPeakKb = ru.ru_maxrss;
  if (WIFSIGNALED(status)) FHow = "signal " + std::to_string(WTERMSIG(status));
  else FHow = "exit status " + std::to_string(WEXITSTATUS(status));
}

std::string OwnExecutable()
{
  std::error_code ec;
  // Given an error code, read_symlink returns an empty path on failure instead of throwing.
  return std::filesystem::read_symlink("/proc/self/exe", ec).string();
}
