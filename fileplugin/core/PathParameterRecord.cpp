// Parsing of path and container parameters into file-spec records.
#include "fileplugin/core/PathParameterRecord.h"

#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/ParametersAndResults.h"
#include "fileplugin/core/SystemServices.h"
#include "fileplugin/core/TextToBytes.h"
#include "fileplugin/core/VolumePaths.h"

#include <CoreServices/CoreServices.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace varnel {

namespace {

// Turns path texts and container values into FileSpecRecord objects, and records back into paths.
// A text has its prefix stripped, is converted from HFS to POSIX form and looked up with the File
// Manager. A lookup leaves either itemRef for an existing item, or parentOnly with parentRef and
// leafName for an item missing from an existing folder; much of the code branches on that
// difference. The creating functions hand ownership to the caller, who gives the record to
// disposeFileSpec.
constexpr uint32_t kHfsPathBufferSize = 2000;
constexpr uint32_t kPosixPathBufferSize = 4000;
constexpr uint32_t kRerootedPathBufferSize = 2000;
constexpr uint32_t kItemPathBufferSize = 4004;
constexpr char kVolumesFolder[] = "/Volumes/";

std::u16string unitsOf(const tbx::Text &text) {
  std::u16string units(text.GetSize(), u'\0');
  if (!units.empty())
    text.GetUnicode(units.data(), 0, static_cast<uint32_t>(units.size()));
  return units;
}

void assignUnits(tbx::Text &text, const std::u16string &units) {
  text.AssignUnicodeWithLength(units.data(), static_cast<uint32_t>(units.size()));
}

// Both sides fold only A to Z, by adding 32, so the match does not depend on a locale and other
// letters must be equal.
bool unitsStartWithIgnoringAsciiCase(const std::u16string &units, const char *prefix) {
  const std::size_t length = std::strlen(prefix);
  if (units.size() < length)
    return false;
  for (std::size_t index = 0; index < length; ++index) {
    char16_t unit = units[index];
    if (unit >= u'A' && unit <= u'Z')
      unit = static_cast<char16_t>(unit + 32);
    char expected = prefix[index];
    if (expected >= 'A' && expected <= 'Z')
      expected = static_cast<char>(expected + 32);
    if (unit != static_cast<char16_t>(static_cast<unsigned char>(expected)))
      return false;
  }
  return true;
}

// The result is the 1-based position in this list, and stripContainerPrefixes tests for 1, 4 and
// 7, so reordering or inserting entries changes its behaviour.
int32_t prefixKindOf(const std::u16string &line) {
  static const char *const prefixes[] = {"filemac:",  "filewin:", "file:",     "imagemac:",
                                         "imagewin:", "image:",   "moviemac:", "moviewin:/",
                                         "movie:",    "size:"};
  for (int32_t kind = 1; kind <= 10; ++kind)
    if (unitsStartWithIgnoringAsciiCase(line, prefixes[kind - 1]))
      return kind;
  return 0;
}

CFStringRef stringOfUtf8(const char *bytes) {
  return CFStringCreateWithCString(nullptr, bytes, kCFStringEncodingUTF8);
}

// Accepts a string that is already null and leaves null behind, so a second release does nothing.
void releaseString(CFStringRef *string) {
  if (*string)
    CFRelease(*string);
  *string = nullptr;
}

// True for "/Volumes/Disk" and "/Volumes/Disk/", false for "/Volumes/Disk/a".
bool isBareVolumesPath(const std::string &path) {
  if (path.compare(0, sizeof kVolumesFolder - 1, kVolumesFolder) != 0)
    return false;
  const std::string rest = path.substr(sizeof kVolumesFolder - 1);
  const std::size_t slash = rest.find('/');
  return slash == std::string::npos || slash == rest.size() - 1;
}

// A path under "/Volumes/" whose volume is mounted elsewhere, on that volume's mount point.
bool rerootOnMountedVolume(const std::string &path, std::string *rerooted) {
  if (path.compare(0, sizeof kVolumesFolder - 1, kVolumesFolder) != 0)
    return false;
  const std::size_t nameStart = sizeof kVolumesFolder - 1;
  // Without a further slash find gives npos, and min turns that into the end of the path.
  const std::size_t nameEnd = std::min(path.find('/', nameStart), path.size());
  const std::string volumeName = path.substr(nameStart, nameEnd - nameStart);
  tbx::TextUniquePtr name;
  name->Assign(volumeName.c_str(), tbx::kEncodingUTF8);
  int16_t volume = 0;
  FSRef root{};
  if (findVolumeByName(*name, &volume, &root) != 0)
    return false;
  UInt8 rootPath[kRerootedPathBufferSize];
  if (FSRefMakePath(&root, rootPath, sizeof rootPath) != noErr)
    return false;
  std::string joined = reinterpret_cast<const char *>(rootPath);
  // For a volume mounted at "/" the slash is dropped, so that "/Volumes/Disk/Users" becomes
  // "/Users" and not "//Users". With nothing after the volume name the "/" must stay.
  if (joined == "/" && nameEnd < path.size())
    joined.clear();
  joined += path.substr(nameEnd);
  if (joined.size() + 1 > kRerootedPathBufferSize)
    return false;
  *rerooted = joined;
  return true;
}

} // namespace

// Declared here because resolvePathIntoFileSpec calls it ahead of its definition.
int32_t posixPathToFileSpecFollowingVolumes(const char *posixPath, FileSpecRecord *record,
                                            bool *isFolderOut, std::string *reachedPath);

int32_t newFileSpec(FileSpecRecord **out) {
  if (!out)
    return kParameterError;
  *out = new FileSpecRecord;
  return 0;
}

int32_t newFileSpecFromRef(const FSRef *ref, FileSpecRecord **out) {
  if (!ref || !out)
    return kParameterError;
  *out = new FileSpecRecord;
  (*out)->itemRef = *ref;
  return 0;
}

int32_t newParentFileSpec(const FileSpecRecord *record, FileSpecRecord **out) {
  if (!record || !out)
    return kParameterError;
  FSCatalogInfo info{};
  FSRef parent{};
  if (OSErr error =
          FSGetCatalogInfo(&record->itemRef, kFSCatInfoNodeID, &info, nullptr, nullptr, &parent);
      error != noErr)
    return error;
  *out = new FileSpecRecord;
  // A volume's root folder has no parent to hand out: the new record then gets no itemRef from
  // here, though the status is still 0.
  if (info.nodeID != fsRtDirID)
    (*out)->itemRef = parent;
  return 0;
}

int32_t makeFileSpecFromPath(uint32_t prefixFlags, const tbx::Text &text, uint32_t resolverFlags,
                             bool appendColon, FileSpecRecord **out) {
  // Cleared first, so that the early returns and the failures that dispose the record leave null
  // with the caller.
  if (out)
    *out = nullptr;
  // Stripping and the added colon change the text, so both work on a copy.
  tbx::TextUniquePtr copy;
  copy->SetText(text);
  if (prefixFlags != 0)
    if (int32_t status = stripContainerPrefixes(prefixFlags, *copy); status != 0)
      return status;
  if (appendColon)
    ensureTrailingColon(*copy);
  if (!out)
    return kParameterError;
  auto *record = new FileSpecRecord;
  char buffer[kHfsPathBufferSize];
  textToCString(*copy, 0, tbx::Text::npos, sizeof buffer, false, buffer, tbx::kEncodingUTF8);
  // A text beginning with "$$" is the error result of an earlier call passed on as a path; it is
  // stopped before it can be looked up as a name.
  if (std::strncmp(buffer, "$$", 2) == 0) {
    disposeFileSpec(&record);
    return kErrorResultAsPathError;
  }
  std::size_t length = std::strlen(buffer);
  // A text without a colon is taken as a volume name: "Disk" becomes "Disk:" with length 5. The
  // size test keeps room for both the colon and the terminator.
  if (!std::strchr(buffer, ':') && length + 1 < sizeof buffer) {
    buffer[length++] = ':';
    buffer[length] = '\0';
  }
  // In HFS paths a double colon steps up to the enclosing folder; such paths are refused, not
  // resolved.
  if (std::strstr(buffer, "::")) {
    disposeFileSpec(&record);
    return kParameterError;
  }
  int32_t status =
      resolvePathIntoFileSpec(static_cast<uint32_t>(length), buffer, resolverFlags, record);
  // A missing item in an existing folder also yields a record, so the caller owns one although the
  // status is kFileNotFoundError.
  if (status == 0 || (status == kFileNotFoundError && record->parentOnly)) {
    *out = record;
    return status;
  }
  // Reached only when the folder was not found either. The name bytes may have been meant as Mac
  // OS Roman, so the path is tried once more in that encoding.
  if (status == kFileNotFoundError) {
    char macRoman[kHfsPathBufferSize];
    textToCString(*copy, 0, tbx::Text::npos, sizeof macRoman, false, macRoman,
                  tbx::kEncodingMacRoman);
    status = resolvePathIntoFileSpec(static_cast<uint32_t>(std::strlen(macRoman)), macRoman,
                                     resolverFlags, record);
    if (status == 0) {
      *out = record;
      return 0;
    }
  }
  // Keeps a record that knows its parent, for example when only the second attempt found the
  // folder.
  if (record->parentOnly) {
    *out = record;
    return status;
  }
  // Without item or parent the resolver's own code is dropped, and the caller sees a missing
  // folder.
  disposeFileSpec(&record);
  return kDirectoryNotFoundError;
}

int32_t makeFileSpecForNewItem(uint32_t prefixFlags, const tbx::Text &text, uint32_t resolverFlags,
                               bool appendColon, FileSpecRecord **out) {
  // The meaning of the status is turned round: a missing item in an existing folder is success, an
  // existing one is a duplicate. In both cases the caller receives a record and must dispose of
  // it.
  const int32_t status = makeFileSpecFromPath(prefixFlags, text, resolverFlags, appendColon, out);
  if (status == kFileNotFoundError)
    return 0;
  if (status == 0)
    return kDuplicateFileError;
  return status;
}

int32_t makeFileSpecFromParam(const tbx::DataVect &parameters, uint32_t *cursor,
                              uint32_t prefixFlags, uint32_t resolverFlags, bool appendColon,
                              FileSpecRecord **out) {
  if (*cursor < parameters.Size()) {
    const tbx::Data &parameter = parameters.At(*cursor);
    // An empty container does not count and is read as text below.
    if (parameter.GetNativeType() == tbx::Data::kTypeContainer &&
        parameter.GetBinaryData().GetCount() > 0) {
      // This branch bypasses getParamAsText, which otherwise advances the cursor, so it takes the
      // step itself.
      ++*cursor;
      if (!out)
        return kParameterError;
      auto *record = new FileSpecRecord;
      // The record owns this wrapper; disposeFileSpec deletes it.
      record->containerData = new tbx::BinaryDataUniquePtr(parameter.GetBinaryData());
      *out = record;
      return 0;
    }
  }
  tbx::TextUniquePtr text;
  getParamAsText(parameters, *text, cursor);
  return makeFileSpecFromPath(prefixFlags, *text, resolverFlags, appendColon, out);
}

// Takes the address of the caller's pointer to set it to null, so disposing twice through the same
// variable is harmless. Unset members need no test, since deleting null does nothing.
void disposeFileSpec(FileSpecRecord **record) {
  if (!record || !*record)
    return;
  releaseString(&(*record)->leafName);
  releaseString(&(*record)->posixPath);
  delete[](*record)->posixPathText;
  delete (*record)->containerData;
  delete *record;
  *record = nullptr;
}

// The string remains the record's own: callers must not release it, and it may go away when the
// record is resolved again or disposed of.
CFStringRef getFileSpecPathString(const FileSpecRecord *record) {
  return record ? record->posixPath : nullptr;
}

std::string posixPathOf(const FileSpecRecord *record) {
  std::unique_ptr<char[]> path(cfStringToNewUtf8(getFileSpecPathString(record)));
  return path ? std::string(path.get()) : std::string();
}

int32_t resolveSpecPath(FileSpecRecord *record) {
  if (!record)
    return kParameterError;
  // A path already present is kept and not looked up again.
  if (record->posixPath)
    return 0;
  int32_t status = 0;
  // The item may have been created since the record was made. The parent reference and the leaf
  // name are then joined into a full reference, and the record changes from the parent-only state
  // to that of an existing item.
  if (record->parentOnly && FSIsFSRefValid(&record->itemRef) != noErr) {
    HFSUniStr255 name{};
    status = record->leafName ? FSGetHFSUniStrFromString(record->leafName, &name) : kParameterError;
    if (status == 0)
      status = FSMakeFSRefUnicode(&record->parentRef, name.length, name.unicode,
                                  kTextEncodingUnknown, &record->itemRef);
    if (status == 0) {
      record->parentOnly = 0;
      releaseString(&record->leafName);
    }
  }
  // The status can be 0 here although no path was made, namely for an invalid itemRef in a record
  // that is not parent-only. resolveSpecPathOfFile therefore tests posixPath and not the status.
  if (FSIsFSRefValid(&record->itemRef) != noErr)
    return status;
  UInt8 path[kItemPathBufferSize];
  if (OSStatus error = FSRefMakePath(&record->itemRef, path, sizeof path); error != noErr)
    return error;
  record->posixPath = stringOfUtf8(reinterpret_cast<const char *>(path));
  return 0;
}

int32_t resolveSpecPathOfFile(FileSpecRecord *record) {
  const int32_t status = resolveSpecPath(record);
  // A parent-only record has no earlier item to follow, so it keeps the first status.
  if (!record || record->posixPath || record->parentOnly)
    return status;
  // The record's item is no longer at its name. The open that follows reads by the name, so that
  // a file replaced once more meanwhile is read as the version it opens; a look-up again that
  // finds no regular file there leaves the record as it was.
  std::string path;
  if (TBXFSRefFollowReplacedFile(&record->itemRef, &path) != noErr)
    return status;
  record->posixPath = stringOfUtf8(path.c_str());
  return 0;
}

int32_t stripContainerPrefixes(uint32_t prefixFlags, tbx::Text &text) {
  if (prefixFlags == 0)
    return 0;
  const std::u16string units = unitsOf(text);
  const bool severalLines = (prefixFlags & kAllowSeveralLines) != 0;
  if (!severalLines && units.find(u'\r') != std::u16string::npos)
    return kCarriageReturnInPathError;
  std::size_t start = 0;
  // The lines are tried in turn, and the first usable one replaces the whole text. With several
  // lines and kAcceptFileMacPrefix allowed, "size:10\rfilemac:/Disk/a" skips the first line and
  // gives "Disk:a". If no line fits, the text stays as it was.
  while (start <= units.size()) {
    std::size_t end = std::min(units.find(u'\r', start), units.size());
    const std::u16string line = units.substr(start, end - start);
    // Also ends the search for an empty text or after a final carriage return, where start equals
    // the size.
    if (line.empty())
      break;
    const int32_t kind = prefixKindOf(line);
    if (kind == 0) {
      assignUnits(text, line);
      break;
    }
    const char *convertible = nullptr;
    // Only the three Mac kinds can be converted, each with its own flag; a line of another kind is
    // passed over or, in single-line mode, ends the search.
    if (kind == 1 && (prefixFlags & kAcceptFileMacPrefix))
      convertible = "filemac:/";
    else if (kind == 4 && (prefixFlags & kAcceptImageMacPrefix))
      convertible = "imagemac:/";
    else if (kind == 7 && (prefixFlags & kAcceptMovieMacPrefix))
      convertible = "moviemac:/";
    if (convertible && unitsStartWithIgnoringAsciiCase(line, convertible)) {
      tbx::TextUniquePtr converted;
      assignUnits(*converted, line);
      replaceContainerPrefix(*converted, convertible, ':');
      text.SetText(*converted);
      break;
    }
    if (!severalLines)
      break;
    start = end + 1;
  }
  return 0;
}

int32_t containerPrefixKind(const tbx::Text &text) {
  return prefixKindOf(unitsOf(text));
}

// Every "/" after the prefix is replaced, while separators already in the text stay. Without the
// prefix the text is not touched.
bool replaceContainerPrefix(tbx::Text &text, const char *prefix, char separator) {
  std::u16string units = unitsOf(text);
  if (!unitsStartWithIgnoringAsciiCase(units, prefix))
    return false;
  units.erase(0, std::strlen(prefix));
  for (char16_t &unit : units)
    if (unit == u'/')
      unit = static_cast<char16_t>(separator);
  assignUnits(text, units);
  return true;
}

int32_t resolvePathIntoFileSpec(uint32_t length, const char *path, uint32_t resolverFlags,
                                FileSpecRecord *record) {
  if (length < 2)
    return kBadNameError;
  // A leading colon marks a relative HFS path, and there is no base folder here to resolve it
  // against.
  if (path[0] == ':')
    return kRelativePathError;
  std::vector<char> posix(kPosixPathBufferSize, '\0');
  // A failed conversion goes on as an empty path; the length tests below then keep it out of the
  // path text and out of the path made for kMakePosixPathAlways.
  if (hfsPathToPosixPath(length, path, posix.data(), kPosixPathBufferSize) != 0)
    posix[0] = '\0';
  std::string reachedPath;
  int32_t status = posixPathToFileSpecFollowingVolumes(posix.data(), record, nullptr, &reachedPath);
  // When the item was reached through the volume's mount point, that path replaces the converted
  // one, so that the strings stored below name the place where it was found.
  if (!reachedPath.empty() && reachedPath.size() < kPosixPathBufferSize)
    std::memcpy(posix.data(), reachedPath.c_str(), reachedPath.size() + 1);
  // Both kinds of missing become one code, which lets makeFileSpecFromPath try its second
  // encoding; parentOnly still tells them apart.
  if (status == kDirectoryNotFoundError)
    status = kFileNotFoundError;
  const std::size_t posixLength = std::strlen(posix.data());
  if (((resolverFlags & kMakePosixPathWhenFound) && status == 0) ||
      ((resolverFlags & kMakePosixPathAlways) && posixLength > 0)) {
    releaseString(&record->posixPath);
    record->posixPath = stringOfUtf8(posix.data());
  }
  if ((resolverFlags & kMakePosixPathText) && (status == 0 || status == kFileNotFoundError) &&
      posixLength > 0) {
    if (posixLength > kMaximumPosixPathText)
      return kPosixPathTooLongError;
    // A folder's trailing slash is dropped, so "/a/b/" is stored as "/a/b", but "/" alone is kept.
    std::size_t kept = posixLength;
    if (kept > 1 && posix[kept - 1] == '/')
      --kept;
    delete[] record->posixPathText;
    // Must stay an array allocation, because disposeFileSpec frees it with delete[].
    record->posixPathText = new char[kept + 1];
    std::memcpy(record->posixPathText, posix.data(), kept);
    record->posixPathText[kept] = '\0';
  }
  return status;
}

// posixPathToFileSpec that also reports the path that reached the item: a path under "/Volumes/"
// is re-rooted on the volume's mount point, and the record must keep the path that exists here.
int32_t posixPathToFileSpecFollowingVolumes(const char *posixPath, FileSpecRecord *record,
                                            bool *isFolderOut, std::string *reachedPath) {
  if (!posixPath || !record)
    return kParameterError;
  // Clears what an earlier lookup left, since makeFileSpecFromPath may resolve into the same
  // record twice.
  record->parentOnly = 0;
  releaseString(&record->leafName);
  releaseString(&record->posixPath);
  if (isFolderOut)
    *isFolderOut = false;
  std::string path = posixPath;
  Boolean isFolder = false;
  OSStatus status =
      FSPathMakeRef(reinterpret_cast<const UInt8 *>(path.c_str()), &record->itemRef, &isFolder);
  std::string rerooted;
  // The path as given has precedence; re-rooting is tried only after it failed.
  if (status != noErr && rerootOnMountedVolume(path, &rerooted)) {
    status = FSPathMakeRef(reinterpret_cast<const UInt8 *>(rerooted.c_str()), &record->itemRef,
                           &isFolder);
    if (status == noErr && reachedPath)
      *reachedPath = rerooted;
  }
  if (isFolderOut)
    *isFolderOut = isFolder;
  if (status == noErr) {
    // Only one of the two references is meaningful at a time, so the other is zeroed.
    std::memset(&record->parentRef, 0, sizeof(FSRef));
    return 0;
  }
  std::memset(&record->itemRef, 0, sizeof(FSRef));
  // For these paths the volume itself is what is missing, so no parent folder is looked for.
  if (path == "/" || isBareVolumesPath(path))
    return kNoSuchVolumeError;
  std::string trimmed = path;
  // Otherwise "/a/b/" would split into an empty leaf; trimmed, it gives the leaf "b" and the
  // parent "/a".
  while (trimmed.size() > 1 && trimmed.back() == '/')
    trimmed.pop_back();
  const std::size_t slash = trimmed.rfind('/');
  if (trimmed.empty() || slash == std::string::npos)
    return kDirectoryNotFoundError;
  const std::string leaf = trimmed.substr(slash + 1);
  // For "/a" the text before the slash is empty, so the root is named explicitly.
  const std::string parent = slash == 0 ? "/" : trimmed.substr(0, slash);
  std::string parentOnVolume = parent;
  // The answer can be ignored: rerootOnMountedVolume writes its output only on success, so the
  // parent otherwise stays as it was.
  rerootOnMountedVolume(parent, &parentOnVolume);
  if (FSPathMakeRef(reinterpret_cast<const UInt8 *>(parentOnVolume.c_str()), &record->parentRef,
                    nullptr) != noErr) {
    std::memset(&record->parentRef, 0, sizeof(FSRef));
    return kDirectoryNotFoundError;
  }
  record->leafName = stringOfUtf8(leaf.c_str());
  if (!record->leafName || leaf.empty()) {
    releaseString(&record->leafName);
    return kOutOfMemoryError;
  }
  // Set last, once both parentRef and leafName are in place, because resolveSpecPath and
  // fileSpecToHFSPath build on the pair.
  record->parentOnly = 1;
  return kFileNotFoundError;
}

int32_t posixPathToFileSpec(const char *posixPath, FileSpecRecord *record, bool *isFolderOut) {
  return posixPathToFileSpecFollowingVolumes(posixPath, record, isFolderOut, nullptr);
}

int32_t fileSpecToHFSPath(const FileSpecRecord *record, char *buffer, uint32_t size,
                          uint32_t *lengthOut, bool useItem) {
  if (!record || !buffer || size == 0)
    return kParameterError;
  uint32_t length = 0;
  // The leaf is later copied straight behind this text without adding a colon, so the parent's
  // path has to end with its own separator.
  if (int32_t status =
          refToHFSPath(useItem ? &record->itemRef : &record->parentRef, buffer, size, &length);
      status != 0)
    return status;
  if (lengthOut)
    *lengthOut = length;
  if (useItem)
    return 0;
  if (!record->leafName)
    return kParameterError;
  HFSUniStr255 name{};
  if (FSGetHFSUniStrFromString(record->leafName, &name) != noErr)
    return kVolumeNameConversionError;
  CFStringRef leaf = CFStringCreateWithCharacters(nullptr, name.unicode, name.length);
  // UTF-8 needs at most three bytes for a UTF-16 unit, so four leave room to spare: a name of 255
  // units gets 1021 bytes.
  std::vector<char> leafBytes(static_cast<std::size_t>(name.length) * 4 + 1);
  const bool converted =
      leaf && CFStringGetCString(leaf, leafBytes.data(), static_cast<CFIndex>(leafBytes.size()),
                                 kCFStringEncodingUTF8);
  if (leaf)
    CFRelease(leaf);
  if (!converted)
    return kVolumeNameConversionError;
  // The leaf is a POSIX name: its ":" shows as "/" in the HFS form.
  for (char &byte : leafBytes)
    if (byte == ':')
      byte = '/';
  const std::size_t leafLength = std::strlen(leafBytes.data());
  // Counts the terminator. On failure the buffer and lengthOut still describe the parent's path
  // alone.
  if (length + leafLength + 1 > size)
    return kBufferTooSmallError;
  std::memcpy(buffer + length, leafBytes.data(), leafLength + 1);
  if (lengthOut)
    *lengthOut = static_cast<uint32_t>(length + leafLength);
  return 0;
}

int32_t fileSpecToHFSPathText(const FileSpecRecord *record, tbx::Text &text, bool useItem) {
  char buffer[kHfsPathBufferSize];
  // On failure the text keeps its former content.
  if (int32_t status = fileSpecToHFSPath(record, buffer, sizeof buffer, nullptr, useItem);
      status != 0)
    return status;
  text.Assign(buffer, tbx::kEncodingUTF8);
  return 0;
}

} // namespace varnel
