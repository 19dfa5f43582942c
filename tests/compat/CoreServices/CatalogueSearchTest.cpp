// The catalogue search: partial and full names without regard to case, node-flag and Finder-flag
// masks, batches that go on where the last one stopped, and the refusals.
#include <CoreServices/CoreServices.h>

#include "tests/support/ScratchEnvironment.h"

#include <gtest/gtest.h>

#include <sys/xattr.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using tbx_test::writeFile;

namespace {

// Stores the flags high byte first at offset 8 of the 32-byte Finder information, after the
// four-byte type and creator. kIsInvisible, 0x4000, becomes bytes 0x40 and 0x00. The attribute is
// written whole, so a type or creator set earlier is cleared.
void setFinderFlags(const fs::path &path, UInt16 flags) {
  unsigned char info[32] = {};
  info[8] = static_cast<unsigned char>(flags >> 8);
  info[9] = static_cast<unsigned char>(flags);
  ASSERT_EQ(setxattr(path.c_str(), kTBXFinderInfoAttributeName, info, sizeof info, 0), 0);
}

class CatalogueSearchTest : public ::testing::Test {
protected:
  void SetUp() override {
    writeFile(root / "Ärger.txt", "");
    writeFile(root / "notes" / "ärger list", "");
    writeFile(root / "notes" / "other", "");
    fs::create_directories(root / "ÄRGER folder");
    // This name and the invisible one match "ärger" as the others do, so only a Finder-flag mask
    // can keep them out of the hits.
    writeFile(root / "alias ärger", "");
    setFinderFlags(root / "alias ärger", kIsAlias);
    writeFile(root / "invisible ärger", "");
    setFinderFlags(root / "invisible ärger", kIsInvisible);
  }

  // A zero mask asks nothing of its flags, so the defaults search by name alone.
  struct Search {
    std::u16string name = u"ärger";
    OptionBits bits = fsSBPartialName;
    UInt16 nodeValue = 0, nodeMask = 0, finderMask = 0;
  };

  // Every hit's path relative to the tree, in batches of `batch`.
  std::vector<std::string> run(const Search &search, ItemCount batch = 500) {
    FSRef top{};
    EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8 *>(root.c_str()), &top, nullptr), noErr);
    FSIterator iterator = nullptr;
    EXPECT_EQ(FSOpenIterator(&top, kFSIterateSubtree, &iterator), noErr);
    FSCatalogInfo values{}, masks{};
    values.nodeFlags = search.nodeValue;
    masks.nodeFlags = search.nodeMask;
    // The wanted Finder flags in `values` stay zero, so each flag set in this mask must be clear
    // on a hit.
    FileInfo finderMask{};
    finderMask.finderFlags = search.finderMask;
    std::memcpy(masks.finderInfo, &finderMask, sizeof finderMask);
    FSSearchParams parameters{};
    parameters.searchBits = search.bits | fsSBFlAttrib | fsSBFlFndrInfo;
    parameters.searchNameLength = search.name.size();
    parameters.searchName = reinterpret_cast<const UniChar *>(search.name.data());
    parameters.searchInfo1 = &values;
    parameters.searchInfo2 = &masks;
    std::vector<FSRef> refs(batch);
    std::vector<std::string> paths;
    OSErr status = noErr;
    // Only the iterator carries the position from one call to the next, as the block is made anew
    // each time. The hits are read before the status is tested again, because the call that
    // answers errFSNoMoreItems may also bring the last of them.
    while (status == noErr) {
      FSCatalogBulkParam block{};
      block.iterator = iterator;
      block.maximumItems = batch;
      block.refs = refs.data();
      block.searchParams = &parameters;
      status = PBCatalogSearchSync(&block);
      EXPECT_LE(block.actualItems, batch);
      for (ItemCount index = 0; index < block.actualItems; ++index) {
        UInt8 path[4096];
        EXPECT_EQ(FSRefMakePath(&refs[index], path, sizeof path), noErr);
        paths.push_back(fs::path(reinterpret_cast<char *>(path)).lexically_relative(root).string());
      }
    }
    EXPECT_EQ(status, errFSNoMoreItems);
    FSCloseIterator(iterator);
    return paths;
  }

  tbx_test::ScratchEnvironment scratch{"UTC"};
  // Initialised from `scratch`, so it must stay declared after it.
  fs::path root = scratch.root() / "volume";
};

TEST_F(CatalogueSearchTest, NamesMatchWithoutRegardToCaseUnderTheMasks) {
  // The order is compared too: by UTF-8 bytes, ASCII names come before "Ä", and "ÄR" before "Är".
  const std::vector<std::string> everything = {"alias ärger", "invisible ärger", "notes/ärger list",
                                               "ÄRGER folder", "Ärger.txt"};
  EXPECT_EQ(run({}), everything);
  // Five hits at no more than two a call take at least three calls, so a lost or repeated position
  // would show here.
  EXPECT_EQ(run({}, 2), everything);
  // The directory bit is masked with a wanted value of 0, which drops "ÄRGER folder"; the Finder
  // mask drops the alias and the invisible file, leaving two of the five.
  Search filesOnly;
  filesOnly.nodeMask = kFSNodeIsDirectoryMask;
  filesOnly.finderMask = kIsInvisible | kIsAlias;
  EXPECT_EQ(run(filesOnly), (std::vector<std::string>{"notes/ärger list", "Ärger.txt"}));
  Search foldersOnly;
  foldersOnly.nodeValue = kFSNodeIsDirectoryMask;
  foldersOnly.nodeMask = kFSNodeIsDirectoryMask;
  EXPECT_EQ(run(foldersOnly), std::vector<std::string>{"ÄRGER folder"});
  Search exact;
  exact.name = u"ÄRGER.TXT";
  exact.bits = fsSBFullName;
  EXPECT_EQ(run(exact), std::vector<std::string>{"Ärger.txt"});
}

TEST_F(CatalogueSearchTest, RefusesWhatIsNoSubtreeSearchAndCountsSearches) {
  FSRef top{};
  ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8 *>(root.c_str()), &top, nullptr), noErr);
  FSIterator flat = nullptr;
  ASSERT_EQ(FSOpenIterator(&top, kFSIterateFlat, &flat), noErr);
  FSSearchParams parameters{};
  FSCatalogBulkParam block{};
  block.iterator = flat;
  block.maximumItems = 10;
  block.searchParams = &parameters;
  // Taken as a difference, so searches made earlier in the process do not matter.
  const ItemCount before = TBXCatalogSearchCount();
  EXPECT_EQ(PBCatalogSearchSync(&block), paramErr);
  EXPECT_EQ(PBCatalogSearchSync(nullptr), paramErr);
  EXPECT_EQ(TBXCatalogSearchCount(), before);
  FSCloseIterator(flat);
  run({});
  EXPECT_EQ(TBXCatalogSearchCount(), before + 1);
}

} // namespace
