// Standard folders, the temporary folder, URLs from texts, errors and calendar components.
#include <Foundation/Foundation.h>
#include <Foundation/UserPrivateFolder.h>

#include "tests/support/PeerProcess.h"
#include "tests/support/ScratchEnvironment.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>

namespace fs = std::filesystem;

namespace {

// Checks path lookups, URL parsing, error texts and calendar arithmetic against the real file
// system, a controlled environment and Python's time zone data. Each folder test builds a
// ScratchEnvironment first, then changes variables or permissions and asks again, so the lookups
// must follow the environment as it stands at each call. The time zone is likewise given to the
// scratch environment before the current calendar is fetched. Results pass through this helper,
// which turns an empty reference into "<null>", so a missing path fails a comparison instead of
// being dereferenced.
std::string text(const NSRef<CFStringRef> &string) {
  return string ? NSString::UTF8String(string.get()) : "<null>";
}

TEST(NSPathUtilities, StandardFoldersFollowXDGAndTheHomeFolder) {
  tbx_test::ScratchEnvironment scratch;
  std::string home = scratch.home().string();
  EXPECT_EQ(text(NSHomeDirectory()), home);
  EXPECT_EQ(text(NSStandardDirectoryPath(NSDesktopDirectory, NSUserDomainMask)), home + "/Desktop");
  EXPECT_EQ(text(NSStandardDirectoryPath(NSDocumentDirectory, NSUserDomainMask)),
            home + "/Documents");
  EXPECT_EQ(text(NSStandardDirectoryPath(NSLibraryDirectory, NSUserDomainMask)), home + "/.config");
  EXPECT_EQ(text(NSStandardDirectoryPath(NSApplicationSupportDirectory, NSUserDomainMask)),
            home + "/.local/share");
  // Set after the first desktop lookup has already answered, so a result remembered from that call
  // would fail here.
  scratch.set("XDG_DESKTOP_DIR", home + "/Schreibtisch");
  EXPECT_EQ(text(NSStandardDirectoryPath(NSDesktopDirectory, NSUserDomainMask)),
            home + "/Schreibtisch");
  // The domain decides whether there is an answer: applications have no per-user folder, which
  // gives an empty reference, while the local domain has one.
  EXPECT_FALSE(NSStandardDirectoryPath(NSApplicationDirectory, NSUserDomainMask));
  EXPECT_TRUE(NSStandardDirectoryPath(NSApplicationDirectory, NSLocalDomainMask));

  NSRef<CFErrorRef> error;
  // YES asks for the folder to be created if it is absent, which a plain path lookup does not
  // promise.
  NSRef<CFURLRef> documents = NSFileManager::defaultManager()->URLForDirectory(
      NSDocumentDirectory, NSUserDomainMask, nullptr, YES, &error);
  ASSERT_TRUE(documents);
  EXPECT_TRUE(CFURLHasDirectoryPath(documents.get()));
  EXPECT_TRUE(fs::is_directory(home + "/Documents"));
  // Masking with perms::all leaves the nine permission bits, which must be exactly 0700: the owner
  // may do everything, group and others nothing.
  EXPECT_EQ(fs::status(home + "/Documents").permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST(NSPathUtilities, TheTemporaryFolderIsTMPDIROrAPrivateFolderCheckedToBeOurs) {
  tbx_test::ScratchEnvironment scratch;
  // The temporary folder is returned with a trailing slash, unlike the home and standard folders,
  // so callers can append a name directly.
  EXPECT_EQ(text(NSTemporaryDirectory()), scratch.temporary().string() + "/");
  // An empty variable counts as unset. With both emptied the choice falls to the base folder,
  // where user id 1000 would get "tbx-1000".
  scratch.set("TMPDIR", "");
  scratch.set("XDG_RUNTIME_DIR", "");
  fs::path base = scratch.root() / "base";
  fs::create_directories(base);
  // The mode is set in a separate step because the umask would trim what create_directories gives.
  // The result is 1777, a folder everyone may write to but where only an item's owner may rename
  // or remove it.
  fs::permissions(base, fs::perms::all | fs::perms::sticky_bit);
  scratch.set("TBX_USER_TEMPORARY_BASE", base.string());
  fs::path expected = base / ("tbx-" + std::to_string(geteuid()));

  // Whoever holds the name first, the folder is never used: a fresh private folder beside it is,
  // the same one for every call (and process) of the user, recorded in the caches folder.
  const struct {
    const char *name;
    bool needsRoot;
    // Occupies the expected name in one particular way before the lookup runs; it relies on the
    // name being free at that moment.
    std::function<void()> plant;
  } takers[] = {
      {"someone else's link", false,
       [&] {
         fs::create_directories(scratch.root() / "elsewhere");
         fs::create_directory_symlink(scratch.root() / "elsewhere", expected);
       }},
      {"a folder others can enter", false,
       [&] {
         fs::create_directory(expected);
         // Mode 0701 is a single bit away from the accepted 0700, so even bare search permission
         // for others must rule the folder out.
         fs::permissions(expected, fs::perms::owner_all | fs::perms::others_exec);
       }},
      {"another user's folder", true,
       [&] {
         fs::create_directory(expected);
         fs::permissions(expected, fs::perms::owner_all);
         // Giving a folder to another user takes root, which is why this row sets needsRoot. The
         // mode is a correct 0700, so ownership alone must cause the refusal.
         ASSERT_EQ(chown(expected.c_str(), 65534, 65534), 0);
       }},
  };
  for (const auto &taker : takers) {
    SCOPED_TRACE(taker.name);
    if (taker.needsRoot && geteuid() != 0)
      continue;
    taker.plant();
    const std::string fresh = text(NSTemporaryDirectory());
    // Searching backwards from position 0 can only match at the start, so this is a prefix test:
    // for user id 1000 the path must begin with ".../tbx-1000-".
    EXPECT_EQ(fresh.rfind(expected.string() + "-", 0), 0u) << fresh;
    // A second call must find the folder made by the first, since callers expect files they left
    // there to be reachable again.
    EXPECT_EQ(text(NSTemporaryDirectory()), fresh);
    struct stat status {};
    ASSERT_EQ(lstat(fresh.c_str(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    EXPECT_EQ(status.st_uid, geteuid());
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_TRUE(fs::exists(scratch.home() / ".cache" / "tbx-private-folders"));
    // Frees the name for the next row. For the link this removes the link itself and leaves
    // "elsewhere" in place.
    fs::remove(expected);
  }

  // Once nobody holds the plain name it is used again, even though the replacement folder recorded
  // earlier has not been deleted.
  EXPECT_EQ(text(NSTemporaryDirectory()), expected.string() + "/");
  struct stat status {};
  ASSERT_EQ(lstat(expected.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u);
}

// What callers make in the temporary folder they reach again by its path, so a TMPDIR in which
// other users may rename this user's items (writable by them, without the sticky bit) is passed
// over for the private folder, and no private folder is made in such a shared folder; with the
// sticky bit, as /tmp has, it is used.
TEST(NSPathUtilities, ASharedTemporaryFolderWithoutTheStickyBitIsPassedOver) {
  tbx_test::ScratchEnvironment scratch;
  // Emptied so that a runtime folder of the login session cannot take part in the choice.
  scratch.set("XDG_RUNTIME_DIR", "");
  const fs::path base = scratch.root() / "base", shared = scratch.root() / "shared";
  fs::create_directories(base);
  fs::create_directories(shared);
  fs::permissions(base, fs::perms::all | fs::perms::sticky_bit);
  scratch.set("TBX_USER_TEMPORARY_BASE", base.string());
  const std::string own = (base / ("tbx-" + std::to_string(geteuid()))).string() + "/";
  // What counts is write access for others, not read access: 0777 and 0770 are refused, 1777
  // passes because of the sticky bit, and 0750 passes because the group can only look.
  const struct {
    const char *what;
    fs::perms mode;
    bool used;
  } rows[] = {
      {"open to all", fs::perms::all, false},
      {"open to its group", fs::perms::owner_all | fs::perms::group_all, false},
      {"open to all, with the sticky bit", fs::perms::all | fs::perms::sticky_bit, true},
      {"this user's alone", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec,
       true},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    // All rows share one folder, so the mode is replaced as a whole each time and nothing carries
    // over from the row before.
    fs::permissions(shared, row.mode);
    scratch.set("TMPDIR", shared.string());
    EXPECT_EQ(text(NSTemporaryDirectory()), row.used ? shared.string() + "/" : own);
    std::string error;
    // Asks for a private folder directly inside the shared one. A refusal comes back as an empty
    // optional with nothing created on disk, and the error text is printed if the expectation
    // fails.
    const std::optional<std::string> made = TBXUserPrivateFolder(shared, "made", error);
    EXPECT_EQ(made.has_value(), row.used) << error;
    EXPECT_EQ(fs::exists(shared / "made"), row.used);
    fs::remove(shared / "made");
  }
}

// A relative HOME, XDG_* or TMPDIR would put folders under the current folder: each counts as
// unset, so the default takes its place.
TEST(NSPathUtilities, RelativeEnvironmentFoldersCountAsUnset) {
  tbx_test::ScratchEnvironment scratch;
  std::string home = scratch.home().string();
  for (const char *variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                               "XDG_DESKTOP_DIR", "XDG_DOCUMENTS_DIR"})
    scratch.set(variable, "relative/folder");
  EXPECT_EQ(text(NSStandardDirectoryPath(NSLibraryDirectory, NSUserDomainMask)), home + "/.config");
  EXPECT_EQ(text(NSStandardDirectoryPath(NSApplicationSupportDirectory, NSUserDomainMask)),
            home + "/.local/share");
  EXPECT_EQ(text(NSStandardDirectoryPath(NSCachesDirectory, NSUserDomainMask)), home + "/.cache");
  EXPECT_EQ(text(NSStandardDirectoryPath(NSDesktopDirectory, NSUserDomainMask)), home + "/Desktop");
  EXPECT_EQ(text(NSStandardDirectoryPath(NSDocumentDirectory, NSUserDomainMask)),
            home + "/Documents");

  scratch.set("HOME", "relative-home");
  // The fallback home depends on the account running the test, so only its being absolute is
  // checked. A missing result would read "<null>" and fail on its first character.
  EXPECT_EQ(text(NSHomeDirectory()).front(), '/');

  fs::path base = scratch.root() / "base";
  fs::create_directories(base);
  scratch.set("TBX_USER_TEMPORARY_BASE", base.string());
  scratch.set("TMPDIR", "relative-temporary");
  EXPECT_EQ(text(NSTemporaryDirectory()),
            (base / ("tbx-" + std::to_string(geteuid()))).string() + "/");
}

TEST(NSURL, URLWithStringRefusesTextThatIsNotAURL) {
  // A raw space is not allowed in a URL and is not escaped on the caller's behalf; the result is
  // empty.
  EXPECT_FALSE(NSURL::URLWithString(CFSTR("/tmp/with space/")));
  // Text without a scheme is still a valid relative URL. Its path is reported without the trailing
  // slash.
  NSRef<CFURLRef> url = NSURL::URLWithString(CFSTR("/tmp/folder/"));
  ASSERT_TRUE(url);
  EXPECT_EQ(text(NSURL::path(url.get())), "/tmp/folder");
  // A file path, unlike URL text, may hold any character: the space becomes %20 in the URL string
  // and turns back into a space in lastPathComponent. NO marks it as no directory, so no slash is
  // added.
  NSRef<CFURLRef> file = NSURL::fileURLWithPath(CFSTR("/tmp/with space"), NO);
  EXPECT_TRUE(NSURL::isFileURL(file.get()));
  // CFURLGetString hands out a reference it still owns, so it must be retained before an NSRef
  // releases it.
  EXPECT_EQ(text(NSRef<CFStringRef>::retain(CFURLGetString(file.get()))),
            "file:///tmp/with%20space");
  EXPECT_EQ(text(NSURL::lastPathComponent(file.get())), "with space");
}

TEST(NSError, FileErrorsCarryTheCocoaCodeThePOSIXErrorAndAReadableDescription) {
  NSRef<CFErrorRef> error =
      NSError::fileErrorWithErrno(ENOTEMPTY, CFSTR("/a/Folder"), "removed", true);
  EXPECT_TRUE(CFEqual(NSError::domain(error.get()), NSCocoaErrorDomain));
  EXPECT_EQ(NSError::code(error.get()), NSFileWriteUnknownError);
  EXPECT_EQ(text(NSError::localizedDescription(error.get())),
            "“Folder” couldn’t be removed. (Directory not empty)");
  NSRef<CFErrorRef> missing =
      NSError::fileErrorWithErrno(ENOENT, CFSTR("/x/y.txt"), "opened", false);
  EXPECT_EQ(NSError::code(missing.get()), NSFileReadNoSuchFileError);
  EXPECT_EQ(text(NSError::localizedDescription(missing.get())),
            "The file “y.txt” couldn’t be opened because there is no such file.");
  // Codes in the POSIX domain use the Mac numbering, which differs from Linux for ELOOP (62
  // against 40), so the description cannot come from looking up the raw number in the local
  // system's table.
  NSRef<CFErrorRef> posix = NSError::errorWithDomain(NSPOSIXErrorDomain, kMacErrnoELOOP, nullptr);
  EXPECT_EQ(text(NSError::localizedDescription(posix.get())),
            "The operation couldn’t be completed. Too many levels of symbolic links");
}

TEST(NSCalendar, ComponentsMatchPythonsLocalTime) {
  for (const char *zone : {"Europe/Berlin", "America/Los_Angeles"}) {
    tbx_test::ScratchEnvironment scratch(zone);
    NSRef<NSCalendar *> calendar = NSCalendar::currentCalendar();
    // The first two instants lie on either side of Berlin's change to summer time: 01:59:59.25 is
    // followed by 03:00:00.5. The third is midnight UTC on 29 February 2000, still 28 February in
    // Los Angeles. The fractions are exact in binary, so both sides see the same value.
    for (double unixSeconds : {1711846799.25, 1711846800.5, 951782400.0}) {
      NSRef<CFDateRef> date = NSDate::dateWithTimeIntervalSince1970(unixSeconds);
      NSRef<NSDateComponents *> parts =
          calendar->components(0x80FC | NSCalendarUnitWeekday, date.get());
      // Python counts Monday as 1 and Sunday as 7, the calendar Sunday as 1. Modulo 7 plus 1
      // converts: Sunday 7 becomes 1, Saturday 6 becomes 7. Microseconds are scaled to
      // nanoseconds, so 250000 becomes 250000000.
      auto peer = tbx_test::runPython(
          "import datetime, zoneinfo; d = datetime.datetime.fromtimestamp(" +
          std::to_string(unixSeconds) + ", zoneinfo.ZoneInfo('" + zone +
          "')); print(d.year, d.month, d.day, d.hour, d.minute, d.second, d.microsecond * 1000, "
          "d.isoweekday() % 7 + 1)");
      ASSERT_EQ(peer.exitCode, 0) << peer.errors;
      std::string ours =
          std::to_string(parts->year()) + " " + std::to_string(parts->month()) + " " +
          std::to_string(parts->day()) + " " + std::to_string(parts->hour()) + " " +
          std::to_string(parts->minute()) + " " + std::to_string(parts->second()) + " " +
          std::to_string(parts->nanosecond()) + " " + std::to_string(parts->weekday()) + "\n";
      EXPECT_EQ(ours, peer.output) << zone << " " << unixSeconds;
    }
  }
}

TEST(NSCalendar, AddingASecondCarriesIntoTheNextMinuteAndMonthsKeepTheDayInRange) {
  tbx_test::ScratchEnvironment scratch("UTC");
  NSRef<NSCalendar *> calendar = NSCalendar::currentCalendar();
  NSRef<CFDateRef> date = NSDate::dateWithTimeIntervalSince1970(1704067259.9996); // 23:59:59.9996
  NSRef<NSDateComponents *> parts = calendar->components(0x80FC, date.get());
  // The fraction must be cut off, not rounded: 59.9996 stays second 59.
  EXPECT_EQ(parts->second(), 59);
  // A double of this size has steps of about 0.24 microseconds, so the nanoseconds can only be
  // compared within a tolerance.
  EXPECT_NEAR(static_cast<double>(parts->nanosecond()), 999600000.0, 1000.0);
  auto second = NSObject::make<NSDateComponents>();
  second->setSecond(1);
  // Only the second was set, and the fields left unset must not shift the date. 59.9996 plus 1 is
  // 60.9996, which carries into the next minute and leaves second 0.
  NSRef<CFDateRef> later = calendar->dateByAddingComponents(second.get(), date.get(), 0);
  NSRef<NSDateComponents *> laterParts = calendar->components(0x80FC, later.get());
  EXPECT_EQ(laterParts->year(), 2024);
  EXPECT_EQ(laterParts->hour(), 0);
  EXPECT_EQ(laterParts->second(), 0);

  NSRef<CFDateRef> january31 = NSDate::dateWithTimeIntervalSince1970(1706659200); // 2024-01-31
  auto month = NSObject::make<NSDateComponents>();
  month->setMonth(1);
  // One month after 31 January would be 31 February, so the day is pulled back to the month's
  // last, 29 in the leap year 2024.
  NSRef<NSDateComponents *> february = calendar->components(
      0x80FC, calendar->dateByAddingComponents(month.get(), january31.get(), 0).get());
  EXPECT_EQ(february->month(), 2);
  EXPECT_EQ(february->day(), 29);
}

} // namespace
