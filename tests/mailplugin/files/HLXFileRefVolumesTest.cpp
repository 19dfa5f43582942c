// The mounted-volume list: its entries, and its cache in the framework configuration variables,
// which lasts fifteen seconds of an injected clock.
#include "tests/mailplugin/files/FileRefTestSupport.h"

#include "mailplugin/core/HLXConfig.h"
#include "mailplugin/core/HLXVariable.h"

namespace {

// The tests steer the volume list from two sides: they rewrite the mount table in the scratch
// folder, and they set this number, which injectedClock returns as the time. With the
// multi-threaded flag on and the configuration set up, the list is kept in VolNames and its expiry
// time in VolNamesTimeout, so a new mount stays unseen until the clock reaches that time. Flag,
// clock and configuration are shared by the process and are reset after each test.
uint32_t clockSeconds = 1000000;
uint32_t injectedClock() {
  return clockSeconds;
}

class VolumeNamesTest : public FileRefTest {
protected:
  // Writes the whole table, with Boot and Data in it each time, so mount("") takes an earlier
  // extra volume away again.
  void mount(const std::string &extra) {
    tbx_test::writeFile(scratch.root() / "mountinfo",
                        "22 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n"
                        "30 22 8:17 / /media/Data rw - vfat /dev/sdb1 rw\n" +
                            extra);
  }
  static std::string joined(const ucstringlist &list) {
    return utf8(stringlistJoinWithString(list, u(", ")));
  }
  // GoogleTest calls this even after a failed ASSERT, so the flag and the clock cannot leak into
  // the next test.
  void TearDown() override {
    hlxConfigShutdown();
    setHLXMultiThreaded(false);
    HLXFileRef::setVolumeNamesClock(nullptr);
  }
};

TEST_F(VolumeNamesTest, ListsTheBootVolumeFirstThenTheMountedOnes) {
  ucstringlist list = {u("left alone on failure only")};
  // The count is 2 although the list has three entries: a fresh reading does not count the leading
  // "Boot=" entry. The text put in beforehand is replaced.
  EXPECT_EQ(HLXFileRef::volumeNames(&list), 2);
  EXPECT_EQ(joined(list), "Boot=, Boot=/, Data=/media/Data");
  EXPECT_EQ(HLXFileRef::volumeNames(nullptr), 2);
  EXPECT_EQ(utf8(HLXFileRef::rootVolumeName()), "Boot");
  // Without the worker thread every call reads the mounts afresh.
  mount("31 22 8:33 / /mnt/New rw - ext4 /dev/sdc1 rw\n");
  EXPECT_EQ(HLXFileRef::volumeNames(&list), 3);
  EXPECT_EQ(joined(list), "Boot=, Boot=/, Data=/media/Data, New=/mnt/New");
}

TEST_F(VolumeNamesTest, CacheLastsFifteenSecondsOfTheClock) {
  setHLXMultiThreaded(true);
  hlxConfigInit();
  HLXFileRef::setVolumeNamesClock(injectedClock);
  clockSeconds = 1000000;
  ucstringlist list;
  EXPECT_EQ(HLXFileRef::volumeNames(&list), 2);
  EXPECT_EQ(joined(list), "Boot=, Boot=/, Data=/media/Data");

  HLXVariableList::iterator timeout;
  // The iterator points into the shared variables, so the lock is held until the last read through
  // it.
  ASSERT_TRUE(lockHLXConfigLock(1000).empty());
  ASSERT_TRUE(getMutableHLXConfigVar(u("VolNamesTimeout"), &timeout).empty());
  EXPECT_EQ(timeout->type(), varTypeInteger);
  // The expiry is the time of the reading plus fifteen: 1000000 + 15.
  EXPECT_EQ(timeout->integerValue(), 1000015);
  unlockHLXConfigLock();

  mount("31 22 8:33 / /mnt/New rw - ext4 /dev/sdc1 rw\n");
  // This is the last second in which the cache still holds.
  clockSeconds = 1000014;
  EXPECT_EQ(HLXFileRef::volumeNames(&list), 3); // from the cache, boot entry counted
  EXPECT_EQ(joined(list), "Boot=, Boot=/, Data=/media/Data");
  // A parse within the time-out does not see the new volume either.
  HLXFileRef reference(u("/New/x"));
  EXPECT_EQ(itemsOf(reference), "Volumes, Boot, New, x");

  // The cache ends at the expiry second itself, not one second after it.
  clockSeconds = 1000015;
  EXPECT_EQ(HLXFileRef::volumeNames(&list), 3);
  EXPECT_EQ(joined(list), "Boot=, Boot=/, Data=/media/Data, New=/mnt/New");
  reference.parsePath(u("/New/x"));
  EXPECT_EQ(itemsOf(reference), "Volumes, New, x");
  EXPECT_EQ(utf8(reference.pathAsString(pathStylePOSIX, true)), "/mnt/New/x");

  // An emptied cache is rebuilt at once.
  ASSERT_TRUE(lockHLXConfigLock(1000).empty());
  HLXVariableList::iterator names;
  ASSERT_TRUE(getMutableHLXConfigVar(u("VolNames"), &names).empty());
  // The clock still stands at 1000015, when the list was last read, so its time has not run out;
  // being empty is what forces the new reading.
  names->mutableListValue().clear();
  unlockHLXConfigLock();
  mount("");
  EXPECT_EQ(HLXFileRef::volumeNames(&list), 2);
  EXPECT_EQ(joined(list), "Boot=, Boot=/, Data=/media/Data");
}

TEST_F(VolumeNamesTest, MissingConfigurationVariablesFailTheParse) {
  setHLXMultiThreaded(true);
  createHLXConfigLock();
  hlxConfigShutdown();
  ucstringlist list = {u("kept")};
  // On failure the count is 0 and the caller's list is left as it was.
  EXPECT_EQ(HLXFileRef::volumeNames(&list), 0);
  EXPECT_EQ(joined(list), "kept");
  HLXFileRef reference;
  EXPECT_FALSE(reference.parsePath(u("/x")));
  EXPECT_EQ(utf8(reference.errorString()), "Could not get Volume Names.");
  EXPECT_FALSE(reference.defined());
}

} // namespace
