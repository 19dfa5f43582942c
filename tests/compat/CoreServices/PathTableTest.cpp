// The table of the paths that references name: every text comes back as it was given, a folder's
// next level numbered from the folder's number is the number of its whole path, and the questions
// a walk asks of two numbers (does one lie inside the other, by how many names) are answered from
// the numbers alone.
#include <CoreServices/FileManagerInternal.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using tbxfiles::indexOfChild;
using tbxfiles::indexOfPath;
using tbxfiles::isKeptIndex;
using tbxfiles::keptIndexOfChild;
using tbxfiles::keptIndexOfPath;
using tbxfiles::lastNamesOfIndex;
using tbxfiles::pathLiesInside;
using tbxfiles::pathOfIndex;

TEST(PathTableTest, EveryTextComesBackAsGivenUnderANumberOfItsOwn) {
  const std::vector<std::string> texts = {
      "/",
      "/path-table",
      "/path-table/a",
      "/path-table/a/", // a trailing slash is part of the text
      "/path-table//a", // so is an empty name
      "//path-table",
      "path-table-name", // a long name kept alone, without a folder
      "path-table/relative",
      "",
      "/path-table/" + std::string(300, 'n'),
      "/path-table/a b/\xC3\xA9t\xC3\xA9",
  };
  std::set<UInt32> numbers;
  for (const std::string &text : texts) {
    const UInt32 number = indexOfPath(text);
    EXPECT_NE(number, 0u) << text;
    EXPECT_EQ(pathOfIndex(number), text);
    EXPECT_EQ(indexOfPath(text), number) << text;
    EXPECT_EQ(keptIndexOfPath(text), number) << text;
    numbers.insert(number);
  }
  EXPECT_EQ(numbers.size(), texts.size());
  EXPECT_EQ(pathOfIndex(0), "");
  EXPECT_FALSE(isKeptIndex(0));
}

TEST(PathTableTest, ANameInAFolderIsTheNumberOfItsWholePath) {
  const UInt32 folder = indexOfPath("/path-table/child/of");
  EXPECT_EQ(indexOfChild(folder, "this"), indexOfPath("/path-table/child/of/this"));
  EXPECT_EQ(indexOfChild(indexOfPath("/"), "path-table-top"), indexOfPath("/path-table-top"));
  EXPECT_EQ(pathOfIndex(indexOfChild(indexOfPath("/"), "path-table-top")), "/path-table-top");
  EXPECT_EQ(indexOfChild(0, "x"), 0u);
}

TEST(PathTableTest, ALookKeepsNothing) {
  EXPECT_EQ(keptIndexOfPath("/path-table/never/given"), 0u);
  EXPECT_EQ(keptIndexOfChild(indexOfPath("/path-table/look"), "never-given"), 0u);
  EXPECT_EQ(keptIndexOfPath("/path-table/never/given"), 0u);
  EXPECT_EQ(keptIndexOfPath("/path-table/look/never-given"), 0u);
}

TEST(PathTableTest, WhetherOnePathLiesInsideAnotherAndHowDeep) {
  const UInt32 deep = indexOfPath("/path-table/inside/a/b/c");
  const UInt32 folder = indexOfPath("/path-table/inside/a");
  const UInt32 sibling = indexOfPath("/path-table/inside/ab"); // begins with the folder's text
  std::size_t depth = 99;
  EXPECT_TRUE(pathLiesInside(deep, folder, &depth));
  EXPECT_EQ(depth, 2u);
  EXPECT_TRUE(pathLiesInside(folder, folder, &depth));
  EXPECT_EQ(depth, 0u);
  EXPECT_TRUE(pathLiesInside(deep, indexOfPath("/"), &depth));
  EXPECT_EQ(depth, 5u);
  EXPECT_FALSE(pathLiesInside(folder, deep, &depth));
  EXPECT_FALSE(pathLiesInside(sibling, folder, &depth));
  EXPECT_FALSE(pathLiesInside(indexOfPath("path-table/inside/a/b"), folder, &depth));
  EXPECT_FALSE(pathLiesInside(0, folder, &depth));
  EXPECT_EQ(lastNamesOfIndex(deep, 2), (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(lastNamesOfIndex(deep, 0), std::vector<std::string>{});
}

// A chain far deeper than PATH_MAX is numbered level by level, and each level's path comes back
// whole.
TEST(PathTableTest, AChainOfThousandsOfLevels) {
  std::string path = "/path-table-chain";
  UInt32 number = indexOfPath(path);
  for (int level = 0; level < 3000; ++level) {
    const std::string name = "level-" + std::to_string(level);
    number = indexOfChild(number, name);
    path += "/" + name;
  }
  EXPECT_EQ(pathOfIndex(number), path);
  EXPECT_EQ(keptIndexOfPath(path), number);
  std::size_t depth = 0;
  EXPECT_TRUE(pathLiesInside(number, indexOfPath("/path-table-chain"), &depth));
  EXPECT_EQ(depth, 3000u);
}

} // namespace
