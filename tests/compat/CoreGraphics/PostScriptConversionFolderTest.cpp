// The removal of abandoned conversion folders takes only this user's folders that no process
// holds: a folder in use, another user's, a link by a conversion folder's name and whatever else
// shares the temporary folder stay as they are.
#include <CoreGraphics/PostScriptConversionFolder.h>

#include "tests/support/ScratchEnvironment.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using tbx_test::writeFile;

constexpr uid_t kOtherUser = 65534;

struct Planted {
  const char *what;
  std::string name;
  bool needsRoot;
  // Plants the entry as name under temporary.
  std::function<void(const std::filesystem::path &entry)> plant;
  bool removed;
};

void folderWithADocument(const std::filesystem::path &folder) {
  std::filesystem::create_directory(folder);
  writeFile(folder / "program.ps", "%!PS\n(the document) show\n");
  writeFile(folder / "out.pdf", "%PDF-1.4\n");
  writeFile(folder / "gs_Xa1b2c", "Ghostscript's own temporary file");
}

TEST(AbandonedConversionFolders, OnlyThisUsersFoldersThatNoProcessHoldsAreRemoved) {
  tbx_test::ScratchEnvironment scratch;
  const std::filesystem::path temporary = scratch.root() / "shared";
  const std::filesystem::path elsewhere = scratch.root() / "elsewhere";
  std::filesystem::create_directories(temporary);
  folderWithADocument(elsewhere);
  std::vector<int> heldLocks;
  const Planted planted[] = {
      {"a folder of a conversion killed with its service", "tbx-psconvert-aB3dE9", false,
       folderWithADocument, true},
      {"a folder whose interpreter still runs", "tbx-psconvert-Run1ng", false,
       [&](const std::filesystem::path &entry) {
         folderWithADocument(entry);
         const int lock = open(entry.c_str(), O_RDONLY | O_DIRECTORY);
         ASSERT_EQ(flock(lock, LOCK_SH), 0);
         heldLocks.push_back(lock);
       },
       false},
      {"another user's folder", "tbx-psconvert-0ther5", true,
       [](const std::filesystem::path &entry) {
         folderWithADocument(entry);
         for (const auto &file : std::filesystem::directory_iterator(entry))
           ASSERT_EQ(lchown(file.path().c_str(), kOtherUser, kOtherUser), 0);
         ASSERT_EQ(lchown(entry.c_str(), kOtherUser, kOtherUser), 0);
       },
       false},
      {"a link to a folder of ours elsewhere", "tbx-psconvert-L1nked", false,
       [&](const std::filesystem::path &entry) {
         std::filesystem::create_directory_symlink(elsewhere, entry);
       },
       false},
      {"a file by a conversion folder's name", "tbx-psconvert-F1le00", false,
       [](const std::filesystem::path &entry) { writeFile(entry, "not a folder"); }, false},
      {"a folder by another name", "tbx-psconvert-longer1", false, folderWithADocument, false},
  };
  int removable = 0;
  for (const Planted &entry : planted) {
    if (entry.needsRoot && geteuid() != 0)
      continue;
    entry.plant(temporary / entry.name);
    removable += entry.removed;
  }

  EXPECT_EQ(tbx_cg::removeAbandonedConversionFolders(temporary.string()), removable);
  for (const Planted &entry : planted) {
    SCOPED_TRACE(entry.what);
    if (entry.needsRoot && geteuid() != 0)
      continue;
    EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(temporary / entry.name)),
              !entry.removed);
  }
  EXPECT_TRUE(std::filesystem::exists(elsewhere / "program.ps")) << "the link was followed";
  EXPECT_TRUE(std::filesystem::exists(temporary / "tbx-psconvert-Run1ng" / "program.ps"));

  // Once its last process lets it go, a folder in use is abandoned too.
  for (int lock : heldLocks)
    close(lock);
  EXPECT_EQ(tbx_cg::removeAbandonedConversionFolders(temporary.string()), 1);
  EXPECT_FALSE(std::filesystem::exists(temporary / "tbx-psconvert-Run1ng"));
}

// A folder a conversion makes is locked from the start: no removal of abandoned folders takes it
// while the conversion holds it, and the conversion removes it whole.
TEST(AbandonedConversionFolders, AFolderAConversionMadeIsNotTakenAndItsConversionRemovesItWhole) {
  tbx_test::ScratchEnvironment scratch;
  const std::filesystem::path temporary = scratch.temporary();
  std::filesystem::create_directories(temporary);
  tbx_cg::ConversionFolder folder;
  std::string failure;
  ASSERT_TRUE(tbx_cg::createConversionFolder(temporary.string(), &folder, &failure)) << failure;
  writeFile(std::filesystem::path(folder.path) / "program.ps", "%!PS\n");
  EXPECT_EQ(tbx_cg::removeAbandonedConversionFolders(temporary.string()), 0);
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(folder.path) / "program.ps"));
  tbx_cg::removeConversionFolder(folder);
  EXPECT_EQ(folder.descriptor, -1);
  EXPECT_TRUE(std::filesystem::is_empty(temporary));
}

} // namespace
