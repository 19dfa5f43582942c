// The records a disk's kind is read from: mountinfo lines with escaped fields and optional fields,
// lines that are no mount, and udev records' properties.
#include <CoreServices/DiskRecords.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// An empty text field still shows as "[]", so a record with a missing field can't pass for one
// without that field.
std::string described(const std::string &line) {
  const auto record = TBXParseMountRecord(line);
  if (!record)
    return "no record";
  return std::to_string(record->mountIdentifier) + " " + std::to_string(record->deviceMajor) + ":" +
         std::to_string(record->deviceMinor) + " [" + record->type + "] [" + record->source +
         "] [" + record->options + "]";
}

// Octal escapes must be undone: "nt\134x\040y.img" becomes "nt\x y.img". The optional fields vary
// in number, so the type is found after the lone hyphen. The options reported are those after the
// source, not the earlier mount options, and may be absent; a missing source means no record.
TEST(DiskRecordsTest, MountLinesGiveTheirTypeSourceAndOptions) {
  const struct {
    const char *line, *expected;
  } rows[] = {
      {"66 46 7:0 / /media/u/USB rw,nosuid - fuseblk /dev/loop0 rw,user_id=0,allow_other",
       "66 7:0 [fuseblk] [/dev/loop0] [rw,user_id=0,allow_other]"},
      {"67 46 0:40 / /tmp/a\\040b rw shared:5 master:2 - fuse /tmp/nt\\134x\\040y.img rw",
       "67 0:40 [fuse] [/tmp/nt\\x y.img] [rw]"},
      {"70 46 0:44 / /mnt/s rw - fuse.sshfs user@host:/home rw,user_id=4242",
       "70 0:44 [fuse.sshfs] [user@host:/home] [rw,user_id=4242]"},
      {"1 0 8:1 / / rw - ext4 /dev/sda1", "1 8:1 [ext4] [/dev/sda1] []"},
      {"1 0 8:1 / / rw - ext4", "no record"},
      {"1 0 8:1 / / rw shared:1", "no record"},
      {"x 0 8:1 / / rw - ext4 /dev/sda1 rw", "no record"},
      {"1 0 81 / / rw - ext4 /dev/sda1 rw", "no record"},
      {"", "no record"},
  };
  for (const auto &row : rows)
    EXPECT_EQ(described(row.line), row.expected) << row.line;
  // Well formed apart from its length, this line must be refused, not cut short.
  EXPECT_EQ(described("1 0 8:1 / / rw - ext4 /dev/sda1 " + std::string(70000, 'o')), "no record");
}

TEST(DiskRecordsTest, UdevRecordsGiveTheirProperties) {
  // ID_FS_TYPE_X comes first, so matching by prefix would wrongly give "no". The last line has no
  // newline, yet its value must still be found.
  const std::string record = "S:disk/by-uuid/1234\nE:ID_FS_TYPE_X=no\nE:ID_FS_TYPE=exfat\n"
                             "E:ID_FS_USAGE=filesystem";
  EXPECT_EQ(TBXUdevRecordProperty(record, "ID_FS_TYPE").value_or("none"), "exfat");
  EXPECT_EQ(TBXUdevRecordProperty(record, "ID_FS_USAGE").value_or("none"), "filesystem");
  EXPECT_EQ(TBXUdevRecordProperty(record, "ID_FS_UUID").value_or("none"), "none");
  // A key without an equals sign counts as absent, not as an empty value.
  EXPECT_EQ(TBXUdevRecordProperty("E:ID_FS_TYPE\n", "ID_FS_TYPE").value_or("none"), "none");
}

} // namespace
