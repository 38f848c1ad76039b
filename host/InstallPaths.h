// Where the host finds what it was built or installed with when the settings
// do not say: paths taken from the executable's own location, so that a build
// tree and an installed package (under any prefix) both work.
#pragma once

#include <string>
#include <utility>
#include <vector>

// The folder of the running executable.
std::string ExecutableDir();
// The plug-in library beside the host (a build tree) if it is there, else
// where the package installs it (returned even when missing, so that the
// loader's error names it).
std::string DefaultPlugInPath();
// The installed report templates' folder, with a trailing '/', or empty when
// the host is not an installed one.
std::string InstalledTemplatesDir();
// Gives system parameter 11 (the templates' folder) the installed folder
// when the settings name none and the host is an installed one.
void AddInstalledTemplates(std::vector<std::pair<std::string, std::string>>& sysParams);
// The settings file used without --config: host.ini in the user's
// configuration folder ($XDG_CONFIG_HOME/talvenor, else ~/.config/talvenor).
std::string DefaultSettingsFile();
// The example settings file the package installs (for messages), or empty.
std::string InstalledExampleSettings();
