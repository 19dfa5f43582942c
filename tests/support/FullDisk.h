// Running a piece of a test on a full disk whose file system cannot reserve space (ext2, as on many
// FUSE mounts and NFSv3 shares): a small ext2 image mounted in a private mount namespace of a
// child process, so that nothing outlives the child.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tbx_test {

// Makes a small ext2 file system (1 KiB blocks, none reserved) in `image`, mounts it at
// `mountPoint` in a child process with mounts of its own, runs `prepare` there, fills what is left
// of the disk, and runs `body` on the full disk. Answers body's text; a text beginning with
// "skip: " where no such file system can be mounted here (no root, no loop devices, no
// mkfs.ext2), or with "child failed" when the child failed.
std::string runOnFullExt2Disk(const std::filesystem::path &image,
                              const std::filesystem::path &mountPoint,
                              const std::function<void()> &prepare,
                              const std::function<std::string()> &body);

// A file with a second hard link on the full disk, so that a replacement must copy into it: its
// first `written` bytes written, then a hole up to `size`; and the length of its new contents.
struct LinkedFileOnFullDisk {
  const char *what;
  std::size_t written, size, newSize;
};
// The two ways such a copy meets the full disk: new contents longer than the file (no room for
// what lies beyond its end), and contents of the file's length over a hole (no room to fill it).
const std::vector<LinkedFileOnFullDisk> &linkedFilesOnFullDisk();
// Runs `body` with the file `shared.bin` of the case made in a full ext2 disk inside `scratch`, as
// runOnFullExt2Disk does.
std::string runWithLinkedFileOnFullDisk(
    const std::filesystem::path &scratch, const LinkedFileOnFullDisk &file,
    const std::function<std::string(const std::filesystem::path &file)> &body);

} // namespace tbx_test
