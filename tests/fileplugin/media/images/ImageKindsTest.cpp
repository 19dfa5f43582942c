// Image kinds by extension: the whole table in every letter case, and the ends-with rules.
#include "fileplugin/media/images/ImageKinds.h"

#include "host/sdk/HostValues.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace {

using namespace varnel;

tbx::TextUniquePtr text(const std::string &utf8) {
  tbx::TextUniquePtr value;
  tbx_host::assignUtf8(*value, utf8);
  return value;
}

// One extension in lower case with its expected answers. The kind is checked through a whole path
// and through the bare extension; each flag has one function of its own.
struct KindRow {
  const char *extension;
  int16_t kind;
  bool supported;
  bool cameraRaw;
};

// A kind other than 0 does not imply support: pict, pct, heic and pdf have kinds but are
// unsupported. crw is supported without counting as camera raw, unlike cr2 or nef.
constexpr KindRow kTable[] = {
    {"jpg", 1, true, false},    {"jpeg", 1, true, false},   {"gif", 2, true, false},
    {"png", 3, true, false},    {"tiff", 20, true, false},  {"tif", 20, true, false},
    {"pict", 40, false, false}, {"pct", 40, false, false},  {"cr2", 32, true, true},
    {"nef", 36, true, true},    {"crw", 30, true, false},   {"dng", 31, true, true},
    {"raf", 33, true, true},    {"dcr", 34, true, true},    {"mrw", 35, true, true},
    {"orf", 37, true, true},    {"srf", 38, true, true},    {"heic", 80, false, false},
    {"psd", 81, true, false},   {"pdf", 201, false, false},
};

// The cast to unsigned char is needed because toupper is undefined for negative values other than
// EOF, which a plain char may hold.
std::string upper(std::string text) {
  for (char &c : text)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Capital first letter, the rest as given.
std::string mixed(std::string text) {
  text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  return text;
}

TEST(ImageKinds, EveryTableRowInEveryLetterCase) {
  for (const KindRow &row : kTable) {
    // For "jpg" this gives "jpg", "JPG" and "Jpg", all of which must have the same answers.
    for (const std::string &extension :
         {std::string(row.extension), upper(row.extension), mixed(row.extension)}) {
      SCOPED_TRACE(extension);
      const std::string path = "Macintosh HD:Users:ann:Pictures:holiday." + extension;
      EXPECT_EQ(imageKindFromExtension(*text(path)), row.kind);
      EXPECT_EQ(imageKindFromExtensionText(extension.c_str()), row.kind);
      EXPECT_EQ(isSupportedImageKind(extension.c_str()), row.supported);
      EXPECT_EQ(isRawCameraFile(*text(path)), row.cameraRaw);
    }
  }
}

TEST(ImageKinds, OnlyTheEndOfTheTextCounts) {
  // The extension needs its dot and must close the text: "photojpg" and "photo.jpg.zip" give 0,
  // while ".jpg" is enough for 1. Texts shorter than an extension, down to the empty one, also
  // give 0.
  const struct {
    const char *path;
    int16_t kind;
  } cases[] = {
      {"photo.jpg.zip", 0},
      {"photojpg", 0},
      {"j", 0},
      {"pg", 0},
      {".jpg", 1},
      {"a.jpg", 1},
      {"folder.jpg:b", 0},
      {"", 0},
      {"Mac:x.Jpeg", 1},
      {"scan.TIF", 20},
      {"old.PCT", 40},
      {"raw.CR2", 32},
      {"notes.txt", 0},
      {"a.jpe", 0},
  };
  for (const auto &c : cases)
    EXPECT_EQ(imageKindFromExtension(*text(c.path)), c.kind) << c.path;
}

TEST(ImageKinds, ExtensionTextIsComparedWhole) {
  EXPECT_EQ(imageKindFromExtensionText("JPEG"), 1);
  // The bare text is compared without a dot, the reverse of the path rule, so ".jpg" fails here. A
  // null pointer gives 0 like an unknown extension.
  EXPECT_EQ(imageKindFromExtensionText(".jpg"), 0);
  EXPECT_EQ(imageKindFromExtensionText(""), 0);
  EXPECT_EQ(imageKindFromExtensionText("jp"), 0);
  EXPECT_EQ(imageKindFromExtensionText("jpgx"), 0);
  EXPECT_EQ(imageKindFromExtensionText(nullptr), 0);
  EXPECT_FALSE(isSupportedImageKind("heic"));
  EXPECT_TRUE(isSupportedImageKind("crw"));
  EXPECT_FALSE(isRawCameraFile(*text("a.crw")));
}

TEST(ImageKinds, NonAsciiNamesBeforeTheExtension) {
  // Multi-byte characters before the dot must not shift the place where the extension is compared.
  EXPECT_EQ(imageKindFromExtension(*text("Fotos:Ärger über Öl.png")), 3);
  EXPECT_EQ(imageKindFromExtension(*text("写真.PSD")), 81);
}

} // namespace
