// The simulator folder: the host program runs from inside it, like the simulator's own executable, so that a
// plugin that looks up its executable's folder (through /proc/self/exe) finds the simulator folder.
#pragma once

#include <string>

namespace standin
{

// Creates the folder tree: <folder>/, Resources/plugins/, Output/.
bool MakeSimFolder(const std::string& folder, std::string& error);
// The folder of the running executable (symbolic links resolved), with a trailing '/'.
std::string ExecutableFolder();
// Copies the running executable into the folder (a copy, not a link: /proc/self/exe resolves links) and returns
// its path.
bool CopySelfInto(const std::string& folder, std::string& copyPath, std::string& error);
// Copies a file or folder (recursively) to <folder>/<relative destination>.
bool InstallInto(const std::string& folder, const std::string& source, const std::string& destination,
                 std::string& error);

}  // namespace standin
