// VnFile_Search in process: the engine each host and system version runs, the enumeration
// beside `find`, the metadata query's texts and escapes, the catalogue search over a small
// volume, and the shape of results and errors.
#include "fileplugin/operations/folders/Search.h"
#include "fileplugin/core/Dispatcher.h"
#include "tests/fileplugin/support/LinkedVarnelPlugin.h"
#include "tests/fileplugin/support/ScratchFiles.h"

#include <CoreServices/CoreServices.h>
#include <Foundation/Foundation.h>

#include <gtest/gtest.h>

#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace varnel;
namespace fs = std::filesystem;
using tbx_test::writeFile;

// Writes a 32-byte Finder info attribute that is zero except for byte 8, the high byte of the
// Finder flags; 0x80 there marks an alias file. The call acts on a link itself, not on its target.
// A failing ASSERT leaves only this helper, so the calling test goes on.
void setFinderFlags(const fs::path &path, unsigned char highByte) {
  unsigned char info[32] = {};
  info[8] = highByte;
  ASSERT_EQ(lsetxattr(path.c_str(), kTBXFinderInfoAttributeName, info, sizeof info, 0), 0) << path;
}

// Splits a result at its returns. An empty result gives no items, and a return at the very end
// adds no empty one, so tests about the final return must compare the raw text.
std::vector<std::string> lines(const std::string &text) {
  std::vector<std::string> split;
  std::string line;
  std::istringstream stream(text);
  while (std::getline(stream, line, '\r'))
    split.push_back(line);
  return split;
}

// Works on a copy, so that results can be compared where their order is not part of the
// expectation.
std::vector<std::string> sorted(std::vector<std::string> items) {
  std::sort(items.begin(), items.end());
  return items;
}

// What the three engines did since the last look.
struct EngineCounts {
  // The three counts are taken when the object is created, which therefore has to happen directly
  // before the search. Clearing the recorded query texts in between would spoil the comparison.
  NSUInteger enumerations = TBXDirectoryEnumeratorCount();
  size_t queries = TBXMDQueryCopyRecordedTexts().size();
  ItemCount catalogueSearches = TBXCatalogSearchCount();

  // Tells which engine ran from the count that changed, and expects exactly one to have changed.
  // If none did, the last branch would still name the catalogue search, but the expectation has
  // already failed by then.
  SearchEngine engineSince() const {
    const bool enumerated = TBXDirectoryEnumeratorCount() != enumerations;
    const bool queried = TBXMDQueryCopyRecordedTexts().size() != queries;
    const bool catalogued = TBXCatalogSearchCount() != catalogueSearches;
    EXPECT_EQ(int(enumerated) + int(queried) + int(catalogued), 1);
    return enumerated ? SearchEngine::Enumeration
           : queried  ? SearchEngine::MetadataQuery
                      : SearchEngine::CatalogueSearch;
  }
};

// Sets up the scratch folder, a fixed system version and an empty query record. Tests choose
// between two places: a tree in the scratch folder on the root volume, or one on the small volume
// "Vol", which they must request with makeVolume().
class SearchTest : public ::testing::Test {
protected:
  void SetUp() override {
    tbx_test::wireVarnelPlugin();
    environment.set("TBX_ROOT_VOLUME_NAME", "Macintosh HD");
    environment.set("TBX_SYSTEM_VERSION", "10.15");
    TBXMDQueryClearRecordedTexts();
  }

  // A scratch folder that the volume list names as a mounted volume "Vol", so that a catalogue
  // search walks only it.
  bool makeVolume() {
    volumeMount = fs::path("/mnt") / ("tbx-search-" + std::to_string(getpid())) / "Vol";
    std::error_code error;
    fs::remove_all(volumeMount.parent_path(), error);
    // A successful creation resets the error code, so a failed removal of old contents does not
    // count; only the result of the creation decides.
    fs::create_directories(volumeMount, error);
    if (error)
      return false;
    // The table lists just the root and, as its child, the volume. It replaces the machine's own
    // mount table for the plug-in, and nothing is actually mounted.
    writeFile(root / "mountinfo", "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                  "40 22 8:17 / " +
                                      volumeMount.string() + " rw - ext4 /dev/sdb1 rw\n");
    environment.set("TBX_MOUNTINFO", (root / "mountinfo").string());
    return true;
  }
  // The volume's folder lies outside the scratch folder, so it has to be removed here. The path is
  // empty in tests that did not ask for a volume. Errors are ignored so that tidying up cannot
  // fail a test.
  void TearDown() override {
    if (!volumeMount.empty()) {
      std::error_code ignored;
      fs::remove_all(volumeMount.parent_path(), ignored);
    }
  }

  // The HFS path of a scratch item on the root volume.
  static std::string hfsOf(const fs::path &path, bool folder = false) {
    const std::string hfs = tbx_test::hfsOf(path);
    return folder ? hfs + ":" : hfs;
  }
  // Turns a path relative to the volume into its HFS form: "tree/sub" as a folder becomes
  // "Vol:tree:sub:".
  static std::string volumeHfsOf(const fs::path &relative, bool folder = false) {
    std::string hfs = "Vol:" + relative.string();
    std::replace(hfs.begin(), hfs.end(), '/', ':');
    return folder ? hfs + ":" : hfs;
  }

  // A tree with files, folders, a package, hidden items, an alias file and a link to a folder.
  fs::path makeTree(const fs::path &top) {
    writeFile(top / "Report.txt", "");
    writeFile(top / "report folder" / "inner report.doc", "");
    writeFile(top / "sub" / "old REPORT.doc", "");
    writeFile(top / "sub" / "unrelated.txt", "");
    writeFile(top / ".report hidden", "");
    writeFile(top / ".cache" / "report cached", "");
    writeFile(top / "Tool.app" / "Contents" / "report inside", "");
    fs::create_directories(top / "Reporting.app");
    writeFile(top / "report alias", "");
    setFinderFlags(top / "report alias", 0x80);
    fs::create_directory_symlink(top / "sub", top / "report link");
    writeFile(top / "ärger", "");
    writeFile(top / "Résumé.txt", "");
    return top;
  }

  std::string search(tbx_test::LinkedVarnelPlugin &plugin, const std::string &switches,
                     const std::string &folder, const std::string &name) {
    return plugin.call("VnFile_Search", {switches, folder, name});
  }

  tbx_test::ScratchEnvironment environment{"UTC"};
  fs::path root = fs::canonical(environment.temporary());
  fs::path volumeMount;
};

// Runs the same search under different extension and system versions and reads the engine from the
// counters. The hit must be the same whichever engine found it.
TEST_F(SearchTest, EachHostAndSystemVersionRunsTheEngineItsSwitchesChoose) {
  if (!makeVolume())
    GTEST_SKIP() << "no folder can be made under /mnt to stand for a mounted volume";
  writeFile(volumeMount / "tree" / "report.txt", "");
  const std::string folder = volumeHfsOf("tree", true);
  struct Case {
    int extensionVersion;
    const char *system;
    const char *switches;
    SearchEngine engine;
  };
  // Two switches decide regardless of version: -Exhaustive gives the enumeration, even together
  // with -UseSpotlight, and -UseSpotlight alone gives the metadata query. Without them the
  // versions decide, and of these rows only 55 on 10.10 enumerates; the others search the
  // catalogue.
  const Case cases[] = {
      {54, "10.9", "-Files", SearchEngine::CatalogueSearch},
      {54, "10.10", "-Files", SearchEngine::CatalogueSearch},
      {54, "11.0", "-Files", SearchEngine::CatalogueSearch},
      {55, "10.9", "-Files", SearchEngine::CatalogueSearch},
      {55, "10.10", "-Files", SearchEngine::Enumeration},
      {55, "11.0", "-Files", SearchEngine::CatalogueSearch},
      {54, "10.10", "-Files -UseSpotlight", SearchEngine::MetadataQuery},
      {55, "10.10", "-Files -UseSpotlight", SearchEngine::MetadataQuery},
      {55, "11.0", "-Files -UseSpotlight", SearchEngine::MetadataQuery},
      {54, "10.9", "-Files -Exhaustive", SearchEngine::Enumeration},
      {55, "11.0", "-Files -Exhaustive", SearchEngine::Enumeration},
      {55, "10.10", "-Files -Exhaustive -UseSpotlight", SearchEngine::Enumeration},
  };
  for (const Case &entry : cases) {
    // The system version is set before the plug-in is created, and the counters are read after
    // that, so whatever the creation does is not taken for part of the search.
    environment.set("TBX_SYSTEM_VERSION", entry.system);
    tbx_test::LinkedVarnelPlugin plugin(static_cast<int16_t>(entry.extensionVersion));
    EngineCounts before;
    const std::string found = search(plugin, entry.switches, folder, "report");
    const std::string where =
        std::to_string(entry.extensionVersion) + " " + entry.system + " " + entry.switches;
    EXPECT_EQ(found, volumeHfsOf("tree/report.txt")) << where;
    EXPECT_EQ(before.engineSince(), entry.engine) << where;
  }
}

// Uses `find` as an independent reference for the enumeration, applying the plug-in's filters to
// its output by hand. Further searches then check the switches that lift the filters, exact names,
// accents and the order of results.
TEST_F(SearchTest, TheEnumerationFindsWhatFindFindsAfterTheFilters) {
  const fs::path top = makeTree(root / "tree");
  tbx_test::LinkedVarnelPlugin plugin;
  const std::string found = search(plugin, "-Files -Folders", hfsOf(top, true), "report");
  // find's answer, less hidden items and their contents, package contents and alias files.
  std::vector<std::string> expected;
  FILE *pipe = popen(("find '" + top.string() + "' -mindepth 1 -iname '*report*'").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char line[4096];
  while (std::fgets(line, sizeof line, pipe)) {
    fs::path item = std::string(line, std::strcspn(line, "\n"));
    const std::string relative = item.lexically_relative(top).string();
    // Drops an item that is hidden or lies below a hidden folder, and anything inside a package.
    // "Reporting.app" itself stays, because ".app/" needs something after the package name.
    if (relative.find("/.") != std::string::npos || relative[0] == '.' ||
        relative.find(".app/") != std::string::npos)
      continue;
    char flags[32] = {};
    // A symbolic link counts as an alias, as does a file with the alias flag. The flag is read
    // only if the attribute was returned at its full 32 bytes; most files have none.
    if (fs::is_symlink(item) ||
        (lgetxattr(item.c_str(), kTBXFinderInfoAttributeName, flags, sizeof flags) == 32 &&
         (flags[8] & 0x80)))
      continue;
    expected.push_back(hfsOf(item, fs::is_directory(fs::symlink_status(item))));
  }
  pclose(pipe);
  // Protects against two empty lists agreeing with each other.
  EXPECT_EQ(expected.size(), 5u);
  EXPECT_EQ(sorted(lines(found)), sorted(expected));
  EXPECT_EQ(found.find('\r') != std::string::npos && found.back() != '\r', true);
  EXPECT_NE(found.find(hfsOf(top / "Reporting.app", true)), std::string::npos);

  const std::string shown =
      search(plugin, "-Files -Folders -ShowInvisibles -ShowAliases", hfsOf(top, true), "report");
  for (const char *item : {".report hidden", ".cache/report cached", "report alias", "report link"})
    EXPECT_NE(shown.find(hfsOf(top / item)), std::string::npos) << item;
  // Package contents remain left out even when hidden items and aliases are shown.
  EXPECT_EQ(shown.find("report inside"), std::string::npos);

  // Case is ignored for letters outside ASCII too: the capital Ä finds the small one.
  EXPECT_EQ(search(plugin, "-Files -ExactName", hfsOf(top, true), "ÄRGER"), hfsOf(top / "ärger"));
  EXPECT_EQ(search(plugin, "files exactname", hfsOf(top, true), "ärger"), "");
  // Accents do count here, so "resume" does not find "Résumé.txt"; the metadata query does find
  // it.
  EXPECT_EQ(search(plugin, "-Files", hfsOf(top, true), "resume"), "");
  // The order is part of this comparison. Reporting.app comes first, which fits byte order, where
  // a capital R (0x52) precedes a small r (0x72). The link to a folder is not listed as a folder.
  EXPECT_EQ(search(plugin, "-Folders", hfsOf(top, true), "report"),
            hfsOf(top / "Reporting.app", true) + "\r" + hfsOf(top / "report folder", true));
}

// Compares the recorded query texts character by character, blanks included, and then checks what
// such queries find.
TEST_F(SearchTest, TheMetadataQueryTextFollowsTheSwitches) {
  const fs::path top = makeTree(root / "tree");
  tbx_test::LinkedVarnelPlugin plugin;
  const std::string folder = hfsOf(top, true);
  struct Case {
    const char *switches;
    const char *query;
  };
  // The letters after the pattern make it ignore case and accents. -ExactName leaves out the
  // stars. With files and folders together there is no type condition, though its leading blank
  // remains. -ShowInvisibles takes the place of the type condition and does not add to it.
  const Case cases[] = {
      {"-UseSpotlight -Files",
       "(kMDItemFSName == '*report*'cd) && kMDItemContentType!='public.folder'"},
      {"-UseSpotlight -Folders",
       "(kMDItemFSName == '*report*'cd) && kMDItemContentType=='public.folder'"},
      {"-UseSpotlight -Files -Folders", "(kMDItemFSName == '*report*'cd) "},
      {"-UseSpotlight -Folders -ShowInvisibles",
       "(kMDItemFSName == '*report*'cd) &&(kMDItemFSInvisible=1||kMDItemFSInvisible=0)"},
      {"-UseSpotlight -Files -ExactName",
       "(kMDItemFSName == 'report'cd) && kMDItemContentType!='public.folder'"},
  };
  for (const Case &entry : cases) {
    TBXMDQueryClearRecordedTexts();
    search(plugin, entry.switches, folder, "report");
    EXPECT_EQ(TBXMDQueryCopyRecordedTexts(), std::vector<std::string>{entry.query})
        << entry.switches;
  }
  // Reporting.app is missing from this answer, although the enumeration lists it as a folder,
  // because the query asks for the plain folder type.
  EXPECT_EQ(search(plugin, "-UseSpotlight -Folders", folder, "report"),
            hfsOf(top / "report folder", true));
  const std::string invisible =
      search(plugin, "-UseSpotlight -Folders -ShowInvisibles", folder, "report");
  EXPECT_NE(invisible.find(hfsOf(top / ".report hidden")), std::string::npos);
  // Report.txt is a file, yet it appears in a search for folders, since with -ShowInvisibles the
  // query no longer has a type condition.
  EXPECT_NE(invisible.find(hfsOf(top / "Report.txt")), std::string::npos);
  EXPECT_EQ(search(plugin, "-UseSpotlight -Files", folder, "resume"), hfsOf(top / "Résumé.txt"));
}

// Characters with a meaning in the query language must match only themselves. The file "plain"
// should never be found, and one file name is itself a piece of query text that would match
// everything if its quote ended the value.
TEST_F(SearchTest, SearchNamesAreMatchedLiterallyInTheQuery) {
  const fs::path top = root / "names";
  const std::vector<std::string> names = {"it's here", "back\\slash", "star*name",
                                          "what?",     "a&&b",        "x' || kMDItemFSName == '*",
                                          "plain"};
  for (const std::string &name : names)
    writeFile(top / name, "");
  tbx_test::LinkedVarnelPlugin plugin;
  struct Case {
    const char *searched;
    const char *queryValue;
    std::vector<std::string> found;
  };
  // Quote, backslash, star and question mark each get a backslash, while "&&" needs none inside
  // the quoted value. The C++ source doubles the backslashes: the query for a star really contains
  // *\**. Without the escape that search would return all seven names; with it, only the two that
  // contain a star.
  const Case cases[] = {
      {"'", "*\\'*", {"it's here", "x' || kMDItemFSName == '*"}},
      {"\\", "*\\\\*", {"back\\slash"}},
      {"*", "*\\**", {"star*name", "x' || kMDItemFSName == '*"}},
      {"?", "*\\?*", {"what?"}},
      {"&&", "*&&*", {"a&&b"}},
      {"x' || kMDItemFSName == '*",
       "*x\\' || kMDItemFSName == \\'\\**",
       {"x' || kMDItemFSName == '*"}},
  };
  for (const Case &entry : cases) {
    TBXMDQueryClearRecordedTexts();
    const std::string found =
        search(plugin, "-UseSpotlight -Files", hfsOf(top, true), entry.searched);
    std::vector<std::string> expected;
    for (const std::string &name : entry.found)
      expected.push_back(hfsOf(top / name));
    EXPECT_EQ(sorted(lines(found)), sorted(expected)) << entry.searched;
    EXPECT_EQ(TBXMDQueryCopyRecordedTexts(),
              std::vector<std::string>{std::string("(kMDItemFSName == '") + entry.queryValue +
                                       "'cd) && kMDItemContentType!='public.folder'"})
        << entry.searched;
  }
}

// The catalogue search covers the whole volume, so hits outside the requested folder have to be
// removed afterwards. The folder sub2 checks that this respects folder boundaries: its path starts
// with the same characters as that of sub, but it lies beside it.
TEST_F(SearchTest, TheCatalogueSearchKeepsTheHitsInsideTheFolder) {
  if (!makeVolume())
    GTEST_SKIP() << "no folder can be made under /mnt to stand for a mounted volume";
  writeFile(volumeMount / "tree" / "sub" / "Report one", "");
  writeFile(volumeMount / "tree" / "sub" / ".report hidden", "");
  writeFile(volumeMount / "tree" / "sub" / "deeper" / "report two", "");
  writeFile(volumeMount / "tree" / "sub2" / "report elsewhere", "");
  writeFile(volumeMount / "other" / "report outside", "");
  // Two files share their first 127 characters: one name has 204 characters, the other 131.
  // Searching for the longer name must return it alone, so the comparison has to use the full
  // name.
  const std::string longName(200, 'n');
  writeFile(volumeMount / "tree" / "sub" / (longName + ".txt"), "");
  writeFile(volumeMount / "tree" / "sub" / (longName.substr(0, 127) + ".txt"), "");
  // With 54 the catalogue is searched on each system version tried in the engine test, unless a
  // switch says otherwise.
  tbx_test::LinkedVarnelPlugin plugin(54);
  const std::string sub = volumeHfsOf("tree/sub", true);
  EXPECT_EQ(search(plugin, "files", sub, "report"),
            volumeHfsOf("tree/sub/Report one") + "\r" + volumeHfsOf("tree/sub/deeper/report two"));
  EXPECT_EQ(search(plugin, "files showinvisibles", sub, "REPORT"),
            volumeHfsOf("tree/sub/.report hidden") + "\r" + volumeHfsOf("tree/sub/Report one") +
                "\r" + volumeHfsOf("tree/sub/deeper/report two"));
  EXPECT_EQ(search(plugin, "folders", sub, "deep"), volumeHfsOf("tree/sub/deeper", true));
  // With the volume itself as folder nothing lies outside, so the files in sub2 and other are
  // found too; the hidden file is still left out.
  EXPECT_EQ(sorted(lines(search(plugin, "files", "Vol:", "report"))),
            sorted({volumeHfsOf("other/report outside"), volumeHfsOf("tree/sub/Report one"),
                    volumeHfsOf("tree/sub/deeper/report two"),
                    volumeHfsOf("tree/sub2/report elsewhere")}));
  // Short names are refused with -4266 only when there is a hit to report; a search without hits
  // gives the usual empty answer.
  EXPECT_EQ(search(plugin, "files shortnames", sub, "report"), "$$-4266");
  EXPECT_EQ(search(plugin, "files shortnames", sub, "no such name"), "");
  EXPECT_EQ(search(plugin, "files exactname", sub, longName + ".TXT"),
            volumeHfsOf("tree/sub/" + longName + ".txt"));
}

// No hit is an empty text and not an error, and -ReturnAtEnd does not add a return to it. Asking
// for neither files nor folders gives -50, and a folder that does not exist gives -43.
TEST_F(SearchTest, ResultsAndErrorsHaveTheirShape) {
  const fs::path top = makeTree(root / "tree");
  tbx_test::LinkedVarnelPlugin plugin;
  const std::string folder = hfsOf(top, true);
  EXPECT_EQ(search(plugin, "-Files", folder, "no such name"), "");
  EXPECT_EQ(search(plugin, "-Files -ReturnAtEnd", folder, "no such name"), "");
  EXPECT_EQ(search(plugin, "-Files -ReturnAtEnd", folder, "Report.txt"),
            hfsOf(top / "Report.txt") + "\r");
  EXPECT_EQ(search(plugin, "-ReturnAtEnd", folder, "report"), "$$-50");
  EXPECT_EQ(search(plugin, "-Files", hfsOf(top / "missing", true), "report"), "$$-43");
}

} // namespace
