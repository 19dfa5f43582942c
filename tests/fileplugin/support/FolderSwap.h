// Swaps a folder of a tree for a link to another folder at the moment a walk is about to open
// it, as another user who may write into a shared tree could, through the walk hook of the File
// Manager stand-in: the race is forced at one chosen point instead of left to timing.
#pragma once

#include <CoreServices/FolderWalk.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <system_error>

namespace tbx_test {

class FolderSwapDuringWalk {
public:
  // When a walk is about to open `folder`, it is moved to `aside` and a link to `linkTarget`
  // takes its place (once).
  FolderSwapDuringWalk(std::filesystem::path folder, std::filesystem::path aside,
                       std::filesystem::path linkTarget)
      : folder_(std::move(folder)), aside_(std::move(aside)), target_(std::move(linkTarget)) {
    TBXSetFolderOpenHook([this](int parent, const char *name) { maybeSwap(parent, name); });
  }
  ~FolderSwapDuringWalk() { TBXSetFolderOpenHook({}); }
  FolderSwapDuringWalk(const FolderSwapDuringWalk &) = delete;
  FolderSwapDuringWalk &operator=(const FolderSwapDuringWalk &) = delete;

  bool swapped() const { return swapped_; }

private:
  void maybeSwap(int parent, const char *name) {
    if (swapped_)
      return;
    std::error_code error;
    const std::filesystem::path opened =
        parent == AT_FDCWD
            ? std::filesystem::path(name)
            : std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(parent), error) /
                  name;
    if (error || opened != folder_)
      return;
    std::filesystem::rename(folder_, aside_);
    std::filesystem::create_directory_symlink(target_, folder_);
    swapped_ = true;
  }

  std::filesystem::path folder_, aside_, target_;
  bool swapped_ = false;
};

// Every item below a folder, one a line in name order: its relative path, and a file's bytes or a
// link's target, so that two descriptions differ when anything in the tree changed.
inline std::string describeTree(const std::filesystem::path &folder) {
  std::set<std::string> lines;
  for (const auto &entry : std::filesystem::recursive_directory_iterator(folder)) {
    std::string line = std::filesystem::relative(entry.path(), folder).string();
    if (entry.is_symlink()) {
      line += " -> " + std::filesystem::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      std::ifstream file(entry.path(), std::ios::binary);
      std::ostringstream bytes;
      bytes << file.rdbuf();
      line += " = " + bytes.str();
    } else {
      line += "/";
    }
    lines.insert(line);
  }
  std::string text;
  for (const std::string &line : lines)
    text += line + "\n";
  return text;
}

} // namespace tbx_test
