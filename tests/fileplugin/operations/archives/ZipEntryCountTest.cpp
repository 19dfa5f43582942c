// The entry count read from an archive's last records: the plain end record, the Zip64 records
// past 65,535 entries, and files that do not end in those records.
#include "fileplugin/operations/archives/ZipEndRecords.h"
#include "tests/fileplugin/support/CraftedZip.h"
#include "tests/support/ScratchEnvironment.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using tbx_test::appendLittleEndian;
using varnel::countEntriesOfArchive;

std::string endRecord(uint16_t entries) {
  std::string record;
  appendLittleEndian(record, 0x06054b50, 4);
  appendLittleEndian(record, 0, 6);
  appendLittleEndian(record, entries, 2);
  appendLittleEndian(record, 0, 10);
  return record;
}

// Some leading bytes, the Zip64 end record stating `entries`, its locator pointing at
// `recordOffset` (the record's true place when negative), then the saturated end record.
std::string zip64Tail(uint64_t entries, int64_t recordOffset = -1) {
  std::string bytes(100, 'x');
  const uint64_t recordPlace = bytes.size();
  appendLittleEndian(bytes, 0x06064b50, 4);
  appendLittleEndian(bytes, 44, 8);
  appendLittleEndian(bytes, 0, 20);
  appendLittleEndian(bytes, entries, 8);
  appendLittleEndian(bytes, 0, 16);
  appendLittleEndian(bytes, 0x07064b50, 4);
  appendLittleEndian(bytes, 0, 4);
  appendLittleEndian(bytes, recordOffset < 0 ? recordPlace : uint64_t(recordOffset), 8);
  appendLittleEndian(bytes, 1, 4);
  return bytes + endRecord(0xffff);
}

TEST(ZipEntryCount, ReadsTheLastRecordsAndRefusesWhatDoesNotEndInThem) {
  struct Case {
    const char *what;
    std::string bytes;
    int32_t status;
    uint64_t entries;
  };
  const Case cases[] = {
      {"end record", std::string(40, 'x') + endRecord(3), 0, 3},
      {"no entries", endRecord(0), 0, 0},
      {"Zip64 records", zip64Tail(70000), 0, 70000},
      {"shorter than an end record", "PK\x05\x06", -36, 0},
      {"a comment after the end record", endRecord(3) + "note", -36, 0},
      {"65,535 entries without Zip64 records", std::string(40, 'x') + endRecord(0xffff), 0, 65535},
      {"locator pointing past the file", zip64Tail(70000, 1 << 20), -36, 0},
      {"locator pointing at other bytes", zip64Tail(70000, 3), -36, 0},
  };
  const tbx_test::ScratchEnvironment scratch;
  for (const Case &item : cases) {
    const std::string path = (scratch.root() / "archive.zip").string();
    tbx_test::writeFile(path, item.bytes);
    uint64_t entries = 0;
    EXPECT_EQ(countEntriesOfArchive(path, &entries), item.status) << item.what;
    if (item.status == 0) {
      EXPECT_EQ(entries, item.entries) << item.what;
    }
  }
  uint64_t entries = 0;
  EXPECT_EQ(countEntriesOfArchive((scratch.root() / "missing.zip").string(), &entries), -43);
}

} // namespace
