// Reading the end records of a zip archive. The end of central directory record is found by its
// signature, searched backwards from the end over the longest comment it may carry; a Zip64
// locator just before it points at the Zip64 record, whose counts and places replace the end
// record's 16- and 32-bit ones.
#include "fileplugin/operations/archives/ZipEndRecords.h"

#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/FileAccess.h"
#include "fileplugin/operations/archives/ZipFields.h"

#include <algorithm>
#include <array>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace varnel {

namespace {

constexpr uint32_t kEndRecordSignature = 0x06054b50;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr uint32_t kZip64EndRecordSignature = 0x06064b50;
constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kLongestComment = 0xffff;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kZip64EndRecordSize = 56;
constexpr uint16_t kSaturatedCount = 0xffff;

bool readExactlyAt(int descriptor, unsigned char *buffer, std::size_t size, uint64_t offset) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = pread(descriptor, buffer + done, size - done, off_t(offset + done));
    if (got <= 0)
      return false;
    done += std::size_t(got);
  }
  return true;
}

// The last end record in the file's final bytes (the last signature a whole record fits after),
// with its offset.
bool findEndRecord(int descriptor, uint64_t fileSize,
                   std::array<unsigned char, kEndRecordSize> &record, uint64_t *offset) {
  if (fileSize < kEndRecordSize)
    return false;
  const std::size_t tailSize =
      std::size_t(std::min<uint64_t>(fileSize, kEndRecordSize + kLongestComment));
  std::vector<unsigned char> tail(tailSize);
  const uint64_t tailStart = fileSize - tailSize;
  if (!readExactlyAt(descriptor, tail.data(), tail.size(), tailStart))
    return false;
  for (std::size_t at = tailSize - kEndRecordSize + 1; at-- > 0;)
    if (zipField(tail.data() + at, 4) == kEndRecordSignature) {
      std::copy_n(tail.begin() + std::ptrdiff_t(at), kEndRecordSize, record.begin());
      *offset = tailStart + at;
      return true;
    }
  return false;
}

// The Zip64 record the locator before the end record points at, which must lie before the
// locator, on the one disk there is (a count of 0 disks is refused as the tools refuse it).
bool readZip64Records(int descriptor, uint64_t locatorOffset, ZipEndRecords *records) {
  std::array<unsigned char, kZip64LocatorSize> locator{};
  if (!readExactlyAt(descriptor, locator.data(), locator.size(), locatorOffset))
    return false;
  const uint64_t recordDisk = zipField(locator.data() + 4, 4);
  const uint64_t recordOffset = zipField(locator.data() + 8, 8);
  const uint64_t disks = zipField(locator.data() + 16, 4);
  if (recordDisk != 0 || disks != 1 || recordOffset > locatorOffset ||
      locatorOffset - recordOffset < kZip64EndRecordSize)
    return false;
  std::array<unsigned char, kZip64EndRecordSize> record{};
  if (!readExactlyAt(descriptor, record.data(), record.size(), recordOffset) ||
      zipField(record.data(), 4) != kZip64EndRecordSignature)
    return false;
  const uint64_t disk = zipField(record.data() + 16, 4);
  const uint64_t directoryDisk = zipField(record.data() + 20, 4);
  if (disk != 0 || directoryDisk != 0)
    return false;
  records->entries = zipField(record.data() + 32, 8);
  records->directorySize = zipField(record.data() + 40, 8);
  records->directoryOffset = zipField(record.data() + 48, 8);
  records->directoryEnd = recordOffset;
  return true;
}

} // namespace

bool readZipEndRecords(int descriptor, uint64_t fileSize, ZipEndRecords *records) {
  std::array<unsigned char, kEndRecordSize> end{};
  uint64_t endOffset = 0;
  if (!findEndRecord(descriptor, fileSize, end, &endOffset))
    return false;
  records->endRecordOffset = endOffset;
  const uint64_t disk = zipField(end.data() + 4, 2);
  const uint64_t directoryDisk = zipField(end.data() + 6, 2);
  if (endOffset >= kZip64LocatorSize) {
    std::array<unsigned char, 4> signature{};
    if (!readExactlyAt(descriptor, signature.data(), signature.size(),
                       endOffset - kZip64LocatorSize))
      return false;
    if (zipField(signature.data(), 4) == kZip64LocatorSignature) {
      // With Zip64 records the end record's disk numbers are 0 or saturated.
      if ((disk != 0 && disk != kSaturatedCount) ||
          (directoryDisk != 0 && directoryDisk != kSaturatedCount))
        return false;
      return readZip64Records(descriptor, endOffset - kZip64LocatorSize, records);
    }
  }
  // Entries on this disk and in all are equal in an archive of one part; the total counts.
  // Without a locator a saturated count is the count itself: zip writes exactly 65,535 entries
  // that way, and zipinfo and unzip read them so.
  const uint64_t total = zipField(end.data() + 10, 2);
  if (disk != 0 || directoryDisk != 0)
    return false;
  records->entries = total;
  records->directorySize = zipField(end.data() + 12, 4);
  records->directoryOffset = zipField(end.data() + 16, 4);
  records->directoryEnd = endOffset;
  return true;
}

int32_t openZipArchive(const std::string &path, bool followLink, int32_t notAnArchive,
                       UniqueDescriptor &archive, ZipEndRecords *records, uint64_t *size) {
  archive.reset(
      open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (followLink ? 0 : O_NOFOLLOW)));
  if (!archive.valid())
    return errnoToOSErr();
  struct stat status {};
  if (fstat(archive.get(), &status) != 0)
    return errnoToOSErr();
  *size = uint64_t(status.st_size);
  if (!S_ISREG(status.st_mode) || !readZipEndRecords(archive.get(), *size, records))
    return notAnArchive;
  return 0;
}

int32_t countEntriesOfArchive(const std::string &path, uint64_t *entries) {
  UniqueDescriptor archive(-1);
  ZipEndRecords records;
  uint64_t size = 0;
  if (int32_t status = openZipArchive(path, false, kIOError, archive, &records, &size); status != 0)
    return status;
  // zip writes no comment: its archive ends with the end record.
  if (records.endRecordOffset + kEndRecordSize != size)
    return kIOError;
  *entries = records.entries;
  return 0;
}

} // namespace varnel
