// Encoding and decoding the stand-in's bookmark data.
#include <CoreServices/BookmarkFormat.h>

#include <cstring>

namespace {

constexpr char kMagic[] = "tbxbookmark";
// Leaves out the literal's terminating zero: 11 bytes, which with the version, the kind and four
// length bytes make the 17 of kTBXBookmarkHeaderSize.
constexpr std::size_t kMagicSize = sizeof kMagic - 1;
constexpr uint8_t kVersion = 1;

} // namespace

std::string TBXEncodeBookmark(const std::string &targetPath, bool isFolder) {
  if (targetPath.empty() || targetPath.front() != '/' ||
      targetPath.size() > kTBXBookmarkMaximumPath || targetPath.find('\0') != std::string::npos)
    return {};
  std::string bytes(kMagic, kMagicSize);
  bytes.push_back(static_cast<char>(kVersion));
  bytes.push_back(static_cast<char>(isFolder ? 1 : 0));
  const uint32_t length = static_cast<uint32_t>(targetPath.size());
  // Most significant byte first, whatever the machine's own order: a path of 300 bytes gives 00 00
  // 01 2C.
  for (int shift = 24; shift >= 0; shift -= 8)
    bytes.push_back(static_cast<char>((length >> shift) & 0xFF));
  return bytes + targetPath;
}

bool TBXDecodeBookmark(const uint8_t *bytes, std::size_t length, std::string *targetPath,
                       bool *isFolder) {
  // The length is tested before any byte is read, so that a short buffer is never read past its
  // end.
  if (!bytes || length < kTBXBookmarkHeaderSize || length > kTBXBookmarkMaximumSize ||
      std::memcmp(bytes, kMagic, kMagicSize) != 0 || bytes[kMagicSize] != kVersion ||
      bytes[kMagicSize + 1] > 1)
    return false;
  uint32_t pathLength = 0;
  for (std::size_t index = 0; index < 4; ++index)
    pathLength = pathLength << 8 | bytes[kMagicSize + 2 + index];
  // The exact match refuses both a cut-off path and bytes after it.
  if (pathLength == 0 || pathLength > kTBXBookmarkMaximumPath ||
      length != kTBXBookmarkHeaderSize + pathLength)
    return false;
  const char *path = reinterpret_cast<const char *>(bytes + kTBXBookmarkHeaderSize);
  if (path[0] != '/' || std::memchr(path, '\0', pathLength) != nullptr)
    return false;
  // Written only once every check has passed: refused bytes leave both results untouched, and
  // either pointer may be null.
  if (targetPath)
    targetPath->assign(path, pathLength);
  if (isFolder)
    *isFolder = bytes[kMagicSize + 1] == 1;
  return true;
}
