// The uniform type identifiers with the platform's texts, and the one table of their parents.
#include <CoreServices/UTCoreTypes.h>

#include <string>
#include <string_view>

const CFStringRef kUTTypeItem = CFSTR("public.item");
const CFStringRef kUTTypeData = CFSTR("public.data");
const CFStringRef kUTTypeFolder = CFSTR("public.folder");
const CFStringRef kUTTypeImage = CFSTR("public.image");
const CFStringRef kUTTypeJPEG = CFSTR("public.jpeg");
const CFStringRef kUTTypeJPEG2000 = CFSTR("public.jpeg-2000");
const CFStringRef kUTTypeTIFF = CFSTR("public.tiff");
const CFStringRef kUTTypePICT = CFSTR("com.apple.pict");
const CFStringRef kUTTypeGIF = CFSTR("com.compuserve.gif");
const CFStringRef kUTTypePNG = CFSTR("public.png");
const CFStringRef kUTTypeQuickTimeImage = CFSTR("com.apple.quicktime-image");
const CFStringRef kUTTypeAppleICNS = CFSTR("com.apple.icns");
const CFStringRef kUTTypeBMP = CFSTR("com.microsoft.bmp");
const CFStringRef kUTTypeICO = CFSTR("com.microsoft.ico");
const CFStringRef kUTTypeRawImage = CFSTR("public.camera-raw-image");

namespace {

struct TypeParent {
  std::string_view identifier;
  std::string_view parent;
};

// Each identifier with its parents; an identifier with two parents has two rows.
constexpr TypeParent kParents[] = {
    {"public.data", "public.item"},
    {"public.folder", "public.directory"},
    {"public.directory", "public.item"},
    {"public.image", "public.data"},
    {"public.image", "public.content"},
    {"public.jpeg", "public.image"},
    {"public.jpeg-2000", "public.image"},
    {"public.tiff", "public.image"},
    {"com.apple.pict", "public.image"},
    {"com.compuserve.gif", "public.image"},
    {"public.png", "public.image"},
    {"com.apple.quicktime-image", "public.image"},
    {"com.apple.icns", "public.image"},
    {"com.microsoft.bmp", "public.image"},
    {"com.microsoft.ico", "public.image"},
    {"com.adobe.photoshop-image", "public.image"},
    {"public.heif-standard", "public.image"},
    {"public.heic", "public.heif-standard"},
    {"public.heif", "public.heif-standard"},
    {"public.avif", "public.heif-standard"},
    {"public.camera-raw-image", "public.image"},
};

std::string utf8(CFStringRef text) {
  if (text == nullptr)
    return {};
  const CFIndex length = CFStringGetLength(text);
  std::string bytes(static_cast<std::size_t>(length) * 4 + 1, '\0');
  if (!CFStringGetCString(text, bytes.data(), static_cast<CFIndex>(bytes.size()),
                          kCFStringEncodingUTF8))
    return {};
  bytes.resize(std::char_traits<char>::length(bytes.c_str()));
  return bytes;
}

bool conforms(std::string_view identifier, std::string_view wanted, int depth) {
  if (identifier == wanted)
    return true;
  if (depth > 16) // the table has no cycles; the bound keeps a future mistake finite
    return false;
  for (const TypeParent &row : kParents)
    if (row.identifier == identifier && conforms(row.parent, wanted, depth + 1))
      return true;
  return false;
}

} // namespace

Boolean UTTypeConformsTo(CFStringRef identifier, CFStringRef conformsToIdentifier) {
  if (identifier == nullptr || conformsToIdentifier == nullptr)
    return false;
  return conforms(utf8(identifier), utf8(conformsToIdentifier), 0);
}

Boolean UTTypeEqual(CFStringRef first, CFStringRef second) {
  if (first == nullptr || second == nullptr)
    return false;
  return CFStringCompare(first, second, 0) == kCFCompareEqualTo;
}
