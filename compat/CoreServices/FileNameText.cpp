// Names that are not UTF-8: shown as Mac Roman text, and found again on disk from that text.
#include "FileNameText.h"

#include <CoreFoundation/CoreFoundation.h>

#include <algorithm>
#include <sys/stat.h>

namespace {

bool isAscii(const std::string &text) {
  return std::all_of(text.begin(), text.end(),
                     [](char byte) { return static_cast<unsigned char>(byte) < 0x80; });
}

// The bytes of a string in an encoding; false when a character has no form in it.
bool bytesOf(CFStringRef string, CFStringEncoding encoding, std::string *bytes) {
  const CFIndex length = CFStringGetLength(string);
  CFIndex needed = 0;
  if (CFStringGetBytes(string, CFRangeMake(0, length), encoding, 0, false, nullptr, 0, &needed) !=
      length)
    return false;
  bytes->assign(static_cast<size_t>(needed), '\0');
  CFStringGetBytes(string, CFRangeMake(0, length), encoding, 0, false,
                   reinterpret_cast<UInt8 *>(bytes->data()), needed, nullptr);
  return true;
}

CFStringRef stringOf(const std::string &bytes, CFStringEncoding encoding) {
  return CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8 *>(bytes.data()),
                                 static_cast<CFIndex>(bytes.size()), encoding, false);
}

// The text of one name.
std::string textOfName(const std::string &name) {
  if (isAscii(name))
    return name;
  if (CFStringRef utf8 = stringOf(name, kCFStringEncodingUTF8)) {
    CFRelease(utf8);
    return name;
  }
  std::string text;
  if (CFStringRef macRoman = stringOf(name, kCFStringEncodingMacRoman)) {
    bytesOf(macRoman, kCFStringEncodingUTF8, &text);
    CFRelease(macRoman);
  }
  return text;
}

// The Mac Roman bytes of a name given as UTF-8 text; false when it has none (or they are the same).
bool macRomanNameOf(const std::string &name, std::string *bytes) {
  if (isAscii(name))
    return false;
  CFStringRef string = stringOf(name, kCFStringEncodingUTF8);
  if (!string)
    return false;
  const bool converted = bytesOf(string, kCFStringEncodingMacRoman, bytes);
  CFRelease(string);
  return converted;
}

bool exists(const std::string &path) {
  struct stat status {};
  return lstat(path.c_str(), &status) == 0;
}

} // namespace

std::string TBXTextOfFileSystemPath(const std::string &bytes) {
  if (isAscii(bytes))
    return bytes;
  std::string text;
  size_t start = 0;
  for (;;) {
    const size_t slash = bytes.find('/', start);
    text += textOfName(bytes.substr(start, slash - start));
    if (slash == std::string::npos)
      return text;
    text += '/';
    start = slash + 1;
  }
}

std::string TBXFileSystemPathOfText(const std::string &text) {
  if (isAscii(text) || exists(text))
    return text;
  // Name by name: the path so far exists, so each name is looked for in a folder that is there.
  std::string path;
  size_t start = 0;
  for (;;) {
    const size_t slash = text.find('/', start);
    const std::string name = text.substr(start, slash - start);
    std::string macRoman;
    if (!name.empty() && !exists(path + name) && macRomanNameOf(name, &macRoman) &&
        exists(path + macRoman))
      path += macRoman;
    else
      path += name;
    if (slash == std::string::npos)
      return path;
    path += '/';
    start = slash + 1;
  }
}
