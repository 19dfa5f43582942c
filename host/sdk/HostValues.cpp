// Host-side helpers over SDK objects.
#include "host/sdk/HostValues.h"

#include "host/sdk/SdkObjects.h"
#include "host/sdk/TextEncodingConversion.h"

#include <algorithm>
#include <cctype>

using namespace tbx_sdk;

namespace tbx_host {
namespace {

// Moves text between SDK objects and plain UTF-16 or UTF-8 strings, and turns a container value
// into a reference to a file on disk. For a reference, the path's extension picks a prefix, the
// prefix and path are joined into two lines, and setContainerReferenceLines stores them. Prefixes
// are widened byte by byte, which holds for ASCII alone, so names and paths are decoded as UTF-8
// instead.
std::u16string fromAscii(std::string_view text) {
  return std::u16string(text.begin(), text.end());
}

const char *referencePrefix(std::string_view posixPath) {
  static const char *const imageExtensions[] = {
      ".eps", ".fpx", ".gif", ".jpg", ".jpe", ".jpeg", ".jp2",  ".mac", ".pdf", ".psd",
      ".pct", ".png", ".qt",  ".sgi", ".tga", ".tif",  ".tiff", ".bmp", ".heic"};
  static const char *const movieExtensions[] = {
      ".aif", ".aiff", ".avi", ".mp3", ".m4a", ".mp4", ".mpg", ".mpeg", ".m4v", ".mov",
      ".au",  ".wav",  ".wma", ".wmv", ".dv",  ".kar", ".flv", ".qtm",  ".sf2", ".snd"};
  size_t dot = posixPath.rfind('.');
  size_t slash = posixPath.rfind('/');
  // A dot in a folder name is no extension: "/a.b/readme" is a "file", while "/a.b/X.JPG" is an
  // "image".
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
    return "file";
  std::string extension(posixPath.substr(dot));
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const char *known : imageExtensions)
    if (extension == known)
      return "image";
  for (const char *known : movieExtensions)
    if (extension == known)
      return "movie";
  return "file";
}

} // namespace

std::u16string textToUtf16(const tbx::Text &text) {
  return std::u16string(the(&text).units());
}

// Returns a view that owns nothing, so use it only while the text lives unchanged; textToUtf16
// makes a copy.
std::u16string_view textUnits(const tbx::Text &text) {
  return the(&text).units();
}

std::string textToUtf8(const tbx::Text &text) {
  return encodeUnits(tbx::kEncodingUTF8, the(&text).units());
}

void assignUtf16(tbx::Text &text, std::u16string_view units) {
  the(&text).assignPlain(units);
}

void assignUtf8(tbx::Text &text, std::string_view utf8) {
  the(&text).assignPlain(tbx_sdk::decodeToUnits(tbx::kEncodingUTF8, utf8));
}

void setContainerReference(tbx::Data &value, std::string_view posixPath) {
  std::string prefix = referencePrefix(posixPath);
  size_t slash = posixPath.rfind('/');
  std::string_view name = slash == std::string_view::npos ? posixPath : posixPath.substr(slash + 1);
  // "/tmp/a.png" gives "image:a.png", a carriage return, then "imagemac:/tmp/a.png".
  std::u16string lines = fromAscii(prefix) + u":" + tbx_sdk::decodeBytes(tbx::kEncodingUTF8, name) +
                         u"\r" + fromAscii(prefix) + u"mac:" +
                         tbx_sdk::decodeBytes(tbx::kEncodingUTF8, posixPath);
  setContainerReferenceLines(value, lines);
}

void setContainerReferenceLines(tbx::Data &value, std::u16string_view lines) {
  DataObject &target = the(&value);
  // Saved before the clear and put back after it, so that the value keeps its locale. The lines,
  // too, must be set after the clear.
  LocaleObject locale = target.locale;
  target.clear(tbx::Data::kTypeContainer);
  target.locale = locale;
  target.referenceLines = std::u16string(lines);
}

} // namespace tbx_host
