// The uniform type identifiers with the platform's texts, and the one table of their parents.
#include <CoreServices/UTCoreTypes.h>

#include <string>
#include <string_view>

// Answers two questions from constant tables: whether one type identifier descends from another,
// and which identifier a file name extension has. Conformance turns both CFStrings into UTF-8 and
// climbs the parent rows recursively from the first towards the second; the extension lookup
// lowers the tag's case, scans the extension rows and falls back to a made-up "dyn." identifier,
// which the climb treats as a child of "public.data". The two meet only through identifier text,
// so a spelling must be the same in the constants and in both tables. Nothing is changed after
// start-up.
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
const CFStringRef kUTTypeAudiovisualContent = CFSTR("public.audiovisual-content");
const CFStringRef kUTTypeMovie = CFSTR("public.movie");
const CFStringRef kUTTypeQuickTimeMovie = CFSTR("com.apple.quicktime-movie");
const CFStringRef kUTTypeMPEG4 = CFSTR("public.mpeg-4");
const CFStringRef kUTTypeMPEG = CFSTR("public.mpeg");
const CFStringRef kUTTypeAVIMovie = CFSTR("public.avi");
const CFStringRef kUTTypeAudio = CFSTR("public.audio");
const CFStringRef kUTTypeText = CFSTR("public.text");
const CFStringRef kUTTypePlainText = CFSTR("public.plain-text");
const CFStringRef kUTTagClassFilenameExtension = CFSTR("public.filename-extension");

namespace {

// One step up the hierarchy. The views point at string literals, so the rows own nothing and stay
// valid for the life of the process.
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
    {"public.audiovisual-content", "public.data"},
    {"public.audiovisual-content", "public.content"},
    {"public.movie", "public.audiovisual-content"},
    {"com.apple.quicktime-movie", "public.movie"},
    {"public.mpeg-4", "public.movie"},
    {"com.apple.m4v-video", "public.movie"},
    {"public.3gpp", "public.movie"},
    {"public.3gpp2", "public.movie"},
    {"public.avi", "public.movie"},
    {"public.mpeg", "public.movie"},
    {"public.audio", "public.audiovisual-content"},
    {"public.mpeg-4-audio", "public.audio"},
    {"com.apple.m4a-audio", "public.mpeg-4-audio"},
    {"public.mp3", "public.audio"},
    {"public.aiff-audio", "public.audio"},
    {"com.microsoft.waveform-audio", "public.audio"},
    {"public.text", "public.data"},
    {"public.text", "public.content"},
    {"public.plain-text", "public.text"},
    {"public.html", "public.text"},
    {"com.adobe.pdf", "public.data"},
    {"com.adobe.pdf", "public.composite-content"},
    {"public.zip-archive", "public.data"},
};

// The extension is written without its dot and must be in lower case, since the lookup lowers the
// tag but not the row.
struct ExtensionType {
  std::string_view extension;
  std::string_view identifier;
};

// File name extensions in lower case and their identifiers.
constexpr ExtensionType kExtensions[] = {
    {"jpg", "public.jpeg"},
    {"jpeg", "public.jpeg"},
    {"jpe", "public.jpeg"},
    {"jp2", "public.jpeg-2000"},
    {"png", "public.png"},
    {"gif", "com.compuserve.gif"},
    {"tif", "public.tiff"},
    {"tiff", "public.tiff"},
    {"bmp", "com.microsoft.bmp"},
    {"ico", "com.microsoft.ico"},
    {"icns", "com.apple.icns"},
    {"pict", "com.apple.pict"},
    {"pct", "com.apple.pict"},
    {"qtif", "com.apple.quicktime-image"},
    {"psd", "com.adobe.photoshop-image"},
    {"heic", "public.heic"},
    {"heif", "public.heif"},
    {"avif", "public.avif"},
    {"dng", "public.camera-raw-image"},
    {"cr2", "public.camera-raw-image"},
    {"nef", "public.camera-raw-image"},
    {"arw", "public.camera-raw-image"},
    {"mov", "com.apple.quicktime-movie"},
    {"qt", "com.apple.quicktime-movie"},
    {"mp4", "public.mpeg-4"},
    {"mpeg4", "public.mpeg-4"},
    {"m4v", "com.apple.m4v-video"},
    {"3gp", "public.3gpp"},
    {"3gpp", "public.3gpp"},
    {"3g2", "public.3gpp2"},
    {"avi", "public.avi"},
    {"mpg", "public.mpeg"},
    {"mpeg", "public.mpeg"},
    {"m4a", "com.apple.m4a-audio"},
    {"mp3", "public.mp3"},
    {"aif", "public.aiff-audio"},
    {"aiff", "public.aiff-audio"},
    {"wav", "com.microsoft.waveform-audio"},
    {"txt", "public.plain-text"},
    {"text", "public.plain-text"},
    {"html", "public.html"},
    {"htm", "public.html"},
    {"pdf", "com.adobe.pdf"},
    {"zip", "public.zip-archive"},
};

// Gives an empty string for null or for text that cannot be converted, so callers that must tell
// null apart test for it first.
std::string utf8(CFStringRef text) {
  if (text == nullptr)
    return {};
  const CFIndex length = CFStringGetLength(text);
  // UTF-8 needs at most three bytes for each UTF-16 unit, so four and a terminator are always
  // enough: "jpg" gets 13 bytes.
  std::string bytes(static_cast<std::size_t>(length) * 4 + 1, '\0');
  if (!CFStringGetCString(text, bytes.data(), static_cast<CFIndex>(bytes.size()),
                          kCFStringEncodingUTF8))
    return {};
  // Cuts the unused zero bytes off; left in, they would count in comparisons and "jpg" would match
  // no row.
  bytes.resize(std::char_traits<char>::length(bytes.c_str()));
  return bytes;
}

// A depth-first climb that goes on to the next row when one parent leads nowhere. From
// "public.jpeg" to "public.content" it reaches "public.image", fails through "public.data" and
// "public.item", then succeeds through the second row of "public.image".
bool conforms(std::string_view identifier, std::string_view wanted, int depth) {
  // Tested before the table is searched, so an identifier without rows conforms to itself, and a
  // parent without rows of its own, such as "public.content", can still be reached.
  if (identifier == wanted)
    return true;
  // The longest climb in the table, from "com.apple.m4a-audio" to "public.item", reaches depth 5,
  // so there is ample room for new levels.
  if (depth > 16) // the table has no cycles; the bound keeps a future mistake finite
    return false;
  // Dynamic identifiers have no rows and enter the hierarchy here: "dyn.xyz" conforms to
  // "public.data" and, through it, to "public.item", but not to "public.image".
  if (identifier.starts_with("dyn."))
    return conforms("public.data", wanted, depth + 1);
  for (const TypeParent &row : kParents)
    if (row.identifier == identifier && conforms(row.parent, wanted, depth + 1))
      return true;
  return false;
}

} // namespace

// The order of the arguments matters: JPEG conforms to image, image does not conform to JPEG.
// Identifiers are compared with case.
Boolean UTTypeConformsTo(CFStringRef identifier, CFStringRef conformsToIdentifier) {
  if (identifier == nullptr || conformsToIdentifier == nullptr)
    return false;
  // The temporary strings live until the whole expression ends, so the views taken of them hold
  // through the recursion.
  return conforms(utf8(identifier), utf8(conformsToIdentifier), 0);
}

CFStringRef UTTypeCreatePreferredIdentifierForTag(CFStringRef tagClass, CFStringRef tag,
                                                  CFStringRef) {
  // The tag class is compared by its text, so an equal string made elsewhere is accepted as well
  // as the constant.
  if (tagClass == nullptr || tag == nullptr ||
      CFStringCompare(tagClass, kUTTagClassFilenameExtension, 0) != kCFCompareEqualTo)
    return nullptr;
  std::string extension = utf8(tag);
  // Only ASCII letters are lowered, independent of the locale; the bytes of other UTF-8 characters
  // are outside this range and pass unchanged.
  for (char &character : extension)
    if (character >= 'A' && character <= 'Z')
      character = static_cast<char>(character - 'A' + 'a');
  // The answer unless a row matches: "XYZ" gives "dyn.xyz". A tag passed with its dot, ".jpg",
  // matches no row and gives "dyn..jpg".
  std::string identifier = "dyn." + extension;
  // The scan runs to the end, so a later row would win over an earlier one with the same
  // extension; each extension has one row now.
  for (const ExtensionType &row : kExtensions)
    if (row.extension == extension)
      identifier = row.identifier;
  return CFStringCreateWithCString(kCFAllocatorDefault, identifier.c_str(), kCFStringEncodingUTF8);
}

// Compares with case and ignores the hierarchy. Two nulls are not equal.
Boolean UTTypeEqual(CFStringRef first, CFStringRef second) {
  if (first == nullptr || second == nullptr)
    return false;
  return CFStringCompare(first, second, 0) == kCFCompareEqualTo;
}
