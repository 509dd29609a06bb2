#pragma once
// How the settings file reaches the disk: a whole file replaced through a temporary file beside it
// and a rename, so that a crash or a full disk in the middle of a save never leaves a truncated
// file behind.

#include <functional>
#include <string>

namespace SettingsDisk
{
// The steps of a replacement where the disk can refuse.
enum class Step
{
    Write,   // the new text into the temporary file
    Sync,    // the temporary file to the disk
    Rename,  // the temporary file over the old one
};
// Tells a step to fail with the error number it returns (0: the step runs). Tests fail a step as a
// failing disk would, whoever runs them.
using Fault = std::function<int(Step)>;

// Writes `content` to `path` through `path`.tmp and a rename, so the old file stays whole until
// the new one is complete on disk. A link is followed, so the link itself stays. A file the user
// made read-only is not replaced. On failure `why` says what failed and no temporary file is left.
bool ReplaceAtomically(const std::string& path, const std::string& content, std::string& why, const Fault& fault = {});
}  // namespace SettingsDisk
