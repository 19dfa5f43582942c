// The extension table of the image kinds and the four look-ups over it.
#include "fileplugin/media/images/ImageKinds.h"

#include "fileplugin/core/CStrings.h"

#include <cstring>
#include <iterator>

namespace varnel {

namespace {

struct ExtensionKind {
  const char *extension; // without the dot
  int16_t kind;
};

// In the order the extensions are tried.
constexpr ExtensionKind kExtensionKinds[] = {
    {"jpg", kImageKindJpeg},
    {"jpeg", kImageKindJpeg},
    {"gif", kImageKindGif},
    {"png", kImageKindPng},
    {"tiff", kImageKindTiff},
    {"tif", kImageKindTiff},
    {"pict", kImageKindPict},
    {"pct", kImageKindPict},
    {"cr2", 32},
    {"nef", 36},
    {"crw", kImageKindCanonCrw},
    {"dng", 31},
    {"raf", 33},
    {"dcr", 34},
    {"mrw", 35},
    {"orf", 37},
    {"srf", 38},
    {"heic", kImageKindHeic},
    {"psd", kImageKindPhotoshop},
    {"pdf", kImageKindPdf},
};

// The dotted extension ends the text exactly; letters are compared by the host's case-insensitive
// search, which starts where the extension would have to begin.
bool textEndsWithExtension(const tbx::Text &text, const char *dottedExtension) {
  const uint32_t extensionLength = static_cast<uint32_t>(std::strlen(dottedExtension));
  const uint32_t textLength = text.GetSize();
  if (extensionLength < 2 || textLength < 3 || textLength < extensionLength)
    return false;
  tbx::TextUniquePtr extension;
  extension->Assign(dottedExtension, tbx::kEncodingUTF8);
  const uint32_t start = textLength - extensionLength;
  return text.FindIgnoringCase(*extension, start) == start;
}

} // namespace

int16_t imageKindFromExtension(const tbx::Text &path) {
  for (const ExtensionKind &entry : kExtensionKinds) {
    char dotted[8] = ".";
    std::strcat(dotted, entry.extension);
    if (textEndsWithExtension(path, dotted))
      return entry.kind;
  }
  return kImageKindNone;
}

int16_t imageKindFromExtensionText(const char *extension) {
  if (!extension)
    return kImageKindNone;
  for (const ExtensionKind &entry : kExtensionKinds)
    if (equalCStrings(extension, entry.extension, false))
      return entry.kind;
  return kImageKindNone;
}

bool isSupportedImageKind(const char *extension) {
  const int16_t kind = imageKindFromExtensionText(extension);
  return kind == kImageKindJpeg || kind == kImageKindGif || kind == kImageKindPng ||
         kind == kImageKindTiff ||
         (kind >= kImageKindCanonCrw && kind <= kImageKindLastCameraRaw) ||
         kind == kImageKindPhotoshop;
}

bool isRawCameraFile(const tbx::Text &path) {
  const int16_t kind = imageKindFromExtension(path);
  return kind >= kImageKindFirstCameraRaw && kind <= kImageKindLastCameraRaw;
}

} // namespace varnel
