// Walks of the File Manager's references that keep a bounded set of folders open: a folder the
// walk let go of is reached again through ".." of a kept folder inside it, and only while that
// leads to the folder the walk left.
#include "tests/support/ScratchEnvironment.h"

#include <CoreServices/CoreServices.h>
#include <CoreServices/FolderWalk.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kDepth = 100;

// The references of a chain's levels, the top first, each found by a flat iteration of the level
// above it, as ListFolder and DeleteFolder walk a tree.
std::vector<FSRef> levelsOf(const fs::path &top) {
  std::vector<FSRef> levels(1);
  EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8 *>(top.c_str()), &levels[0], nullptr),
            noErr);
  for (int level = 0; level < kDepth; ++level) {
    FSIterator iterator = nullptr;
    EXPECT_EQ(FSOpenIterator(&levels.back(), kFSIterateFlat, &iterator), noErr);
    FSRef next{};
    ItemCount count = 0;
    FSGetCatalogInfoBulk(iterator, 1, &count, nullptr, kFSCatInfoNone, nullptr, &next, nullptr,
                         nullptr);
    FSCloseIterator(iterator);
    EXPECT_EQ(count, 1u);
    levels.push_back(next);
  }
  return levels;
}

class FolderWalkScope : public ::testing::Test {
protected:
  void SetUp() override {
    top_ = environment_.root() / "chain";
    fs::path level = top_;
    for (int index = 0; index < kDepth; ++index)
      level /= "d";
    fs::create_directories(level);
    fs::create_directories(environment_.root() / "elsewhere");
  }
  void TearDown() override { TBXSetFolderOpenHook({}); }

  // The folder that holds the chain's level `index` (0 the top).
  fs::path folderHolding(int index) const {
    fs::path folder = top_;
    for (int level = 1; level < index; ++level)
      folder /= "d";
    return folder;
  }

  tbx_test::ScratchEnvironment environment_;
  fs::path top_;
};

TEST_F(FolderWalkScope, AFolderLetGoOfIsReachedThroughDotDotOfAKeptFolderInsideIt) {
  const TBXFolderWalkScope walk;
  const std::vector<FSRef> levels = levelsOf(top_);
  std::vector<std::string> opened;
  TBXSetFolderOpenHook([&](int, const char *name) { opened.emplace_back(name); });
  FSCatalogInfo info{};
  EXPECT_EQ(
      FSGetCatalogInfo(&levels[kDepth / 2], kFSCatInfoNodeFlags, &info, nullptr, nullptr, nullptr),
      noErr);
  EXPECT_NE(info.nodeFlags & kFSNodeIsDirectoryMask, 0);
  EXPECT_NE(std::find(opened.begin(), opened.end(), ".."), opened.end());
}

// Someone moved the level out of its folder meanwhile, into another folder: ".." of the kept
// folders inside it leads to that other folder, which holds an item of the same name and identity,
// and is no level of the walk.
TEST_F(FolderWalkScope, AFolderReachedThroughDotDotIsCheckedToBeTheFolderLeft) {
  const TBXFolderWalkScope walk;
  const std::vector<FSRef> levels = levelsOf(top_);
  const fs::path moved = environment_.root() / "elsewhere" / "d";
  bool swapped = false;
  TBXSetFolderOpenHook([&](int, const char *name) {
    if (swapped || std::strcmp(name, "..") != 0)
      return;
    swapped = true;
    ASSERT_EQ(std::rename((folderHolding(kDepth / 2) / "d").c_str(), moved.c_str()), 0);
  });
  FSCatalogInfo info{};
  EXPECT_EQ(
      FSGetCatalogInfo(&levels[kDepth / 2], kFSCatInfoNodeFlags, &info, nullptr, nullptr, nullptr),
      fnfErr);
  EXPECT_TRUE(swapped);
  EXPECT_TRUE(fs::is_directory(moved));
}

} // namespace
