// File URLs of the movies the stand-in tests open.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

#include <filesystem>

namespace avfoundation_test {

// A file URL of a path, owned by the caller.
inline CFURLRef fileURL(const std::filesystem::path &path) {
  const std::string text = path.string();
  return CFURLCreateFromFileSystemRepresentation(kCFAllocatorDefault,
                                                 reinterpret_cast<const UInt8 *>(text.data()),
                                                 static_cast<CFIndex>(text.size()), false);
}

} // namespace avfoundation_test
