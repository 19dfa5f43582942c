// The names of an archive's entries read from its central directory, compared with Info-ZIP's
// zipinfo -1 (run as VnFile_GetZipInfo runs it) in a UTF-8 and in the C locale: small crafted
// archives (names in every form the tools treat apart, directories that lie, are cut short or sit
// behind other bytes) and real archives made by zip, Zip64 ones included; and the archives read so
// that zipinfo would list but that are refused all the same.
#include "fileplugin/operations/archives/ZipEntryNames.h"
#include "fileplugin/operations/archives/ZipListing.h"
#include "tests/fileplugin/support/CraftedZip.h"
#include "tests/support/PeerProcess.h"
#include "tests/support/ScratchEnvironment.h"

#include "host/sdk/TbWrapper.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using tbx_test::appendLittleEndian;
using tbx_test::CraftedZip;
using tbx_test::CraftedZipEntry;
using tbx_test::craftZip;
using tbx_test::entryNamed;
using tbx_test::patchLittleEndian;
using tbx_test::unicodePathField;

// zipinfoListing folds every failure of the tool into this one status, so an archive both readings
// refuse compares equal only if listArchiveEntryNames returns exactly this value.
constexpr int32_t kArchiveError = -4282;

// The outcome of one reading. Both readers leave `names` empty when `status` is not 0, so two
// refusals compare equal in full.
struct Listing {
  int32_t status = 0;
  std::vector<std::u16string> names;
};

// zipinfo's listing, as VnFile_GetZipInfo runs it, in the locale given: any status but 0 is an
// archive that cannot be listed.
Listing zipinfoListing(tbx_test::ScratchEnvironment &environment, const fs::path &archive,
                       const char *locale) {
  // Must come before the listing call. LC_ALL outranks LC_CTYPE and LANG, so the locale holds
  // whatever else the environment sets; it is still set when this function returns.
  environment.set("LC_ALL", locale);
  tbx::TextUniquePtr output;
  Listing listing;
  if (varnel::listZipEntries("", archive, *output) != 0) {
    listing.status = kArchiveError;
    return listing;
  }
  listing.names = varnel::listingLines(*output);
  return listing;
}

// Takes the locale as a flag and leaves the environment alone, so the result cannot depend on what
// zipinfoListing set before it. The callback copies each name into the listing, in the order
// reported.
Listing ourListing(const fs::path &archive, bool utf8Locale) {
  Listing listing;
  listing.status = varnel::listArchiveEntryNames(
      archive, utf8Locale,
      [&listing](const varnel::ListedEntry &entry) { listing.names.emplace_back(entry.name); });
  // Entries may already have been reported when a later one turns out bad. Dropping them makes a
  // refusal halfway through match zipinfoListing, which returns no names on failure.
  if (listing.status != 0)
    listing.names.clear();
  return listing;
}

// Compares both readings of the archive in both locales.
void expectListedAsZipinfoLists(tbx_test::ScratchEnvironment &environment, const fs::path &archive,
                                const std::string &what, bool listed = true) {
  for (const bool utf8 : {true, false}) {
    const Listing expected = zipinfoListing(environment, archive, utf8 ? "C.UTF-8" : "C");
    if (utf8) {
      // Pins zipinfo's own verdict, so that a case meant to be listed cannot pass merely because
      // both readings refuse it. In the C locale the verdict may differ, and there the two
      // readings are only compared with each other.
      EXPECT_EQ(expected.status == 0, listed) << what;
    }
    const Listing got = ourListing(archive, utf8);
    EXPECT_EQ(got.status, expected.status) << what << (utf8 ? " (UTF-8)" : " (C)");
    EXPECT_EQ(got.names, expected.names) << what << (utf8 ? " (UTF-8)" : " (C)");
  }
}

// The system and version recorded in an entry influence which character set its stored bytes are
// read in, so naming cases set them explicitly instead of taking entryNamed's defaults.
CraftedZipEntry fromSystem(std::string name, uint8_t system, uint8_t version) {
  CraftedZipEntry entry = entryNamed(std::move(name));
  entry.hostSystem = system;
  entry.hostVersion = version;
  return entry;
}

// `extra` is the entry's whole extra data, taken unchecked: callers join two fields, put another
// field in front or cut one short. A Unicode Path field carries a checksum of the stored name, so
// the second argument of unicodePathField normally repeats `stored`; passing "other" for the entry
// "checksum" makes a field that does not apply.
CraftedZipEntry withUnicodePath(std::string stored, std::string extra) {
  CraftedZipEntry entry = entryNamed(std::move(stored));
  entry.extra = std::move(extra);
  return entry;
}

// Three plain entries, then the change the case makes.
std::string plainArchive(void (*change)(CraftedZip &) = nullptr) {
  // The structure cases count on exactly three entries here: their patched counts of 2 and 4 are
  // one too few and one too many. Changing this list means changing those numbers.
  CraftedZip archive = craftZip({entryNamed("a.txt"), entryNamed("b/"), entryNamed("b/c")});
  // The change works on finished bytes, with the offsets craftZip recorded. Nothing is recomputed
  // afterwards, so lengths, counts and offsets elsewhere keep their old values, which is what
  // makes a directory lie.
  if (change)
    change(archive);
  return archive.bytes;
}

// Builds the Unicode Path of 700 two-byte characters: 1,400 bytes as UTF-8, well below the 4,096
// that is too long, but 4,200 if each becomes a six-character escape such as #U00e9.
std::string repeated(const std::string &piece, int times) {
  std::string bytes;
  for (int index = 0; index < times; ++index)
    bytes += piece;
  return bytes;
}

// One archive, given as the complete bytes of its file. `what` is printed when a comparison fails,
// so it should identify the case by itself.
struct Case {
  const char *what;
  std::string bytes;
  bool listed = true; // zipinfo lists it in a UTF-8 locale
};

std::vector<Case> namingCases() {
  // Zero is left out because zipinfo cuts names there; such names have a test of their own.
  std::string everyByte; // each byte from 0x01 to 0xff but "/"
  for (int byte = 1; byte < 0x100; ++byte)
    if (byte != '/')
      everyByte.push_back(char(byte));
  // Five systems times five versions give 25 entries with the same 254 bytes. The prefix, such as
  // "s0v20", keeps the names distinct and shows which pair a mismatch belongs to.
  std::vector<CraftedZipEntry> systems;
  for (const uint8_t system : {0, 3, 6, 11, 14})
    for (const uint8_t version : {20, 25, 26, 40, 63})
      systems.push_back(
          fromSystem("s" + std::to_string(system) + "v" + std::to_string(version) + everyByte,
                     system, version));
  // Names flagged as UTF-8: beside any Unicode Path field the stored name is the Unicode name.
  const auto flagged = [](std::string name, std::string extra, uint8_t system) {
    CraftedZipEntry entry = withUnicodePath(std::move(name), std::move(extra));
    // Bit 11 of the general purpose flags, which declares the name to be UTF-8.
    entry.flags = 0x0800;
    entry.hostSystem = system;
    return entry;
  };
  const std::string stored = "fl\xc3\xa9";
  // Byte 0x82 is an accented e in code page 437, so the stored name reads as "dos" plus that
  // letter while the field says "caf" plus it. The differing stems show which of the two was used.
  CraftedZipEntry dosWithPath =
      withUnicodePath("dos\x82", unicodePathField("caf\xc3\xa9", "dos\x82"));
  // Has to be set before the list below is built, since craftZip is given a copy of the entry.
  dosWithPath.hostSystem = 0;
  // Strings with zero bytes are given an explicit length, or they would end at the first zero. In
  // the "cut" entry, 10 bytes remain of a field: 4 of header, 1 of version, 4 of checksum and a
  // single letter, while its header still announces all four letters of "long".
  return {
      {"names in code page 437 and others by system and version", craftZip(systems).bytes},
      {"control characters",
       craftZip({entryNamed("a\rb"), entryNamed("c\nd\te\x1f"), entryNamed("x")}).bytes},
      {"UTF-8 and bytes that are not",
       craftZip({entryNamed("caf\xc3\xa9/"), entryNamed("\xe6\x97\xa5\xe6\x9c\xac.txt"),
                 entryNamed("half\xc3"), entryNamed("\xff\xfe"), entryNamed("\xed\xa0\x80")})
           .bytes},
      {"names as unzip would rewrite them",
       craftZip({entryNamed("/absolute"), entryNamed("../up"), entryNamed("./here"),
                 entryNamed("a//b"), fromSystem("dos\\path", 0, 20), entryNamed("__MACOSX/"),
                 entryNamed("__MACOSX/._a")})
           .bytes},
      {"Unicode Paths that speak for their names",
       craftZip({withUnicodePath("old", unicodePathField("caf\xc3\xa9 \xf0\x9f\x98\x80", "old")),
                 withUnicodePath("zero", unicodePathField("z\xc3\xa9", "zero", 0)),
                 withUnicodePath("ctl", unicodePathField("c\x01\x0d", "ctl")),
                 withUnicodePath("two", unicodePathField("first", "two") +
                                            unicodePathField("second", "two")),
                 withUnicodePath("mixed", std::string("\x01\x00\x00\x00", 4) +
                                              unicodePathField("m\xc3\xa9", "mixed")),
                 dosWithPath})
           .bytes},
      {"names flagged as UTF-8 beside Unicode Path fields and without",
       craftZip({flagged(stored, unicodePathField("other", stored), 0),
                 flagged(stored, unicodePathField("other", "x"), 3),
                 flagged(stored, unicodePathField("other", stored, 2), 3),
                 flagged(stored, std::string("\x75\x70\x00\x00", 4), 3), flagged(stored, "", 0),
                 flagged(stored, "", 3), flagged("fl\x82", "", 3)})
           .bytes},
      {"a name flagged as UTF-8 that is none, beside a Unicode Path field",
       craftZip({flagged("fl\x82", unicodePathField("other", "fl\x82"), 0)}).bytes},
      {"Unicode Paths that do not",
       craftZip({withUnicodePath("version", unicodePathField("v2", "version", 2)),
                 withUnicodePath("checksum", unicodePathField("bad", "other")),
                 withUnicodePath("empty", unicodePathField("", "empty")),
                 withUnicodePath("short", std::string("\x75\x70\x03\x00\x01\x00\x00", 7)),
                 withUnicodePath("cut", unicodePathField("long", "cut").substr(0, 10)),
                 withUnicodePath("valid then bad", unicodePathField("valid", "valid then bad") +
                                                       unicodePathField("bad", "x"))})
           .bytes},
      {"Unicode Paths beyond ASCII in all their forms",
       craftZip({withUnicodePath("a", unicodePathField("\xc1\x81\xe0\x80\xaf", "a")),
                 withUnicodePath("b", unicodePathField("\xf8\x88\x80\x80\x80", "b")),
                 withUnicodePath("c", unicodePathField("\xf4\x90\x80\x80\xef\xbf\xbf", "c"))})
           .bytes},
      {"a Unicode Path that is no UTF-8",
       craftZip({withUnicodePath("bad", unicodePathField("b\xc3\x41", "bad")), entryNamed("next")})
           .bytes},
      {"a truncated Unicode Path",
       craftZip({withUnicodePath("bad", unicodePathField("b\xe2\x82", "bad"))}).bytes},
      {"the longest name", craftZip({entryNamed(std::string(4095, 'n'))}).bytes},
      {"a name too long", craftZip({entryNamed(std::string(4096, 'n')), entryNamed("x")}).bytes,
       false},
      {"a Unicode Path too long",
       craftZip({withUnicodePath("a", unicodePathField(std::string(4096, 'u'), "a"))}).bytes,
       false},
      {"a Unicode Path whose escapes are too long",
       craftZip({withUnicodePath("a", unicodePathField(repeated("\xc3\xa9", 700), "a"))}).bytes},
  };
}

// As many entries as the end record can count: zip writes no Zip64 records for exactly these.
std::string fullEndRecordArchive() {
  // 0xffff is also the value that sends a reader to the Zip64 records. With 65,535 real entries,
  // f0 to f65534, and no such records, it has to be taken as the count itself.
  std::vector<CraftedZipEntry> entries;
  for (int index = 0; index < 0xffff; ++index)
    entries.push_back(entryNamed("f" + std::to_string(index)));
  return craftZip(entries).bytes;
}

// Most cases alter one field and leave the rest consistent, so a refusal can be traced to that
// field. Offsets added to endRecordOffset are positions within the end record; those subtracted
// from it reach the Zip64 locator and record in front.
std::vector<Case> structureCases() {
  return {
      {"a plain archive", plainArchive()},
      {"65,535 entries without Zip64 records", fullEndRecordArchive()},
      {"a comment", plainArchive([](CraftedZip &archive) {
         // The comment length is the record's last field, so the text appended next falls directly
         // behind it; 5 is the length of "hello".
         patchLittleEndian(archive.bytes, archive.endRecordOffset + 20, 5, 2);
         archive.bytes += "hello";
       })},
      {"a comment shorter than its length", plainArchive([](CraftedZip &archive) {
         // Announces 50 bytes where 5 follow. The case stays marked as listed: a comment cut short
         // does not spoil the directory.
         patchLittleEndian(archive.bytes, archive.endRecordOffset + 20, 50, 2);
         archive.bytes += "hello";
       })},
      {"a count of fewer entries", plainArchive([](CraftedZip &archive) {
         // Both counts are changed together, so they disagree only with the three entries in the
         // directory and not with each other.
         patchLittleEndian(archive.bytes, archive.endRecordOffset + 8, 2, 2);
         patchLittleEndian(archive.bytes, archive.endRecordOffset + 10, 2, 2);
       }),
       false},
      {"a count of more entries", plainArchive([](CraftedZip &archive) {
         // After the third entry a reader looking for a fourth meets the end record instead of
         // another entry's signature.
         patchLittleEndian(archive.bytes, archive.endRecordOffset + 8, 4, 2);
         patchLittleEndian(archive.bytes, archive.endRecordOffset + 10, 4, 2);
       }),
       false},
      {"counts of this disk and in all that differ", plainArchive([](CraftedZip &archive) {
         // Only the count for this disk changes; the total at offset 10 still says 3, and the
         // archive is expected to be listed.
         patchLittleEndian(archive.bytes, archive.endRecordOffset + 8, 2, 2);
       })},
      {"bytes before the archive", std::string(100, 'X') + plainArchive(), false},
      {"bytes between the directory and its end record", plainArchive([](CraftedZip &archive) {
         // Moves the end record 4 bytes on, so the recorded offset plus size of the directory now
         // stops 4 bytes before it.
         archive.bytes.insert(archive.endRecordOffset, "ZZZZ");
       }),
       false},
      {"a directory past the end", plainArchive([](CraftedZip &archive) {
         patchLittleEndian(archive.bytes, archive.endRecordOffset + 16, 1u << 30, 4);
       }),
       false},
      {"a directory longer than the file", plainArchive([](CraftedZip &archive) {
         patchLittleEndian(archive.bytes, archive.endRecordOffset + 12, 1u << 30, 4);
       }),
       false},
      {"a directory shorter than its entries", plainArchive([](CraftedZip &archive) {
         // 40 bytes cannot hold even the 46 fixed bytes of a single directory entry.
         patchLittleEndian(archive.bytes, archive.endRecordOffset + 12, 40, 4);
       }),
       false},
      {"a directory on another disk", plainArchive([](CraftedZip &archive) {
         // The directory is said to start on disk 1 while this file calls itself disk 0. The next
         // case reverses the two; both fields set to 1 are tested separately.
         patchLittleEndian(archive.bytes, archive.endRecordOffset + 6, 1, 2);
       }),
       false},
      {"another disk of a split archive", plainArchive([](CraftedZip &archive) {
         patchLittleEndian(archive.bytes, archive.endRecordOffset + 4, 1, 2);
       }),
       false},
      {"a cut end record",
       plainArchive([](CraftedZip &archive) { archive.bytes.resize(archive.bytes.size() - 5); }),
       false},
      {"a cut directory", plainArchive([](CraftedZip &archive) {
         // Removes the directory's last 10 bytes while the end record keeps the old size, so
         // offset plus size now reaches 10 bytes past the start of the end record.
         archive.bytes.erase(archive.endRecordOffset - 10, 10);
       }),
       false},
      {"no entries", craftZip({}).bytes, false},
      {"a name past the directory", plainArchive([](CraftedZip &archive) {
         // The name length of the first entry: 200 in place of the 5 of "a.txt".
         patchLittleEndian(archive.bytes, archive.directoryOffset + 28, 200, 2);
       }),
       false},
      {"an extra field past the directory", plainArchive([](CraftedZip &archive) {
         // The extra field length of the same entry. Its name length stays right, so only the
         // extra data overruns.
         patchLittleEndian(archive.bytes, archive.directoryOffset + 30, 200, 2);
       }),
       false},
      {"an entry without its signature", plainArchive([](CraftedZip &archive) {
         patchLittleEndian(archive.bytes, archive.directoryOffset, 0x12345678, 4);
       }),
       false},
      {"Zip64 records",
       craftZip({entryNamed("a.txt"), entryNamed("b/"), entryNamed("b/c")}, true).bytes},
      {"a Zip64 locator that counts no disks",
       [] {
         CraftedZip archive = craftZip({entryNamed("a.txt")}, true);
         // The 20-byte locator sits directly before the end record and closes with its count of
         // disks, hence the offset of -4.
         patchLittleEndian(archive.bytes, archive.endRecordOffset - 4, 0, 4);
         return archive.bytes;
       }(),
       false},
      {"Zip64 records beside an end record that counts",
       [] {
         CraftedZip archive = craftZip({entryNamed("a.txt")}, true);
         // The plain end record now gives the true count of 1 by itself, with the Zip64 records
         // still in front of it.
         patchLittleEndian(archive.bytes, archive.endRecordOffset + 8, 1, 2);
         patchLittleEndian(archive.bytes, archive.endRecordOffset + 10, 1, 2);
         return archive.bytes;
       }()},
      {"a Zip64 count of more entries",
       [] {
         CraftedZip archive = craftZip({entryNamed("a.txt")}, true);
         // Back over the 20-byte locator and the 56-byte Zip64 record to that record's start, then
         // 32 on to its 8-byte total count, which now says 2 for one entry.
         patchLittleEndian(archive.bytes, archive.endRecordOffset - 20 - 56 + 32, 2, 8);
         return archive.bytes;
       }(),
       false},
      {"a file that is no archive", "plain text, no archive", false},
      {"an empty file", "", false},
  };
}

class ZipEntryNamesTest : public ::testing::Test {
protected:
  fs::path write(const std::string &bytes) {
    // A new number for each call, so no case overwrites or reads the archive of an earlier one in
    // the same test.
    const fs::path path = scratch.root() / ("archive" + std::to_string(++count) + ".zip");
    tbx_test::writeFile(path, bytes);
    return path;
  }
  // googletest builds a new fixture for every test, so each test starts with its own scratch
  // environment and with `count` at 0.
  tbx_test::ScratchEnvironment scratch;
  int count = 0;
};

TEST_F(ZipEntryNamesTest, CraftedNamesAreListedAsZipinfoListsThem) {
  for (const Case &item : namingCases())
    expectListedAsZipinfoLists(scratch, write(item.bytes), item.what, item.listed);
}

TEST_F(ZipEntryNamesTest, CraftedDirectoriesAreListedOrRefusedAsZipinfoDoes) {
  for (const Case &item : structureCases())
    expectListedAsZipinfoLists(scratch, write(item.bytes), item.what, item.listed);
}

TEST_F(ZipEntryNamesTest, ArchivesMadeByZipAreListedAsZipinfoListsThem) {
  const fs::path tree = scratch.root() / "tree";
  for (const char *name : {"plain.txt", "caf\xc3\xa9/cr\xc3\xa8me.txt", "\xe6\x97\xa5\xe6\x9c\xac/",
                           "emoji \xf0\x9f\x98\x80.txt", "new\nline.txt", "latin1 \xe9t\xe9.txt",
                           "-dash", "__MACOSX/._plain.txt", "deep/er/still.txt"}) {
    const fs::path path = tree / name;
    // A name ending in "/" has an empty filename; it becomes an empty folder, so the archive also
    // gets an entry for a directory with nothing in it.
    if (path.filename().empty())
      fs::create_directories(path);
    else
      tbx_test::writeFile(path, "contents");
  }
  int made = 0;
  for (const char *locale : {"C.UTF-8", "C"})
    for (const bool zip64 : {false, true}) {
      // Placed beside the tree and not inside it, or zip would come upon the archives while
      // walking the tree.
      const fs::path archive = scratch.root() / ("made" + std::to_string(made++) + ".zip");
      // Running from inside the tree keeps entry names relative to it, and the locale is set for
      // zip alone. As zip is given only ".", it finds "-dash" by walking and cannot mistake it for
      // an option.
      std::vector<std::string> command = {
          "env", "-C", tree.string(), std::string("LC_ALL=") + locale, "zip", "-q", "-r"};
      // Forces Zip64 records, which zip would not write for so small a tree.
      if (zip64)
        command.push_back("-fz");
      command.insert(command.end(), {archive.string(), "."});
      const tbx_test::PeerResult zipped = tbx_test::runPeer(command);
      ASSERT_EQ(zipped.exitCode, 0) << zipped.errors;
      // The locale zip ran in and the one the archive is read in vary independently: four
      // archives, each read in both locales.
      expectListedAsZipinfoLists(scratch, archive,
                                 std::string("zip in ") + locale + (zip64 ? ", Zip64" : ""));
    }
}

TEST_F(ZipEntryNamesTest, DamagedAndSplitArchivesAndZeroBytesAreRefusedWhereZipinfoListsThem) {
  // A last disk that holds the whole directory: zipinfo lists it, unzip cannot expand it alone.
  CraftedZip split = craftZip({entryNamed("a.txt")});
  // Both disk numbers become 1, so they agree with each other, unlike in the structure cases that
  // change just one.
  patchLittleEndian(split.bytes, split.endRecordOffset + 4, 1, 2);
  patchLittleEndian(split.bytes, split.endRecordOffset + 6, 1, 2);
  // A Zip64 locator pointing elsewhere: zipinfo reports an error, then looks where the record
  // would be and lists the archive all the same.
  CraftedZip misplaced = craftZip({entryNamed("a.txt")}, true);
  // The record's offset is the 8-byte field 8 bytes into the 20-byte locator, so 12 before the end
  // record. Offset 3 lies inside the file but not at a Zip64 record.
  patchLittleEndian(misplaced.bytes, misplaced.endRecordOffset - 12, 3, 8);
  // Names with a zero byte, which zipinfo shows cut short, and empty ones, which it shows as the
  // name of an entry before them.
  const CraftedZip zeroBytes[] = {
      craftZip({entryNamed(std::string("nul\0after", 9))}),
      craftZip({entryNamed("first"), entryNamed("")}),
      craftZip({entryNamed("first"), entryNamed(std::string("\0hidden", 7))}),
      craftZip({withUnicodePath("cut", unicodePathField(std::string("cu\0t", 4), "cut"))}),
  };
  for (const std::string &bytes :
       {split.bytes, misplaced.bytes, zeroBytes[0].bytes, zeroBytes[1].bytes, zeroBytes[2].bytes}) {
    const fs::path path = write(bytes);
    // Shows that zipinfo does list the archive, so the refusal expected next is a deliberate
    // difference. expectListedAsZipinfoLists cannot be used here, as it demands agreement.
    EXPECT_EQ(zipinfoListing(scratch, path, "C.UTF-8").status, 0);
    EXPECT_EQ(ourListing(path, true).status, kArchiveError);
  }
  // A Zip64 locator that counts more than one disk.
  CraftedZip zip64 = craftZip({entryNamed("a.txt")}, true);
  // Two disks, where the structure cases try zero. Only our reading is checked here.
  patchLittleEndian(zip64.bytes, zip64.endRecordOffset - 4, 2, 4);
  EXPECT_EQ(ourListing(write(zip64.bytes), true).status, kArchiveError);
}

TEST_F(ZipEntryNamesTest, MissingArchivesAndFoldersAreErrors) {
  // A missing file has a status of its own, which zipinfoListing would fold into kArchiveError, so
  // these cases check our reading alone. A folder does exist, and counts as an unreadable archive.
  EXPECT_EQ(ourListing(scratch.root() / "missing.zip", true).status, -43);
  fs::create_directories(scratch.root() / "folder.zip");
  EXPECT_EQ(ourListing(scratch.root() / "folder.zip", true).status, kArchiveError);
}

TEST_F(ZipEntryNamesTest, TheLocaleIsTheOneTheToolsWouldRunIn) {
  struct Case {
    const char *all, *type, *language;
    bool utf8;
  };
  // The first variable that is not empty decides, in the order LC_ALL, LC_CTYPE, LANG: "C.UTF-8"
  // in LC_CTYPE wins over "C" in LANG but loses to "POSIX" in LC_ALL. The name "xx_YY.UTF-8"
  // expects false, so ending in UTF-8 is not enough.
  const Case cases[] = {
      {"C.UTF-8", "", "", true},       {"C", "", "", false}, {"", "C.UTF-8", "C", true},
      {"", "", "C.UTF-8", true},       {"", "", "", false},  {"", "", "xx_YY.UTF-8", false},
      {"POSIX", "C.UTF-8", "", false},
  };
  for (const Case &item : cases) {
    // All three are set in every round, empty ones included, so nothing from the previous case or
    // the surrounding environment decides the result.
    scratch.set("LC_ALL", item.all);
    scratch.set("LC_CTYPE", item.type);
    scratch.set("LANG", item.language);
    EXPECT_EQ(varnel::localeCharactersAreUtf8(), item.utf8)
        << item.all << "|" << item.type << "|" << item.language;
  }
}

} // namespace
