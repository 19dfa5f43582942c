// NSString's methods over CFString: UTF-8 text, comparison, search and path manipulation.
#include <Foundation/NSPathUtilities.h>
#include <Foundation/NSString.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Path methods turn the CFString into UTF-8 bytes, edit those and build a new CFString, while
// comparison, search and length ask CFString directly. Cutting at '/' or '.' never splits a
// character, since UTF-8 uses no ASCII byte inside a longer one. A null path reads as empty text,
// because UTF8String answers that for null.
std::string utf8Of(CFStringRef string) {
  return NSString::UTF8String(string);
}

NSRef<CFStringRef> stringOf(const std::string &utf8) {
  return NSRef<CFStringRef>::adopt(
      CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8 *>(utf8.data()),
                              static_cast<CFIndex>(utf8.size()), kCFStringEncodingUTF8, false));
}

std::string expandTilde(const std::string &path) {
  if (path.empty() || path[0] != '~')
    return path;
  if (path.size() == 1 || path[1] == '/')
    return NSString::UTF8String(NSHomeDirectory().get()) + path.substr(1);
  return path; // ~user is left as it is
}

// Works on the text alone, so symbolic links are not followed. "/a/./b//../c/" gives "/a/c". A
// relative path keeps its "..", as in "a/../b", and one left with no parts, such as "./", becomes
// ".".
std::string standardized(const std::string &input) {
  std::string path = expandTilde(input);
  if (path.empty())
    return path;
  bool absolute = path[0] == '/';
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos)
      slash = path.size();
    std::string part = path.substr(start, slash - start);
    if (part.empty() || part == ".") {
      // nothing
    } else if (part == ".." && absolute) {
      // At the root there is nothing to drop, so "/../a" becomes "/a".
      if (!parts.empty())
        parts.pop_back();
    } else {
      parts.push_back(part);
    }
    start = slash + 1;
  }
  std::string result = absolute ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i)
    result += (i ? "/" : "") + parts[i];
  return result.empty() ? "." : result;
}

} // namespace

NSRef<CFStringRef> NSString::stringWithUTF8String(const char *text) {
  if (!text)
    return nullptr;
  return NSRef<CFStringRef>::adopt(CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8));
}

NSRef<CFStringRef> NSString::stringWithString(CFStringRef string) {
  return NSRef<CFStringRef>::adopt(CFStringCreateCopy(nullptr, string));
}

// Measures the UTF-8 length, looks for lone surrogates, and only then fills the buffer; a string
// that has any is rebuilt and converted afresh.
std::string NSString::UTF8String(CFStringRef self) {
  if (!self)
    return {};
  CFRange all = CFRangeMake(0, CFStringGetLength(self));
  CFIndex used = 0;
  // Without a buffer this only counts the bytes needed.
  CFStringGetBytes(self, all, kCFStringEncodingUTF8, '?', false, nullptr, 0, &used);
  std::string text(static_cast<size_t>(used), '\0');
  // Lone surrogates cannot be UTF-8; they become U+FFFD, three bytes each.
  std::u16string units(static_cast<size_t>(all.length), u'\0');
  CFStringGetCharacters(self, all, reinterpret_cast<UniChar *>(units.data()));
  bool hasLoneSurrogate = false;
  for (size_t i = 0; i < units.size(); ++i) {
    char16_t unit = units[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      // Together with the loop's own step this passes both halves of a valid pair, so the low half
      // is not taken for a lone one.
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      hasLoneSurrogate = true;
      units[i] = 0xFFFD;
    }
  }
  if (hasLoneSurrogate) {
    NSRef<CFStringRef> repaired = NSRef<CFStringRef>::adopt(CFStringCreateWithCharacters(
        nullptr, reinterpret_cast<const UniChar *>(units.data()), all.length));
    // The copy has no lone surrogates left, so this recurses only once. The size measured above
    // belongs to the unrepaired text and is not used.
    return UTF8String(repaired.get());
  }
  CFStringGetBytes(self, all, kCFStringEncodingUTF8, 0, false,
                   reinterpret_cast<UInt8 *>(text.data()), used, &used);
  return text;
}

NSUInteger NSString::length(CFStringRef self) {
  return static_cast<NSUInteger>(CFStringGetLength(self));
}

// Null equals nothing, not even another null.
bool NSString::isEqualToString(CFStringRef self, CFStringRef other) {
  return self && other && CFStringCompare(self, other, 0) == kCFCompareEqualTo;
}

CFComparisonResult NSString::caseInsensitiveCompare(CFStringRef self, CFStringRef other) {
  return CFStringCompare(self, other, kCFCompareCaseInsensitive);
}

NSRange NSString::rangeOfString(CFStringRef self, CFStringRef searched,
                                NSStringCompareOptions options) {
  CFStringCompareFlags flags = 0;
  if (options & NSCaseInsensitiveSearch)
    flags |= kCFCompareCaseInsensitive;
  if (options & NSBackwardsSearch)
    flags |= kCFCompareBackwards;
  if (options & NSAnchoredSearch)
    flags |= kCFCompareAnchored;
  CFRange found = CFStringFind(self, searched, flags);
  // CFStringFind's marker is translated because callers test for NSNotFound, which is the largest
  // signed value and so fits a CFIndex.
  if (found.location == kCFNotFound)
    return NSRange{static_cast<CFIndex>(NSNotFound), 0};
  return found;
}

// Trailing slashes are skipped first: in "/a/b//" end is 3 and slash is 2, giving "b". A path of
// slashes alone gives "/".
NSRef<CFStringRef> NSString::lastPathComponent(CFStringRef self) {
  std::string path = utf8Of(self);
  size_t end = path.find_last_not_of('/');
  if (end == std::string::npos)
    return stringOf(path.empty() ? "" : "/");
  size_t slash = path.rfind('/', end);
  size_t start = slash == std::string::npos ? 0 : slash + 1;
  return stringOf(path.substr(start, end - start + 1));
}

NSRef<CFStringRef> NSString::stringByDeletingLastPathComponent(CFStringRef self) {
  std::string path = utf8Of(self);
  size_t end = path.find_last_not_of('/');
  if (end == std::string::npos)
    return stringOf(path.empty() ? "" : "/");
  size_t slash = path.rfind('/', end);
  if (slash == std::string::npos)
    return stringOf("");
  // Skips a run of slashes before the last component: for "/a//b" slash is 3 and parentEnd 1,
  // giving "/a". With nothing but slashes before it, as in "/a", the parent is the root.
  size_t parentEnd = path.find_last_not_of('/', slash);
  if (parentEnd == std::string::npos)
    return stringOf("/");
  return stringOf(path.substr(0, parentEnd + 1));
}

NSRef<CFStringRef> NSString::stringByAppendingPathComponent(CFStringRef self,
                                                            CFStringRef component) {
  std::string path = utf8Of(self);
  std::string name = utf8Of(component);
  // Both sides lose their slashes at the joint, so "/a/" and "/b" give "/a/b"; the size check
  // keeps a lone "/" as the root.
  while (path.size() > 1 && path.back() == '/')
    path.pop_back();
  size_t first = name.find_first_not_of('/');
  name = first == std::string::npos ? "" : name.substr(first);
  if (path.empty())
    return stringOf(name);
  if (name.empty())
    return stringOf(path);
  return stringOf(path == "/" ? "/" + name : path + "/" + name);
}

NSRef<CFStringRef> NSString::pathExtension(CFStringRef self) {
  std::string name = utf8Of(lastPathComponent(self).get());
  size_t dot = name.rfind('.');
  // A leading dot marks a hidden file, not an extension: ".profile" gives "", while "a.tar.gz"
  // gives "gz".
  if (dot == std::string::npos || dot == 0)
    return stringOf("");
  return stringOf(name.substr(dot + 1));
}

NSRef<CFStringRef> NSString::stringByResolvingSymlinksInPath(CFStringRef self) {
  std::string path = expandTilde(utf8Of(self));
  if (!path.empty() && path[0] == '/') {
    char resolved[PATH_MAX];
    // realpath fails if part of the path does not exist; the textual clean-up below then answers
    // instead, as it does for relative paths, which are never resolved against the current folder.
    if (realpath(path.c_str(), resolved))
      return stringOf(resolved);
  }
  return stringOf(standardized(path));
}

NSRef<CFStringRef> NSString::stringByStandardizingPath(CFStringRef self) {
  return stringOf(standardized(utf8Of(self)));
}
