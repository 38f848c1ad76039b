/*
 * Derives locations from the folder of the running executable, joined to folders the build fixes
 * relative to it. The per-user settings file is the exception: its path comes from the
 * environment. Lookups use the non-throwing filesystem calls, so a failed check counts as "not
 * there".
 */
#include "host/InstallPaths.h"

#include <cstdlib>
#include <filesystem>

#include "report/untReportVocabulary.h"

// Set by the build from the install layout: folders relative to the one the
// host is installed in.
#ifndef TALVENOR_PLUGIN_DIR_FROM_BIN
#error "TALVENOR_PLUGIN_DIR_FROM_BIN is not defined"
#endif
#ifndef TALVENOR_DATA_DIR_FROM_BIN
#error "TALVENOR_DATA_DIR_FROM_BIN is not defined"
#endif

namespace fs = std::filesystem;

namespace {

const char* const kPlugInFile = "libbTalvenor.so";

// Folds ".." in the text alone, without asking the disk: "../share" from /opt/t/bin gives
// /opt/t/share.
fs::path FromBin(const char* relative) { return (fs::path(ExecutableDir()) / relative).lexically_normal(); }

}  // namespace

std::string ExecutableDir()
{
  std::error_code ec;
  auto p = fs::read_symlink("/proc/self/exe", ec);
  // When the link cannot be read, the paths built on this become relative to the working
  // directory.
  return ec ? std::string(".") : p.parent_path().string();
}

std::string DefaultPlugInPath()
{
  std::error_code ec;
  fs::path beside = fs::path(ExecutableDir()) / kPlugInFile;
  if (fs::exists(beside, ec)) return beside.string();
  return (FromBin(TALVENOR_PLUGIN_DIR_FROM_BIN) / kPlugInFile).string();
}

std::string InstalledTemplatesDir()
{
  std::error_code ec;
  fs::path dir = FromBin(TALVENOR_DATA_DIR_FROM_BIN) / "templates";
  return fs::is_directory(dir, ec) ? dir.string() + "/" : std::string();
}

void AddInstalledTemplates(std::vector<std::pair<std::string, std::string>>& sysParams)
{
  const std::string templates = std::to_string(kTemplatesFolderParam);
  // An entry with an empty value still counts as given and keeps the installed folder out.
  for (const auto& [key, value] : sysParams)
    if (key == templates) return;
  std::string dir = InstalledTemplatesDir();
  if (!dir.empty()) sysParams.emplace_back(templates, dir);
}

std::string DefaultSettingsFile()
{
  const char* config = std::getenv("XDG_CONFIG_HOME");
  fs::path base;
  // A relative XDG_CONFIG_HOME is passed over in favour of HOME; with neither usable the result is
  // empty.
  if (config && *config == '/') base = config;
  else if (const char* home = std::getenv("HOME"); home && *home) base = fs::path(home) / ".config";
  else return {};
  return (base / "talvenor" / "host.ini").string();
}

std::string InstalledExampleSettings()
{
  std::error_code ec;
  fs::path file = FromBin(TALVENOR_DATA_DIR_FROM_BIN) / "host.ini";
  return fs::exists(file, ec) ? file.string() : std::string();
}
