// Conversions between HFS-style and POSIX paths over the File Manager's volume list.
#include "fileplugin/core/VolumePaths.h"

#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/SystemServices.h"

#include <CoreServices/CoreServices.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace varnel {

namespace {

// Converts between paths parted by ":" and paths parted by "/", with volume names and mount points
// from the File Manager. Both directions rest on the boot volume's name with a colon from
// bootVolumeNameWithColon: hfsPathToPosixPath looks for it at the start of a path, and
// refToHFSPath puts it in place of the leading "/". Byte strings are UTF-8 and go into the
// caller's buffers. Nothing is kept between calls, so volume names are read afresh.
constexpr uint32_t kVolumeNameBufferSize = 2000;
constexpr uint32_t kMaximumHfsPathCapacity = 5000;
constexpr char kVolumesFolder[] = "/Volumes/";

std::u16string unitsOf(const tbx::Text &text) {
  std::u16string units(text.GetSize(), u'\0');
  if (!units.empty())
    text.GetUnicode(units.data(), 0, static_cast<uint32_t>(units.size()));
  return units;
}

// The text needs no terminating zero, as `length` bounds it. Only A to Z are folded; the bytes of
// other letters must match exactly.
bool startsWithIgnoringAsciiCase(const char *text, std::size_t length, const char *prefix) {
  const std::size_t prefixLength = std::strlen(prefix);
  if (length < prefixLength)
    return false;
  for (std::size_t index = 0; index < prefixLength; ++index) {
    auto lower = [](unsigned char byte) {
      return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte + 32) : byte;
    };
    if (lower(static_cast<unsigned char>(text[index])) !=
        lower(static_cast<unsigned char>(prefix[index])))
      return false;
  }
  return true;
}

// A "/" inside an HFS name shows as ":" in POSIX and the reverse, so the two are exchanged:
// "Docs:a/b" becomes "Docs/a:b", and a second swap restores it. Neither byte occurs inside a
// multi-byte UTF-8 character, so going byte by byte is enough.
char swapSeparator(char byte) {
  return byte == '/' ? ':' : byte == ':' ? '/' : byte;
}

} // namespace

int32_t volumeNameToUtf8(int16_t volumeRefNum, uint32_t maxLength, char *buffer) {
  if (maxLength > 0)
    buffer[0] = '\0';
  HFSUniStr255 name{};
  if (OSErr error =
          FSGetVolumeInfo(volumeRefNum, 0, nullptr, kFSVolInfoNone, nullptr, &name, nullptr);
      error != noErr)
    return error;
  CFStringRef string = CFStringCreateWithCharacters(nullptr, name.unicode, name.length);
  if (!string)
    return kVolumeNameConversionError;
  std::unique_ptr<char[]> utf8(cfStringToNewUtf8(string));
  // Released before the null test, so that both ways out have let go of it.
  CFRelease(string);
  if (!utf8)
    return kVolumeNameConversionError;
  const std::size_t length = std::strlen(utf8.get());
  // Counted in bytes with the zero: a 12-byte name needs a maxLength of 13. A longer name is an
  // error and is not cut, and the buffer stays empty.
  if (length + 1 > maxLength)
    return kBuffersTooSmallError;
  std::memcpy(buffer, utf8.get(), length + 1);
  return 0;
}

int32_t volumeNameToText(const HFSUniStr255 &name, tbx::Text &text) {
  CFStringRef string = CFStringCreateWithCharacters(nullptr, name.unicode, name.length);
  if (!string)
    return kOutOfMemoryError;
  const int32_t status = cfStringToText(string, text);
  CFRelease(string);
  return status;
}

// Changes the caller's `name` by taking one trailing colon off. The match is exact, unit by unit,
// so case counts, and the first of several volumes with the same name wins. When none matches,
// `rootRef` is all zero and `volumeRefNum` is untouched.
int32_t findVolumeByName(tbx::Text &name, int16_t *volumeRefNum, FSRef *rootRef) {
  removeTrailingColon(name);
  if (rootRef)
    std::memset(rootRef, 0, sizeof(FSRef));
  const std::u16string wanted = unitsOf(name);
  for (ItemCount index = 1;; ++index) {
    HFSUniStr255 volumeName{};
    FSRef root{};
    FSVolumeInfoParam block{};
    // With 0 here the index picks the volume, counted from 1. The call writes the found volume's
    // number into this field, so each round starts with a new block. The first error, such as
    // running past the last volume, ends the search.
    block.ioVRefNum = 0;
    block.volumeIndex = index;
    block.whichInfo = kFSVolInfoNone;
    block.volumeName = &volumeName;
    block.ref = &root;
    if (PBGetVolumeInfoSync(&block) != noErr)
      break;
    const std::u16string found(reinterpret_cast<const char16_t *>(volumeName.unicode),
                               volumeName.length);
    if (found == wanted) {
      if (volumeRefNum)
        *volumeRefNum = block.ioVRefNum;
      if (rootRef)
        *rootRef = root;
      return 0;
    }
  }
  return kNoSuchVolumeError;
}

int32_t bootVolumeNameWithColon(char *buffer, uint32_t capacity) {
  FSVolumeRefNum volume = 0;
  SInt32 folderId = 0;
  if (OSErr error =
          FindFolder(kOnSystemDisk, kVolumeRootFolderType, kDontCreateFolder, &volume, &folderId);
      error != noErr)
    return error;
  if (capacity < 2)
    return kBufferTooSmallError;
  // One byte is held back for the colon: "Macintosh HD" takes 12 bytes, a colon and a zero, so the
  // capacity must be at least 14.
  if (int32_t status =
          volumeNameToUtf8(volume, std::min(capacity - 1, kVolumeNameBufferSize), buffer);
      status != 0)
    return status;
  std::strcat(buffer, ":");
  return 0;
}

int32_t hfsPathToPosixPath(uint32_t length, const char *hfsPath, char *posixBuffer,
                           uint32_t capacity) {
  char bootName[kVolumeNameBufferSize + 2];
  if (int32_t status = bootVolumeNameWithColon(bootName, sizeof bootName); status != 0)
    return status;
  const std::size_t bootLength = std::strlen(bootName);
  std::string output;
  std::size_t start = 0;
  // The colon is part of the comparison, so a volume "Macintosh HD2" is not taken for "Macintosh
  // HD". A boot match turns "Macintosh HD:Users:a" into "/Users/a"; otherwise "Disk:a" becomes
  // "/Volumes/Disk/a".
  if (startsWithIgnoringAsciiCase(hfsPath, length, bootName)) {
    start = bootLength - 1; // the ":" that ends the volume name becomes the leading "/"
  } else {
    output = kVolumesFolder;
  }
  for (std::size_t index = start; index < length; ++index)
    output.push_back(swapSeparator(hfsPath[index]));
  if (output.size() + 1 > capacity)
    return kBufferTooSmallError;
  std::memcpy(posixBuffer, output.c_str(), output.size() + 1);
  return 0;
}

int32_t refToHFSPathWithBootName(const FSRef *ref, const char *bootNameWithColon, char *buffer,
                                 uint32_t maxLength, uint32_t *lengthOut) {
  const uint32_t capacity = std::min(maxLength, kMaximumHfsPathCapacity);
  if (capacity == 0)
    return kParameterError;
  std::vector<UInt8> posixPath(capacity);
  if (OSStatus error = FSRefMakePath(ref, posixPath.data(), capacity); error != noErr)
    return error;
  FSCatalogInfo info{};
  if (OSErr error = FSGetCatalogInfo(ref, kFSCatInfoVolume, &info, nullptr, nullptr, nullptr);
      error != noErr)
    return error;
  char volumeName[kVolumeNameBufferSize];
  if (int32_t status = volumeNameToUtf8(info.volume, sizeof volumeName, volumeName); status != 0)
    return status;
  FSRef volumeRoot{};
  // Stays "/" when the volume's information cannot be read, and the boot volume branch below then
  // applies.
  UInt8 mountPoint[4096] = "/";
  if (FSGetVolumeInfo(info.volume, 0, nullptr, kFSVolInfoNone, nullptr, nullptr, &volumeRoot) ==
      noErr)
    FSRefMakePath(&volumeRoot, mountPoint, sizeof mountPoint);

  const std::string path(reinterpret_cast<const char *>(posixPath.data()));
  const std::string mount(reinterpret_cast<const char *>(mountPoint));
  std::string output;
  std::size_t copyFrom = 0;
  if (mount == "/") {
    // The boot volume: its name with ":" stands for the leading "/".
    output = bootNameWithColon;
    // Skips the leading "/", as the boot name already ends with a colon: "/Users/a" becomes
    // "Macintosh HD:Users:a".
    copyFrom = 1;
  } else if (volumeName[0] != '\0') {
    // Another volume: its own name replaces its mount point, whatever the folder is called.
    output = volumeName;
    // The slash after the mount point is kept and becomes the colon: volume "Disk" mounted at
    // "/Volumes/Disk 1" turns "/Volumes/Disk 1/a" into "Disk:a". The minimum keeps the index
    // within a path shorter than the mount point.
    copyFrom = std::min(mount.size(), path.size());
  } else {
    // Without a volume name the mount point's last part serves: "/Volumes/X/a" is copied from
    // index 9 and gives "X:a".
    copyFrom = mount.rfind('/') + 1;
  }
  std::string converted = output;
  for (std::size_t index = copyFrom; index < path.size(); ++index)
    converted.push_back(swapSeparator(path[index]));
  // A result that is too long is cut to leave room for the zero, not refused. The capacity is at
  // least 1 here, so the subtraction cannot wrap.
  if (converted.size() > capacity - 1)
    converted.resize(capacity - 1);
  uint32_t length = static_cast<uint32_t>(converted.size());
  if (length > 0 && length < maxLength) {
    bool isFolder = false;
    if (int32_t status = refIsFolder(ref, &isFolder); status != 0)
      return status;
    // Needs room for the colon and the zero: with a capacity of 20, a folder path of 18 bytes gets
    // its colon and one of 19 goes without.
    if (isFolder && converted.back() != ':' && length + 1 < capacity) {
      converted.push_back(':');
      ++length;
    }
  }
  std::memcpy(buffer, converted.c_str(), converted.size() + 1);
  if (lengthOut)
    *lengthOut = length;
  return 0;
}

// Looks the boot name up on each call; a caller with many refs can fetch it once and use
// refToHFSPathWithBootName.
int32_t refToHFSPath(const FSRef *ref, char *buffer, uint32_t maxLength, uint32_t *lengthOut) {
  char bootName[kVolumeNameBufferSize + 2];
  if (int32_t status = bootVolumeNameWithColon(bootName, sizeof bootName); status != 0)
    return status;
  return refToHFSPathWithBootName(ref, bootName, buffer, maxLength, lengthOut);
}

int32_t refIsFolder(const FSRef *ref, bool *isFolderOut) {
  *isFolderOut = false;
  FSCatalogInfo info{};
  OSErr error = FSGetCatalogInfo(ref, kFSCatInfoNodeFlags, &info, nullptr, nullptr, nullptr);
  if (error == noErr)
    *isFolderOut = (info.nodeFlags & kFSNodeIsDirectoryMask) != 0;
  return error;
}

void ensureTrailingColon(tbx::Text &text) {
  const uint32_t size = text.GetSize();
  // Stays 0 for an empty text, which therefore becomes ":".
  char16_t last = 0;
  if (size > 0)
    text.GetUnicode(&last, size - 1, 1);
  if (last != u':') {
    const char16_t colon = u':';
    tbx::TextUniquePtr suffix;
    suffix->AssignUnicodeWithLength(&colon, 1);
    text.AppendText(*suffix);
  }
}

void removeTrailingColon(tbx::Text &text) {
  const uint32_t size = text.GetSize();
  if (size == 0)
    return;
  char16_t last = 0;
  text.GetUnicode(&last, size - 1, 1);
  // Takes off a single colon, so "a::" becomes "a:".
  if (last == u':')
    text.DeleteText(size - 1, 1);
}

} // namespace varnel
