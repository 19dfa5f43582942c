// The metadata block parser: walking one section's blocks in text order among others, empty
// values, case, both layouts, and headers without a number.
#include "fileplugin/media/metadata/MetadataBlocks.h"

#include "host/sdk/HostValues.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using namespace varnel;

// One row of the walk table. The expected blocks stand in the order the parser must give them, and
// left pins down what must remain, because the parser takes each block it returns out of the text.
struct WalkCase {
  const char *what;
  std::string text;
  const char *section;
  std::vector<std::pair<int32_t, std::string>> blocks;
  std::string left; // the text after the walk
};

// Calls the parser until it answers false. The caller's text shrinks as blocks are taken out, so
// after the walk it holds what the parser left behind.
std::vector<std::pair<int32_t, std::string>> walk(tbx::Text &text, const char *section) {
  std::vector<std::pair<int32_t, std::string>> blocks;
  int32_t number = 0;
  tbx::TextUniquePtr value;
  uint32_t length = 0;
  while (parseMetadataBlocks(text, section, &number, *value, &length)) {
    EXPECT_EQ(length, value->GetSize());
    blocks.emplace_back(number, tbx_host::textToUtf8(*value));
    // Ends the loop if the parser keeps answering true without taking its block out. The 101
    // blocks gathered by then match no expected list, so the case fails instead of hanging.
    if (blocks.size() > 100)
      break;
  }
  return blocks;
}

TEST(MetadataBlocks, WalksOneSectionInTextOrder) {
  // The two EXIF blocks are parted by a GPS and an IPTC block, so a walk has to pass over foreign
  // sections and still find the later block.
  const std::string mixed = "\r##EXIF 271\rCanon\r##END 271\r##GPS 2\r48\r51\r30\r##END 2"
                            "\r##IPTC 80\rAnn\r##END 80\r##EXIF 272\rEOS\r##END 272";
  // An empty value needs two CRs between its lines, one ending the header and one before the end
  // line. In the raw camera layout the CR follows the block instead of leading it, so one CR is
  // left over.
  const WalkCase cases[] = {
      {"one IPTC block", "\r##IPTC 80\rAnn\r##END 80", "##IPTC", {{80, "Ann"}}, ""},
      {"EXIF among others",
       mixed,
       "##EXIF",
       {{271, "Canon"}, {272, "EOS"}},
       "\r##GPS 2\r48\r51\r30\r##END 2\r##IPTC 80\rAnn\r##END 80"},
      {"GPS value with CRs",
       mixed,
       "##GPS",
       {{2, "48\r51\r30"}},
       "\r##EXIF 271\rCanon\r##END 271\r##IPTC 80\rAnn\r##END 80\r##EXIF 272\rEOS\r##END 272"},
      {"other text stays",
       "XMP ns\r##EXIF 1\rA\r##END 1\rpacket",
       "##EXIF",
       {{1, "A"}},
       "XMP ns\rpacket"},
      {"empty value with its empty line",
       "\r##IPTC 5\r\r##END 5\r##IPTC 6\rB\r##END 6",
       "##IPTC",
       {{5, ""}, {6, "B"}},
       ""},
      {"small letters", "\r##exif 271\rCanon\r##end 271", "##EXIF", {{271, "Canon"}}, ""},
      {"raw camera layout",
       "##EXIF 271\rCanon\r##END 271\r##EXIF 272\rEOS\r##END 272\r",
       "##EXIF",
       {{271, "Canon"}, {272, "EOS"}},
       "\r"},
      {"header without a number ends the walk",
       "\r##EXIF 1\rA\r##END 1\r##EXIF x\rB\r##END x\r##EXIF 3\rC\r##END 3",
       "##EXIF",
       {{1, "A"}},
       "\r##EXIF x\rB\r##END x\r##EXIF 3\rC\r##END 3"},
      {"negative number", "\r##EXIF -5\rA\r##END -5", "##EXIF", {{-5, "A"}}, ""},
      {"no end line", "\r##EXIF 1\rA", "##EXIF", {}, "\r##EXIF 1\rA"},
      {"no CR after the header", "\r##EXIF 1", "##EXIF", {}, "\r##EXIF 1"},
      {"INTEROP", "\r##INTEROP 1\rR98\r##END 1", "##INTEROP", {{1, "R98"}}, ""},
      {"non-ASCII value",
       "\r##IPTC 120\rÄrger über Öl\r##END 120",
       "##IPTC",
       {{120, "Ärger über Öl"}},
       ""},
  };
  for (const WalkCase &c : cases) {
    SCOPED_TRACE(c.what);
    tbx::TextUniquePtr text;
    tbx_host::assignUtf8(*text, c.text);
    // The walk has to come first, since the check after it reads the text that the walk changed.
    EXPECT_EQ(walk(*text, c.section), c.blocks);
    EXPECT_EQ(tbx_host::textToUtf8(*text), c.left);
  }
}

// With a single CR between header and end line, that end line does not close the block: number 80
// is still reported, but the value is not empty.
TEST(MetadataBlocks, AHeaderFollowedByItsEndLineIsNoEmptyValue) {
  tbx::TextUniquePtr text;
  tbx_host::assignUtf8(*text, "\r##IPTC 80\r##END 80\r##IPTC 5\rX\r##END 5");
  int32_t number = 0;
  tbx::TextUniquePtr value;
  uint32_t length = 0;
  ASSERT_TRUE(parseMetadataBlocks(*text, "##IPTC", &number, *value, &length));
  EXPECT_EQ(number, 80);
  EXPECT_NE(tbx_host::textToUtf8(*value), "");
}

} // namespace
