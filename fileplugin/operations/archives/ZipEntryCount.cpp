// Reading the entry count of an archive that zip wrote without a comment: its last 22 bytes are the
// end of central directory record, and when that record's count is saturated, the Zip64 locator
// just before it points at the Zip64 record that holds the full count.
#include "fileplugin/operations/archives/ZipEntryCount.h"

#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/FileAccess.h"

#include <array>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnel {

namespace {

constexpr uint32_t kEndRecordSignature = 0x06054b50;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr uint32_t kZip64EndRecordSignature = 0x06064b50;
constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kZip64EndRecordSize = 56;
constexpr uint16_t kSaturatedCount = 0xffff;

uint64_t littleEndian(const unsigned char *bytes, std::size_t count) {
  uint64_t value = 0;
  for (std::size_t index = count; index > 0; --index)
    value = value << 8 | bytes[index - 1];
  return value;
}

bool readExactlyAt(int descriptor, unsigned char *buffer, std::size_t size, off_t offset) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = pread(descriptor, buffer + done, size - done, offset + off_t(done));
    if (got <= 0)
      return false;
    done += std::size_t(got);
  }
  return true;
}

} // namespace

int32_t countEntriesOfArchive(const std::string &path, uint64_t *entries) {
  const UniqueDescriptor archive(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!archive.valid())
    return errnoToOSErr();
  struct stat status {};
  if (fstat(archive.get(), &status) != 0)
    return errnoToOSErr();
  if (status.st_size < off_t(kEndRecordSize))
    return kIOError;
  std::array<unsigned char, kEndRecordSize> end{};
  const off_t endOffset = status.st_size - off_t(kEndRecordSize);
  if (!readExactlyAt(archive.get(), end.data(), end.size(), endOffset) ||
      littleEndian(end.data(), 4) != kEndRecordSignature)
    return kIOError;
  // Entries on this disk and in all: equal in an archive of one part.
  const uint64_t total = littleEndian(end.data() + 10, 2);
  if (total != kSaturatedCount) {
    *entries = total;
    return 0;
  }
  if (endOffset < off_t(kZip64LocatorSize))
    return kIOError;
  std::array<unsigned char, kZip64LocatorSize> locator{};
  if (!readExactlyAt(archive.get(), locator.data(), locator.size(),
                     endOffset - off_t(kZip64LocatorSize)) ||
      littleEndian(locator.data(), 4) != kZip64LocatorSignature)
    return kIOError;
  const uint64_t recordOffset = littleEndian(locator.data() + 8, 8);
  if (recordOffset > uint64_t(status.st_size) - kZip64EndRecordSize)
    return kIOError;
  std::array<unsigned char, kZip64EndRecordSize> record{};
  if (!readExactlyAt(archive.get(), record.data(), record.size(), off_t(recordOffset)) ||
      littleEndian(record.data(), 4) != kZip64EndRecordSignature)
    return kIOError;
  *entries = littleEndian(record.data() + 32, 8);
  return 0;
}

} // namespace varnel
