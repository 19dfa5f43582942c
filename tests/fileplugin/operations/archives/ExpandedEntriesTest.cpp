// Telling an expansion that left an entry out from one whose only warnings were of modes and
// times: every listed entry must stand in the expansion folder, found without leaving it.
#include "fileplugin/operations/archives/ExpandedEntries.h"
#include "tests/support/ScratchEnvironment.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

TEST(ExpandedEntriesTest, EveryListedEntryMustStandInTheFolderAsWhatItIs) {
  tbx_test::ScratchEnvironment scratch;
  const fs::path expanded = scratch.root() / "items";
  fs::create_directories(expanded / "docs" / "inner");
  std::ofstream(expanded / "docs" / "a.txt") << "a";
  std::ofstream(expanded / "docs" / "inner" / "b.txt") << "b";
  std::ofstream(scratch.root() / "outside.txt") << "outside";
  fs::create_directory_symlink(scratch.root(), expanded / "link");
  // What unzip leaves where a disk refuses a link: a file holding the link's text.
  std::ofstream(expanded / "docs" / "placeholder") << "a.txt";
  const int folder = open(expanded.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  struct Case {
    const char *what;
    std::vector<std::string> names;
    bool inPlace;
    std::set<std::string> links = {};
  };
  const Case cases[] = {
      {"all there", {"docs/", "docs/a.txt", "docs/inner/", "docs/inner/b.txt"}, true},
      {"folders only implied", {"docs/a.txt", "docs/inner/b.txt"}, true},
      {"Mac entries expanded apart", {"docs/a.txt", "__MACOSX/docs/._a.txt"}, true},
      {"a file left out", {"docs/a.txt", "docs/c.txt"}, false},
      {"a folder entry that is a file", {"docs/a.txt/"}, false},
      {"a link, itself there", {"link"}, true},
      {"through a link", {"link/outside.txt"}, false},
      {"out through ..", {"../outside.txt"}, false},
      {"an absolute name", {(scratch.root() / "outside.txt").string()}, false},
      {"an empty name", {"/"}, false},
      // unzip cuts a version number off and writes a control character, which the listing
      // shows as "^" and a letter, as itself.
      {"a version number", {"docs/a.txt;1"}, true},
      {"a control character as the listing shows it", {"docs/^Gbell.txt"}, true},
      {"a listed link that is one", {"docs/a.txt", "link"}, true, {"link"}},
      {"a listed link that stands as a file",
       {"docs/a.txt", "docs/placeholder"},
       false,
       {"docs/placeholder"}},
  };
  for (const Case &item : cases)
    EXPECT_EQ(varnel::everyListedEntryIsIn(folder, item.names, item.links), item.inPlace)
        << item.what;
  close(folder);
}

TEST(ExpandedEntriesTest, AFileInTheOnlyPlaceOfAListedLinkIsRemovedAndNothingElse) {
  tbx_test::ScratchEnvironment scratch;
  const fs::path expanded = scratch.root() / "items";
  fs::create_directories(expanded / "docs");
  std::ofstream(expanded / "docs" / "a.txt") << "a";
  std::ofstream(expanded / "docs" / "to-a") << "a.txt";
  std::ofstream(expanded / "twice") << "a file the archive also lists";
  fs::create_symlink("a.txt", expanded / "docs" / "made");
  const int folder = open(expanded.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  // "./twice" is written as "twice", which the archive lists as a file too.
  varnel::removeLinkPlaceholders(
      folder, {"docs/", "docs/a.txt", "docs/to-a", "docs/made", "twice", "./twice", "../outside"},
      {"docs/to-a", "docs/made", "./twice", "../outside"});
  close(folder);
  EXPECT_FALSE(fs::exists(fs::symlink_status(expanded / "docs" / "to-a")));
  EXPECT_TRUE(fs::is_symlink(expanded / "docs" / "made"));
  EXPECT_TRUE(fs::is_regular_file(expanded / "docs" / "a.txt"));
  EXPECT_TRUE(fs::is_regular_file(expanded / "twice"));
}

} // namespace
