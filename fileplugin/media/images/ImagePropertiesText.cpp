// The image properties as labelled lines of a metadata text, with the names of TIFF compressions
// and four-character codec codes as text.
#include "fileplugin/media/images/ImageProperties.h"

#include "fileplugin/core/CStrings.h"
#include "fileplugin/core/EncodingCodes.h"
#include "fileplugin/core/TextFromBytes.h"

namespace varnel {
namespace {

// Turns the image properties of one file into labelled lines of a text. The record is read first
// and a nonzero status returns at once, so the result text either stays as it was or receives the
// whole block. Numbers go through one helper, while the codec code and the TIFF compression are
// first turned into words by the two public functions.
struct CompressionName {
  int32_t value;
  const char *name;
};

constexpr CompressionName kCompressionNames[] = {
    {1, "Uncompressed"},
    {2, "CCITT 1D"},
    {3, "T4/Group 3 Fax"},
    {4, "T6/Group 4 Fax"},
    {5, "LZW"},
    {6, "JPEG (old-style)"},
    {7, "JPEG"},
    {8, "Adobe Deflate"},
    {9, "JBIG B&W"},
    {10, "JBIG Color"},
    {99, "JPEG (99)"},
    {262, "Kodak 262"},
    {32766, "Next"},
    {32767, "Sony ARW Compressed"},
    {32769, "Packed RAW"},
    {32770, "Samsung SRW Compressed"},
    {32771, "CCIRLEW"},
    {32772, "Samsung SRW Compressed 2"},
    {32773, "PackBits"},
    {32809, "Thunderscan"},
    {32867, "Kodak KDC Compressed"},
    {32895, "IT8CTPAD"},
    {32896, "IT8LW"},
    {32897, "IT8MP"},
    {32898, "IT8BL"},
    {32908, "PixarFilm"},
    {32909, "PixarLog"},
    {32946, "Deflate"},
    {32947, "DCS"},
    {34661, "JBIG"},
    {34676, "SGILog"},
    {34677, "SGILog24"},
    {34712, "JPEG 2000"},
    {34713, "Nikon NEF Compressed"},
    {34715, "JBIG2 TIFF FX"},
    {34718, "Microsoft Document Imaging (MDI) Binary Level Codec"},
    {34719, "Microsoft Document Imaging (MDI) Progressive Transform Codec"},
    {34720, "Microsoft Document Imaging (MDI) Vector"},
    {34892, "Lossy JPEG"},
    {65000, "Kodak DCR Compressed"},
    {65535, "Pentax PEF Compressed"},
};

// This value has a row of its own and still gets its number appended, so its line reads "JPEG (99)
// (99)".
constexpr int32_t kCompressionShownWithItsNumber = 99;

// The longest 64-bit number takes 20 characters with its sign, so 24 bytes hold it and its
// terminator. The label brings its own leading "\r": the first line has none, and the block ends
// without a separator.
void appendLabelledNumber(const char *label, int64_t value, tbx::Text &result, int32_t encoding) {
  char number[24];
  formatLong(value, number);
  appendCString(label, result, encoding);
  appendCString(number, result, encoding);
}

} // namespace

// The result points to a constant string and is never null, so callers neither check nor free it.
const char *tiffCompressionName(int32_t compression) {
  for (const CompressionName &row : kCompressionNames)
    if (row.value == compression)
      return row.name;
  return "Unknown compression";
}

void codecTypeToText(uint32_t codecType, tbx::Text &text) {
  // Shifting puts the high byte first whatever the machine's byte order: 0x6A706567 becomes
  // "jpeg". The array has no terminator, hence the explicit count.
  const char bytes[4] = {static_cast<char>(codecType >> 24), static_cast<char>(codecType >> 16),
                         static_cast<char>(codecType >> 8), static_cast<char>(codecType)};
  bytesToText(bytes, sizeof bytes, text, kEncodingMacRoman, false);
}

int32_t appendImageProperties(FileSpecRecord *record, int32_t encoding, tbx::Text &result) {
  ImagePropertiesRecord properties;
  const int32_t status = readImagePropertiesOfSpec(record, &properties);
  if (status != 0)
    return status;
  appendLabelledNumber("Height: ", properties.height, result, encoding);
  appendLabelledNumber("\rWidth: ", properties.width, result, encoding);
  appendLabelledNumber("\rDepth: ", properties.depth, result, encoding);
  // Whole dots per inch: the 16.16 value divided, truncated toward zero.
  appendLabelledNumber("\rHorizontal Res: ", properties.horizontalResolution / 65536, result,
                       encoding);
  // A stored 4751360 is 72.5 dots per inch and is shown as 72.
  appendLabelledNumber("\rVertical Res: ", properties.verticalResolution / 65536, result, encoding);
  appendCString("\rCodec name: ", result, encoding);
  appendCString(properties.codecName, result, encoding);
  appendCString("\rCodec type: ", result, encoding);
  tbx::TextUniquePtr codecText;
  codecTypeToText(properties.codecType, *codecText);
  result.AppendText(*codecText);
  if (properties.tiffCompression != 0) {
    const char *name = tiffCompressionName(properties.tiffCompression);
    appendCString("\rTiff compression: ", result, encoding);
    appendCString(name, result, encoding);
    // The fallback name is the only sign that the lookup failed, so this literal must stay equal
    // to the one in tiffCompressionName. A value of 12345 gives "Unknown compression (12345)".
    if (properties.tiffCompression == kCompressionShownWithItsNumber ||
        equalCStrings(name, "Unknown compression", true)) {
      appendLabelledNumber(" (", properties.tiffCompression, result, encoding);
      appendCString(")", result, encoding);
    }
  }
  appendLabelledNumber("\rImage count: ", properties.imageCount, result, encoding);
  appendLabelledNumber("\rData size: ", properties.dataSize, result, encoding);
  return 0;
}

} // namespace varnel
