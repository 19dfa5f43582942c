// The central directory walk: fixed headers of 46 bytes, each followed by its name, extra field and
// comment, read through a buffer that holds at least one whole entry.
#include "fileplugin/operations/archives/ZipCentralDirectory.h"

#include "fileplugin/core/FileAccess.h"
#include "fileplugin/operations/archives/ToolExitStatus.h"
#include "fileplugin/operations/archives/ZipFields.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace varnel {

namespace {

constexpr uint32_t kDirectoryEntrySignature = 0x02014b50;
constexpr std::size_t kDirectoryEntryHeaderSize = 46;
constexpr std::size_t kReadBlockSize = std::size_t(1) << 20;

// The directory's bytes, handed out in order from a buffer refilled by blocks.
class DirectoryBytes {
public:
  DirectoryBytes(int descriptor, uint64_t offset, uint64_t size)
      : descriptor_(descriptor), next_(offset), unread_(size),
        buffer_(std::size_t(std::min<uint64_t>(size, kReadBlockSize))) {}

  // The next `count` bytes, valid until the next call; false when the directory ends before them
  // or a read fails (status() then tells which).
  bool take(std::size_t count, const unsigned char **bytes) {
    if (filled_ - start_ < count && !refill(count))
      return false;
    *bytes = buffer_.data() + start_;
    start_ += count;
    return true;
  }

  bool atEnd() const { return unread_ == 0 && start_ == filled_; }
  int32_t status() const { return status_; }

private:
  bool refill(std::size_t count) {
    const std::size_t held = filled_ - start_;
    if (count - held > unread_) {
      status_ = kUnzipArchiveError;
      return false;
    }
    std::memmove(buffer_.data(), buffer_.data() + start_, held);
    start_ = 0;
    filled_ = held;
    if (buffer_.size() < count)
      buffer_.resize(count);
    while (filled_ < count) {
      const std::size_t room = std::size_t(std::min<uint64_t>(buffer_.size() - filled_, unread_));
      const ssize_t got = pread(descriptor_, buffer_.data() + filled_, room, off_t(next_));
      if (got < 0 && errno == EINTR)
        continue;
      if (got <= 0) {
        // A file that ends before its directory does is an archive that cannot be read whole.
        status_ = got == 0 ? kUnzipArchiveError : errnoToOSErr();
        return false;
      }
      filled_ += std::size_t(got);
      next_ += uint64_t(got);
      unread_ -= uint64_t(got);
    }
    return true;
  }

  int descriptor_;
  uint64_t next_;   // the file offset of the first byte not read yet
  uint64_t unread_; // the directory's bytes not read yet
  std::vector<unsigned char> buffer_;
  std::size_t start_ = 0;  // the first byte not handed out
  std::size_t filled_ = 0; // the end of what was read
  int32_t status_ = 0;
};

} // namespace

int32_t walkZipCentralDirectory(int descriptor, const ZipEndRecords &records,
                                const ZipEntryVisitor &visit) {
  if (records.directoryOffset > records.directoryEnd ||
      records.directoryEnd - records.directoryOffset != records.directorySize)
    return kUnzipArchiveError;
  DirectoryBytes bytes(descriptor, records.directoryOffset, records.directorySize);
  for (uint64_t index = 0; index < records.entries; ++index) {
    const unsigned char *header = nullptr;
    if (!bytes.take(kDirectoryEntryHeaderSize, &header))
      return bytes.status();
    if (zipField(header, 4) != kDirectoryEntrySignature)
      return kUnzipArchiveError;
    ZipDirectoryEntry entry;
    entry.hostVersion = header[4];
    entry.hostSystem = header[5];
    entry.flags = uint16_t(zipField(header + 8, 2));
    entry.externalAttributes = uint32_t(zipField(header + 38, 4));
    const std::size_t nameLength = std::size_t(zipField(header + 28, 2));
    const std::size_t extraLength = std::size_t(zipField(header + 30, 2));
    const std::size_t commentLength = std::size_t(zipField(header + 32, 2));
    const unsigned char *variable = nullptr;
    if (!bytes.take(nameLength + extraLength + commentLength, &variable))
      return bytes.status();
    entry.name = std::string_view(reinterpret_cast<const char *>(variable), nameLength);
    entry.extra =
        std::string_view(reinterpret_cast<const char *>(variable) + nameLength, extraLength);
    if (int32_t status = visit(entry); status != 0)
      return status;
  }
  // A count that falls short of the entries the directory holds.
  return bytes.atEnd() ? 0 : kUnzipArchiveError;
}

} // namespace varnel
