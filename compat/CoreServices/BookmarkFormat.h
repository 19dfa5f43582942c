// Part of the Core Services stand-in: the form bookmark data and alias files take here, as Linux
// has none of its own (the Foundation stand-in's NSURL bookmarks and FSResolveAliasFile share it).
// A bookmark is
//   bytes 0-10   the magic "tbxbookmark"
//   byte  11     the version, 1
//   byte  12     the kind of the target: 0 a file (anything but a folder), 1 a folder
//   bytes 13-16  the length of the path, big-endian, 1 to 4096
//   then         the target's absolute POSIX path in UTF-8, without a terminator or a zero byte
// and nothing after it. A bookmark file holds exactly these bytes and carries the Finder alias
// flag.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr std::size_t kTBXBookmarkMaximumPath = 4096;
inline constexpr std::size_t kTBXBookmarkHeaderSize = 17;
inline constexpr std::size_t kTBXBookmarkMaximumSize =
    kTBXBookmarkHeaderSize + kTBXBookmarkMaximumPath;

// The bytes of a bookmark of that target; empty when the path is not absolute, too long or holds
// a zero byte.
std::string TBXEncodeBookmark(const std::string &targetPath, bool isFolder);
// True and the target when the bytes are exactly one bookmark.
bool TBXDecodeBookmark(const uint8_t *bytes, std::size_t length, std::string *targetPath,
                       bool *isFolder);
