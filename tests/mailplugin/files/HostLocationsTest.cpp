// The location helpers against a real in-process host: the host program's folder, the front
// database file, and the reset a failure leaves behind.
#include "mailplugin/files/HostLocations.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

#include "mailplugin/files/HLXFileRef.h"
#include "tests/mailplugin/support/PluginFunctionsHarness.h"
#include "tests/mailplugin/support/TestText.h"

namespace {

std::string posixPath(const HLXFileRef &reference) {
  return utf8(reference.pathAsString(pathStylePOSIX, true));
}

TEST(HostLocationsTest, NullReferencesAnswerFalse) {
  EXPECT_FALSE(tbAppLocation(nullptr));
  EXPECT_FALSE(pluginLocation(nullptr));
  EXPECT_FALSE(frontDatabaseLocation(nullptr));
}

TEST(HostLocationsTest, ApplicationLocationNamesTheRunningProgramsBundleFolder) {
  HLXFileRef reference;
  ASSERT_TRUE(tbAppLocation(&reference));
  char program[4096] = {};
  // readlink writes no terminating zero, so the buffer starts zero-filled and one byte is held
  // back; even a path of 4095 bytes still ends properly.
  ASSERT_GT(readlink("/proc/self/exe", program, sizeof program - 1), 0);
  // A program outside a bundle is its own folder's bundle.
  std::filesystem::path expected = std::filesystem::path(program).parent_path();
  // Normalising is purely textual: doubled separators and dot segments drop out without touching
  // the disk, but a trailing slash on one side would still make the paths differ.
  EXPECT_EQ(std::filesystem::path(posixPath(reference)).lexically_normal(),
            expected.lexically_normal());
}

TEST(HostLocationsTest, PluginLocationFailsWhenTheBundleIsNotLoadedAndResetsTheReference) {
  // The reference starts out naming a real path, so finding it undefined afterwards proves that
  // the failed call cleared it, not that nobody had set it.
  HLXFileRef reference(ucstringFromUTF8CStr("/tmp", false));
  EXPECT_FALSE(pluginLocation(&reference));
  EXPECT_FALSE(reference.defined());
  // No error text is left behind either; the false answer is the only sign of the failure.
  EXPECT_TRUE(reference.errorString().empty());
}

TEST(HostLocationsTest, FrontDatabaseIsTheHostsDatabaseFile) {
  tbx_test::ScratchEnvironment scratch("UTC");
  std::filesystem::path database = scratch.root() / "Contacts.sqlite";
  tbx_test::writeFile(database, "");

  tbx_test::installTestPreferences();
  tbx_host::HostSettings settings;
  // The path has to be in the settings before the harness is built from them, and the file is
  // already on disk by then.
  settings.databasePath = database.string();
  tbx_host::PluginTestHarness harness(settings);
  harness.linkPlugin("Mailvane_Plus", tbx_test::linkedMailEntry);

  HLXFileRef reference;
  ASSERT_TRUE(frontDatabaseLocation(&reference));
  EXPECT_EQ(posixPath(reference), database.string());
}

TEST(HostLocationsTest, FrontDatabaseFailsWithoutADatabaseFile) {
  tbx_test::LinkedMailPlugin plugin; // an in-memory database has no file path
  HLXFileRef reference(ucstringFromUTF8CStr("/tmp", false));
  EXPECT_FALSE(frontDatabaseLocation(&reference));
  EXPECT_FALSE(reference.defined());
}

} // namespace
