// The file-type table, checked row by row against an independent transcription of it
// (data/file_types.tsv: the entry, then its keys), and the forms of requests that are no key.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "mailplugin/files/HLXFileRefEx.h"
#include "tests/mailplugin/support/TestText.h"

namespace {

// Requests are passed to generateFileTypeList, which rewrites the list in place, and the result is
// returned as UTF-8 so that the tests can compare plain strings. One test takes its requests from
// a data file and expects each key to give its row's entry; the other uses hand-written requests
// with spaces, wildcards or missing fields. An entry is a text of fields separated by "|", with
// the extensions in the second field joined by slashes.
std::vector<std::string> generated(const std::vector<std::string> &requests, bool keepUnlisted) {
  ucstringlist list;
  for (const std::string &request : requests)
    list.push_back(u(request));
  HLXFileRefEx::generateFileTypeList(&list, keepUnlisted);
  std::vector<std::string> entries;
  for (const ucstring &entry : list)
    entries.push_back(utf8(entry));
  return entries;
}

TEST(HLXFileTypeTable, EveryKeyResolvesToItsRow) {
  std::ifstream table(std::string(TBX_SOURCE_DIR) + "/tests/mailplugin/files/data/file_types.tsv");
  ASSERT_TRUE(table.good());
  std::string line;
  size_t rows = 0;
  size_t keys = 0;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string entry;
    std::getline(fields, entry, '\t');
    std::string key;
    ++rows;
    // Each key is asked for alone and with keepUnlisted false, so a key missing from the table
    // gives an empty list and fails, instead of coming back as a made-up entry.
    while (std::getline(fields, key, '\t')) {
      ++keys;
      EXPECT_EQ(generated({key}, false), std::vector<std::string>{entry}) << key;
    }
  }
  // The counts guard against a shortened data file, since the loop would pass without comparing
  // anything if there were no rows.
  EXPECT_EQ(rows, 93u);
  EXPECT_EQ(keys, 277u);
}

TEST(HLXFileTypeTable, RequestsThatAreNoKey) {
  using Entries = std::vector<std::string>;
  const struct {
    Entries requests;
    bool keepUnlisted;
    Entries entries;
  } cases[] = {
      {{"jpg", " Tiff Image ", "pdf"},
       true,
       {"JPEG Image|.jpg/.jpeg/.jpe/.pjpeg/.jfif|JPEG|JPEG", "TIFF Image|.tif/.tiff|TIFF|TIFF",
        "Acrobat PDF File|.pdf|PDF |PDF"}},
      {{"", "  ", "gif"}, false, {"GIF Image|.gif|GIFf|GIF"}},
      {{"html file", "HTML", "htm"},
       false,
       {"HTML File|.htm/.html|MOSS|", "HTML File|.htm/.html|MOSS|", "HTML File|.htm/.html|MOSS|"}},
      {{".sgi", "sgi image"}, false, {"SGI Image|.sgi|.SGI|SGI", "SGI Image|.sgi|.SGI|SGI"}},
      {{"any", "All"}, false, {"All Files|.*|", "All Files|.*|"}},
      {{"mp3"}, true, {"mp3 Files|.mp3||"}},
      {{"mp3", "png"}, false, {"PNG Image|.png|PNGf|PNG"}},
      {{"Images|*.jpg, *.png|JPEG"}, true, {"Images|.jpg/.png|JPEG|"}},
      {{"Pictures|.pic;.pct"}, true, {"Pictures|.pic/.pct|????|"}},
      {{"Raw|.raw|RW|X", "Raw|.raw|RAWFILE|X"}, true, {"Raw|.raw|RW  |X", "Raw|.raw|RAWF|X"}},
      {{"Docs||TEXT|", "JPEG||"},
       true,
       {"Docs||TEXT|", "JPEG Image|.jpg/.jpeg/.jpe/.pjpeg/.jfif|JPEG|JPEG"}},
      {{"A|.a|AAAA|B", "C|.c\\.d"}, true, {"A|.a|AAAA|B", "C|.c/.d|????|"}},
      {{"Four|.f|TYPE|x|y"}, true, {"Four|.f|TYPE|x|y"}},
      {{"pdf", "PDF"}, true, {"Acrobat PDF File|.pdf|PDF |PDF", "Acrobat PDF File|.pdf|PDF |PDF"}},
  };
  for (const auto &test : cases)
    EXPECT_EQ(generated(test.requests, test.keepUnlisted), test.entries) << test.requests.front();

  // A null list is accepted, and an empty one stays empty even when unlisted requests are kept.
  HLXFileRefEx::generateFileTypeList(nullptr, true);
  ucstringlist empty;
  HLXFileRefEx::generateFileTypeList(&empty, true);
  EXPECT_TRUE(empty.empty());
}

} // namespace
