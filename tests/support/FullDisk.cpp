// The full ext2 disk of the tests.
#include "tests/support/FullDisk.h"

#include "tests/support/Namespaces.h"
#include "tests/support/PeerProcess.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace tbx_test {

namespace fs = std::filesystem;

namespace {

// Writes into a filler file until the disk refuses a single block more.
void fillDisk(const fs::path &mountPoint) {
  const fs::path filler = mountPoint / "filler";
  const int descriptor = open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (descriptor < 0)
    throw std::runtime_error("cannot create " + filler.string());
  // As large as one block of the file system made below, so a refused write means that not even
  // one block is left.
  const std::vector<char> block(1024, 'f');
  for (;;) {
    const ssize_t written = write(descriptor, block.data(), block.size());
    // An interrupted write says nothing about free space, so it is tried again.
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0)
      break;
  }
  fsync(descriptor);
  close(descriptor);
}

} // namespace

std::string runOnFullExt2Disk(const fs::path &image, const fs::path &mountPoint,
                              const std::function<void()> &prepare,
                              const std::function<std::string()> &body) {
  if (geteuid() != 0)
    return "skip: mounting a disk image needs root";
  if (!havePeer("mkfs.ext2"))
    return "skip: mkfs.ext2 is not installed";
  // 1024 blocks of 1024 bytes make a 1 MiB disk. -m 0 keeps no blocks back for root, and -F
  // accepts a plain file in place of a device.
  const PeerResult made =
      runPeer({"mkfs.ext2", "-q", "-F", "-m", "0", "-b", "1024", image.string(), "1024"});
  if (made.exitCode != 0)
    return "skip: mkfs.ext2 failed: " + made.errors;
  fs::create_directories(mountPoint);
  const std::string answer = runInNamespaces(
      CLONE_NEWNS,
      [&] {
        const PeerResult mounted =
            runPeer({"mount", "-t", "ext2", "-o", "loop", image.string(), mountPoint.string()});
        // This text comes back from the child as "child failed: skip: cannot mount…"; the prefix
        // is cut off below.
        if (mounted.exitCode != 0)
          throw std::runtime_error("skip: cannot mount an ext2 image here: " + mounted.errors);
      },
      [&] {
        // prepare needs free space, so it has to run before the disk is filled.
        prepare();
        fillDisk(mountPoint);
        return body();
      });
  // A mount that failed in the child is a skip, not a failure.
  const std::string childFailed = "child failed: ";
  if (answer.starts_with(childFailed + "skip: "))
    return answer.substr(childFailed.size());
  return answer;
}

const std::vector<LinkedFileOnFullDisk> &linkedFilesOnFullDisk() {
  // In the first case the file has no hole and needs 80 KB beyond its end. In the second the
  // length stays at 40 KB, but the 20 KB hole has no blocks yet.
  static const std::vector<LinkedFileOnFullDisk> files = {
      {"120 KB over 40 KB", 40 << 10, 40 << 10, 120 << 10},
      {"40 KB over 20 KB and a 20 KB hole", 20 << 10, 40 << 10, 40 << 10},
  };
  return files;
}

std::string runWithLinkedFileOnFullDisk(const fs::path &scratch, const LinkedFileOnFullDisk &file,
                                        const std::function<std::string(const fs::path &)> &body) {
  const fs::path disk = scratch / "disk", path = disk / "shared.bin";
  // Both functions run in the child, the only place where `path` lies on the mounted image.
  return runOnFullExt2Disk(
      scratch / "disk.img", disk,
      [&] {
        const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        // Only `written` bytes take up blocks; ftruncate then extends the file to `size` without
        // allocating any, which leaves the hole.
        const std::string bytes(file.written, 'o');
        const bool made =
            descriptor >= 0 &&
            write(descriptor, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
            ftruncate(descriptor, static_cast<off_t>(file.size)) == 0;
        if (descriptor >= 0)
          close(descriptor);
        // A hard link cannot cross file systems, so the second name is on the same disk.
        if (!made || link(path.c_str(), (disk / "second name.bin").c_str()) != 0)
          throw std::runtime_error("cannot make " + path.string());
      },
      [&] { return body(path); });
}

} // namespace tbx_test
