// Metadata queries: the query language the file plug-in writes (accepted and refused texts),
// wildcards, escapes, case and diacritic folding, invisible items, and results in walk order.
#include <CoreServices/CoreServices.h>

#include "tests/support/ScratchEnvironment.h"

#include <gtest/gtest.h>

#include <sys/xattr.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using tbx_test::writeFile;

namespace {

// Runs metadata queries against a small tree of files and compares the paths they find, relative
// to the tree and in result order. A query text passes through create, which gives null for a
// refused text; found then limits the query to the tree, executes it synchronously and turns the
// items into paths. The fixture builds the tree before each test, with names that differ in case,
// accents, special characters and visibility. It clears the recorded texts last, so a test that
// counts them starts from none.
CFStringRef cfString(const std::string &utf8) {
  return CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8 *>(utf8.data()),
                                 static_cast<CFIndex>(utf8.size()), kCFStringEncodingUTF8, false);
}

// A path comes back whole only if its UTF-8 form takes at most 4095 bytes, as the last of the 4096
// is for the closing zero.
std::string utf8(CFStringRef string) {
  char buffer[4096] = {};
  CFStringGetCString(string, buffer, sizeof buffer, kCFStringEncodingUTF8);
  return buffer;
}

// Null means the text was refused. The caller owns any other result and releases it.
MDQueryRef create(const std::string &text) {
  CFStringRef query = cfString(text);
  MDQueryRef made = MDQueryCreate(nullptr, query, nullptr, nullptr);
  CFRelease(query);
  return made;
}

// The ASSERT leaves only this helper: after a failure the test is marked failed, but SetUp goes
// on.
void setInvisibleFlag(const fs::path &path) {
  unsigned char info[32] = {};
  // The flag is 0x4000 in a big-endian field at bytes 8 and 9, so 0x40 goes into byte 8 and byte 9
  // stays zero.
  info[8] = 0x40; // kIsInvisible, high byte of the Finder flags
  ASSERT_EQ(setxattr(path.c_str(), kTBXFinderInfoAttributeName, info, sizeof info, 0), 0);
}

class MetadataQueryTest : public ::testing::Test {
protected:
  void SetUp() override {
    writeFile(root / "Report.txt", "");
    writeFile(root / "old report.pdf", "");
    writeFile(root / "Résumé.txt", "");
    writeFile(root / "a*b.txt", "");
    writeFile(root / "it's.txt", "");
    writeFile(root / "back\\slash", "");
    writeFile(root / ".hidden report", "");
    // The file's own name is visible; only the folder's leading dot hides it.
    writeFile(root / ".secret" / "report inside", "");
    writeFile(root / "flagged" / "report in flagged", "");
    // The folder exists only once the file in it is written, so the flag is set after that.
    setInvisibleFlag(root / "flagged");
    writeFile(root / "Reports" / "q1 report.txt", "");
    writeFile(root / "Tool.app" / "Contents" / "report.plist", "");
    // A link to a folder counts as an item that is not a folder, and the walk does not enter it:
    // q1 report.txt is expected under Reports alone.
    fs::create_symlink(root / "Reports", root / "report link");
    TBXMDQueryClearRecordedTexts();
  }

  // The relative paths a query finds below the scratch tree, in result order.
  std::vector<std::string> found(const std::string &text) {
    MDQueryRef query = create(text);
    // The marker keeps a refused text apart from a query that ran and found nothing, which gives
    // an empty list.
    if (!query)
      return {"<refused>"};
    CFStringRef scopePath = cfString(root.string());
    CFArrayRef scope = CFArrayCreate(nullptr, reinterpret_cast<const void **>(&scopePath), 1,
                                     &kCFTypeArrayCallBacks);
    MDQuerySetSearchScope(query, scope, 0);
    EXPECT_TRUE(MDQueryExecute(query, kMDQuerySynchronous));
    std::vector<std::string> paths;
    for (CFIndex index = 0; index < MDQueryGetResultCount(query); ++index) {
      // The item belongs to the query and is not released here, unlike the copied path below.
      auto item = static_cast<MDItemRef>(const_cast<void *>(MDQueryGetResultAtIndex(query, index)));
      auto path = static_cast<CFStringRef>(MDItemCopyAttribute(item, kMDItemPath));
      // Works on the text alone, so a link keeps its own name instead of turning into its target.
      paths.push_back(fs::path(utf8(path)).lexically_relative(root).string());
      CFRelease(path);
    }
    // The index just past the last result answers null.
    EXPECT_EQ(MDQueryGetResultAtIndex(query, MDQueryGetResultCount(query)), nullptr);
    CFRelease(scope);
    CFRelease(scopePath);
    CFRelease(query);
    return paths;
  }

  // Must stay declared before root, whose initializer calls it.
  tbx_test::ScratchEnvironment scratch{"UTC"};
  fs::path root = scratch.root() / "tree";
};

TEST_F(MetadataQueryTest, TextsOutsideTheLanguageCreateNoQuery) {
  for (const char *text :
       {"", "kMDItemFSName", "kMDItemFSName == 'x", "kMDItemFSName == 'x'cdz",
        "kMDItemDisplayName == 'x'", "(kMDItemFSName == 'x'", "kMDItemFSName == 'x')",
        "kMDItemFSName == 'x' && ", "kMDItemContentType == 'public.image'", "kMDItemFSInvisible=2",
        "kMDItemFSName == 'x' kMDItemFSName == 'y'", "* == 'x'", "kMDItemFSName = 'x'",
        "kMDItemFSName == 'x\\"}) {
    MDQueryRef query = create(text);
    EXPECT_EQ(query, nullptr) << text;
    if (query)
      CFRelease(query);
  }
  // The parentheses balance around an accepted comparison, so it is the depth of 200 that gets
  // this text refused.
  std::string deep(200, '(');
  EXPECT_EQ(create(deep + "kMDItemFSName == 'x'" + std::string(200, ')')), nullptr);
  // Refused texts are recorded too: 14 from the loop and the deep one make 15.
  EXPECT_EQ(TBXMDQueryCopyRecordedTexts().size(), 15u);
}

TEST_F(MetadataQueryTest, NamesMatchTheirPatternWithTheModifiersAsked) {
  struct Case {
    const char *query;
    std::vector<std::string> expected;
  };
  // Without modifiers '*report*' misses Report.txt; c folds case and d accents, so '*resume*'
  // finds Résumé.txt with cd but not with c alone. Capitals sort before small letters in the walk,
  // which puts Tool.app ahead of old report.pdf.
  const Case cases[] = {
      {"(kMDItemFSName == '*report*'cd) && kMDItemContentType!='public.folder'",
       {"Report.txt", "Reports/q1 report.txt", "Tool.app/Contents/report.plist", "old report.pdf",
        "report link"}},
      {"(kMDItemFSName == '*report*'cd) && kMDItemContentType=='public.folder'", {"Reports"}},
      {"kMDItemFSName == '*report*'",
       {"Reports/q1 report.txt", "Tool.app/Contents/report.plist", "old report.pdf",
        "report link"}},
      {"kMDItemFSName == 'report.txt'c", {"Report.txt"}},
      {"kMDItemFSName == 'R?port.txt'", {"Report.txt"}},
      {"kMDItemFSName == '*resume*'cd", {"Résumé.txt"}},
      {"kMDItemFSName == '*resume*'c", {}},
      {"kMDItemFSName == 'a\\*b.txt'", {"a*b.txt"}},
      {"kMDItemFSName == '*\\'*'", {"it's.txt"}},
      {"kMDItemFSName == \"*\\\\*\"", {"back\\slash"}},
      {"kMDItemFSName == 'Report.txt' || kMDItemFSName == 'Reports'", {"Report.txt", "Reports"}},
  };
  for (const Case &entry : cases) {
    std::vector<std::string> expected = entry.expected;
    EXPECT_EQ(found(entry.query), expected) << entry.query;
  }
}

TEST_F(MetadataQueryTest, InvisibleItemsAndWhatTheyHoldOnlyWhenTheQueryNamesThem) {
  EXPECT_EQ(found("kMDItemFSName == '*inside*'"), std::vector<std::string>{});
  EXPECT_EQ(found("kMDItemFSName == '*in flagged*'"), std::vector<std::string>{});
  // "report link" is here because "link" contains "in"; q1 report.txt matches neither '.*' nor
  // '*in*' and stays out.
  const std::vector<std::string> all = {".hidden report", ".secret/report inside",
                                        "flagged/report in flagged", "report link"};
  EXPECT_EQ(found("(kMDItemFSName == '*report*'cd) &&(kMDItemFSInvisible=1||kMDItemFSInvisible=0) "
                  "&& (kMDItemFSName == '.*' || kMDItemFSName == '*in*')"),
            all);
  // Only items invisible themselves count: "report inside" is missing though its folder is listed.
  EXPECT_EQ(found("kMDItemFSInvisible == 1"),
            (std::vector<std::string>{".hidden report", ".secret", "flagged"}));
}

TEST_F(MetadataQueryTest, ExecutingWithoutAScopeFindsNothing) {
  MDQueryRef query = create("kMDItemFSName == '*'");
  ASSERT_NE(query, nullptr);
  // The pattern would match any name, so the failure comes from the missing scope.
  EXPECT_FALSE(MDQueryExecute(query, kMDQuerySynchronous));
  EXPECT_EQ(MDQueryGetResultCount(query), 0);
  CFRelease(query);
}

} // namespace
