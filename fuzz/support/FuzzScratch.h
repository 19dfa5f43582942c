// A private scratch folder for targets whose parser reads a file or the user's folders: made once
// per process, with HOME, XDG_* and TMPDIR pointed into it, and removed when the process exits.
#pragma once

#include <filesystem>
#include <string_view>

namespace tbx_fuzz {

// The scratch folder, made (and the environment set) on the first call. Stops the process with a
// message when no private folder can be made, since a target must not fall back to real folders.
const std::filesystem::path &scratchFolder();

// Replaces the file at path (inside the scratch folder) with the bytes.
void writeScratchFile(const std::filesystem::path &path, std::string_view bytes);

} // namespace tbx_fuzz
