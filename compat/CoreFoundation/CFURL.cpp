// CFURL: URLs kept as their text (RFC 3986) with an optional base, and file URLs from paths.
#include <CoreFoundation/CFString.h>
#include <CoreFoundation/CFURL.h>

#include "CFInternal.h"
#include "CFStringEncodingConverter.h"
#include "CFVolumes.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <mutex>
#include <unistd.h>
#include <vector>

// Keeps a URL as escaped text plus an optional retained base, and works out everything else from
// that text when asked. Accessors cut the text into components with split or parse, and editing
// functions put changed components back together and wrap them with makeURL, passing the base
// along. The base is applied late, in absoluteText, which walks the chain of bases and resolves
// the text against each result. Paths are escaped on the way in and decoded on the way out, so a
// component of the stored text must not be used as a file path before unescape. Only the string
// form is cached, built once under stringOnce.
struct __CFURL final : CFRuntimeBase {
  __CFURL(std::string text, CFURLRef base) : text(std::move(text)), base(base) {
    if (base)
      CFRetain(base);
  }
  ~__CFURL() override {
    if (string)
      CFRelease(string);
    if (base)
      CFRelease(base);
  }
  CFTypeID typeID() const override { return kCFRuntimeTypeIDURL; }
  bool isEqual(const CFRuntimeBase &other) const override {
    const auto &url = static_cast<const __CFURL &>(other);
    return text == url.text && CFEqual(base, url.base);
  }
  // The base is left out, which still agrees with isEqual: equal URLs have equal text, and URLs
  // differing only in base merely share a hash.
  CFHashCode hash() const override { return std::hash<std::string>()(text); }
  std::string description() const override {
    return base ? text + " -- " + static_cast<const __CFURL *>(base)->description() : text;
  }
  // The text as a string, made when first asked for: most URLs a folder walk hands out are
  // never asked for it.
  CFStringRef textString() const {
    std::call_once(stringOnce, [this] { string = cfinternal::createStringFromUTF8(text); });
    return string;
  }

  std::string text;
  CFURLRef base;
  // Lets several threads ask for the string at once; one of them builds it and the others wait for
  // it.
  mutable std::once_flag stringOnce;
  // Owned by the URL and released in the destructor; stays null if textString was never called.
  mutable CFStringRef string = nullptr;
};

namespace {

// The components of a URL's text: copies of them to edit (Components), or views of where each
// lies in the text (ComponentViews).
template <typename Text> struct URLComponents {
  // The has... flags tell an empty component from an absent one: "a?" has an empty query, "a" has
  // none, and compose needs the difference to write the "?" back.
  Text scheme;
  bool hasAuthority = false;
  Text authority;
  Text path;
  bool hasQuery = false;
  Text query;
  bool hasFragment = false;
  Text fragment;
};
using Components = URLComponents<std::string>;
using ComponentViews = URLComponents<std::string_view>;

bool isAlpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
bool isHex(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// Expects a character that isHex accepts; anything else gives a meaningless number.
int hexValue(char c) {
  return isDigit(c) ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : c - 'A' + 10;
}
bool isUnreserved(char c) {
  return isAlpha(c) || isDigit(c) || std::strchr("-._~", c);
}

// Where the first character from `from` on that ends a path ("?" or "#") stands, or with
// `slashes` the first that ends an authority. A plain loop: find_first_of calls memchr for every
// character it passes, and these scans run for every URL a folder walk makes.
size_t findDelimiter(std::string_view text, size_t from, bool slashes) {
  for (size_t i = from; i < text.size(); ++i)
    if (text[i] == '?' || text[i] == '#' || (slashes && text[i] == '/'))
      return i;
  return std::string_view::npos;
}

ComponentViews split(std::string_view text) {
  ComponentViews parts;
  size_t position = 0;
  size_t colon = text.find(':');
  size_t firstDelimiter = findDelimiter(text, 0, true);
  // A colon counts as the end of a scheme only before any "/", "?" or "#", so "a/b:c" is all path.
  // Without a delimiter firstDelimiter is npos, which is larger than any colon position.
  if (colon != std::string_view::npos && colon > 0 && colon < firstDelimiter && isAlpha(text[0])) {
    bool valid = true;
    for (size_t i = 1; i < colon; ++i)
      valid = valid && (isAlpha(text[i]) || isDigit(text[i]) || std::strchr("+-.", text[i]));
    // With a character no scheme may hold, position stays 0 and the colon remains part of what
    // follows.
    if (valid) {
      parts.scheme = text.substr(0, colon);
      position = colon + 1;
    }
  }
  if (text.compare(position, 2, "//") == 0) {
    parts.hasAuthority = true;
    size_t end = findDelimiter(text, position + 2, true);
    if (end == std::string_view::npos)
      end = text.size();
    parts.authority = text.substr(position + 2, end - position - 2);
    position = end;
  }
  size_t pathEnd = findDelimiter(text, position, false);
  if (pathEnd == std::string_view::npos)
    pathEnd = text.size();
  // Even an empty path is a view at its place inside the text; appendingPathComponent relies on
  // that to find where the path begins.
  parts.path = text.substr(position, pathEnd - position);
  position = pathEnd;
  if (position < text.size() && text[position] == '?') {
    // Only "#" ends a query, so a further "?" belongs to it: "a?b?c" has the query "b?c".
    size_t end = text.find('#', position);
    if (end == std::string_view::npos)
      end = text.size();
    parts.hasQuery = true;
    parts.query = text.substr(position + 1, end - position - 1);
    position = end;
  }
  if (position < text.size() && text[position] == '#') {
    parts.hasFragment = true;
    parts.fragment = text.substr(position + 1);
  }
  return parts;
}

// Use this over split when the components are to be changed or must outlive the text.
Components parse(const std::string &text) {
  const ComponentViews views = split(text);
  return {std::string(views.scheme),
          views.hasAuthority,
          std::string(views.authority),
          std::string(views.path),
          views.hasQuery,
          std::string(views.query),
          views.hasFragment,
          std::string(views.fragment)};
}

// The reverse of parse: composing unchanged components gives the same text again. Query and
// fragment are written by their flags, so clearing a flag is enough to drop one.
std::string compose(const Components &parts) {
  std::string text;
  if (!parts.scheme.empty())
    text += parts.scheme + ":";
  if (parts.hasAuthority)
    text += "//" + parts.authority;
  text += parts.path;
  if (parts.hasQuery)
    text += "?" + parts.query;
  if (parts.hasFragment)
    text += "#" + parts.fragment;
  return text;
}

// RFC 3986 5.2.4.
std::string removeDotSegments(std::string input) {
  std::string output;
  while (!input.empty()) {
    if (input.compare(0, 3, "../") == 0) {
      input.erase(0, 3);
    } else if (input.compare(0, 2, "./") == 0) {
      input.erase(0, 2);
    } else if (input.compare(0, 3, "/./") == 0) {
      input.erase(0, 2);
    } else if (input == "/.") {
      input = "/";
    } else if (input.compare(0, 4, "/../") == 0 || input == "/..") {
      input = input == "/.." ? "/" : input.substr(3);
      size_t last = output.rfind('/');
      // With no segment left to remove, the output just becomes empty, so "/../a" gives "/a" and
      // cannot climb above the root.
      output.erase(last == std::string::npos ? 0 : last);
    } else if (input == "." || input == "..") {
      input.clear();
    } else {
      // A leading slash belongs to the segment being moved, so the search for the next one starts
      // after it; otherwise nothing would be moved and the loop would not end.
      size_t next = input.find('/', input[0] == '/' ? 1 : 0);
      if (next == std::string::npos)
        next = input.size();
      output += input.substr(0, next);
      input.erase(0, next);
    }
  }
  return output;
}

// Works out what relative means when read against base. The base supplies components from the left
// until the reference has one of its own; the fragment is taken from the reference alone.
std::string resolve(const std::string &relative, const std::string &base) {
  Components reference = parse(relative);
  Components baseParts = parse(base);
  Components target;
  // A reference with its own scheme is already absolute, and nothing of the base is used.
  if (!reference.scheme.empty()) {
    target = reference;
    target.path = removeDotSegments(reference.path);
    return compose(target);
  }
  target.scheme = baseParts.scheme;
  if (reference.hasAuthority) {
    target.hasAuthority = true;
    target.authority = reference.authority;
    target.path = removeDotSegments(reference.path);
    target.hasQuery = reference.hasQuery;
    target.query = reference.query;
  } else {
    target.hasAuthority = baseParts.hasAuthority;
    target.authority = baseParts.authority;
    if (reference.path.empty()) {
      target.path = baseParts.path;
      target.hasQuery = reference.hasQuery || baseParts.hasQuery;
      target.query = reference.hasQuery ? reference.query : baseParts.query;
    } else {
      if (reference.path[0] == '/') {
        target.path = removeDotSegments(reference.path);
      } else {
        std::string merged;
        if (baseParts.hasAuthority && baseParts.path.empty()) {
          merged = "/" + reference.path;
        } else {
          // Everything after the base's last slash is replaced: "c" against "/a/b" gives "/a/c",
          // but against "/a/b/" gives "/a/b/c". A base meant as a folder therefore needs its
          // trailing slash.
          size_t slash = baseParts.path.rfind('/');
          merged = (slash == std::string::npos ? "" : baseParts.path.substr(0, slash + 1)) +
                   reference.path;
        }
        target.path = removeDotSegments(merged);
      }
      target.hasQuery = reference.hasQuery;
      target.query = reference.query;
    }
  }
  target.hasFragment = reference.hasFragment;
  target.fragment = reference.fragment;
  return compose(target);
}

// The URL's text with its base applied.
std::string absoluteText(CFURLRef url) {
  if (!url->base)
    return url->text;
  // The base may itself be relative, so it is made absolute first; the recursion ends at a URL
  // without a base.
  return resolve(url->text, absoluteText(url->base));
}

// Checks characters and escapes, not structure: each "%" needs two hex digits and a second "#" is
// refused. "a%4" and "a#b#c" fail, and the empty text passes.
bool isValidURLText(const std::string &text) {
  bool seenFragment = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2]))
        return false;
      i += 2;
      continue;
    }
    if (c == '#') {
      if (seenFragment)
        return false;
      seenFragment = true;
      continue;
    }
    if (isUnreserved(c) || std::strchr(":/?[]@!$&'()*+,;=", c))
      continue;
    return false;
  }
  return true;
}

// The bytes a file URL's path keeps as they are: unreserved characters and the sub-delimiters a
// path may carry; every other byte is escaped.
constexpr std::array<bool, 256> kPathBytesKept = [] {
  std::array<bool, 256> kept{};
  for (int c = 0; c < 256; ++c)
    kept[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  // "%", "?" and "#" are left out on purpose of keeping a path whole: in a file name they must
  // become "%25", "%3F" and "%23", or the text would be split or decoded differently later. "/" is
  // kept, so separators survive.
  for (char c : std::string_view("-._~/!$&'()*+,;=:@"))
    kept[static_cast<unsigned char>(c)] = true;
  return kept;
}();

// Works byte by byte on UTF-8, so "é" becomes "%C3%A9". It adds to what out already holds, and
// expects a path that is not yet escaped, since "%20" would turn into "%2520".
void appendEscapedPath(std::string_view path, std::string &out) {
  static const char hex[] = "0123456789ABCDEF";
  out.reserve(out.size() + path.size());
  for (unsigned char c : path) {
    // The loop variable is unsigned, which keeps bytes from 0x80 up within the table's 256
    // entries.
    if (kPathBytesKept[c]) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
}

std::string escapePath(const std::string &path) {
  std::string out;
  appendEscapedPath(path, out);
  return out;
}

// Decodes every escape; false when an escape is malformed.
bool unescape(std::string_view text, std::string &out) {
  out.clear();
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%') {
      if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2]))
        return false;
      // "%2F" gives 2 * 16 + 15 = 47, a slash; after decoding it can no longer be told from a
      // separator.
      out.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return true;
}

// Whether every escape in the text is well formed, as unescape needs.
bool escapesAreValid(std::string_view text) {
  // Steps over the whole escape; the check in the body ensures that i + 3 is at most the text's
  // size.
  for (size_t i = text.find('%'); i != std::string_view::npos; i = text.find('%', i + 3))
    if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2]))
      return false;
  return true;
}

// The caller owns the returned reference. The new URL retains base itself, so the caller's
// reference to base is untouched.
CFURLRef makeURL(std::string text, CFURLRef base) {
  return new __CFURL(std::move(text), base);
}

std::string currentFolderURLText() {
  char folder[PATH_MAX];
  if (!getcwd(folder, sizeof folder))
    return "file:///";
  std::string path = folder;
  // Needed for resolve, which would otherwise replace the folder's own name with the relative
  // path.
  if (path.back() != '/')
    path += '/';
  return "file://" + escapePath(path);
}

// Turns a colon-separated path that starts with a volume name into a slash-separated one. With
// "Disk" mounted at "/", "Disk:a:b" gives "/a/b". ok is false when the path has no components or
// its volume is not among the visible ones.
std::string posixPathFromHFS(const std::string &hfs, bool &ok) {
  ok = true;
  std::vector<std::string> components;
  size_t start = 0;
  while (true) {
    size_t colon = hfs.find(':', start);
    components.push_back(hfs.substr(start, colon == std::string::npos ? colon : colon - start));
    if (colon == std::string::npos)
      break;
    start = colon + 1;
  }
  // Trailing colons add nothing here: "Disk:a:" is read like "Disk:a", and ":" alone is left with
  // no components.
  while (!components.empty() && components.back().empty())
    components.pop_back();
  if (components.empty()) {
    ok = false;
    return {};
  }
  std::string mountPoint;
  for (const CFVisibleVolume &volume : CFCopyVisibleVolumes())
    if (volume.name == components[0] && mountPoint.empty())
      mountPoint = volume.mountPoint;
  if (mountPoint.empty()) {
    ok = false;
    return {};
  }
  // The root becomes empty because each component brings its own slash; otherwise the result would
  // start with "//".
  std::string path = mountPoint == "/" ? "" : mountPoint;
  for (size_t i = 1; i < components.size(); ++i) {
    std::string name = components[i];
    // The two separators swap roles inside a name: "a/b" in the colon form is written "a:b" in the
    // slash form. hfsPathFromPOSIX does the reverse.
    for (char &c : name)
      if (c == '/')
        c = ':';
    path += "/" + name;
  }
  return path.empty() ? "/" : path;
}

// Replaces the mount point with the volume's name and joins the remaining names with colons:
// "/Volumes/X/a" on a volume "X" mounted at "/Volumes/X" gives "X:a". The path should be absolute,
// as the volume is found from it.
std::string hfsPathFromPOSIX(const std::string &path) {
  CFVisibleVolume volume = CFVolumeContainingPath(path);
  std::string rest = volume.mountPoint == "/" ? path : path.substr(volume.mountPoint.size());
  std::string hfs = volume.name;
  size_t start = 0;
  while (start < rest.size()) {
    size_t slash = rest.find('/', start);
    if (slash == std::string::npos)
      slash = rest.size();
    std::string name = rest.substr(start, slash - start);
    // Skips the empty pieces that leading, doubled and trailing slashes produce.
    if (!name.empty()) {
      for (char &c : name)
        if (c == ':')
          c = '/';
      hfs += ":" + name;
    }
    start = slash + 1;
  }
  // The volume itself is written with a colon at its end, "X:", which marks it as a volume and not
  // a plain name.
  if (hfs == volume.name)
    hfs += ":";
  return hfs;
}

// The decoded path of a file URL (or of a URL without scheme), without its base.
bool decodedPath(CFURLRef url, std::string &path) {
  return unescape(split(url->text).path, path);
}

// Ignores trailing slashes: "/a/b/" gives "b". A path of slashes only gives "/", and an empty path
// gives an empty name.
std::string lastComponentOf(const std::string &path) {
  size_t end = path.find_last_not_of('/');
  if (end == std::string::npos)
    return path.empty() ? "" : "/";
  size_t start = path.rfind('/', end);
  start = start == std::string::npos ? 0 : start + 1;
  return path.substr(start, end - start + 1);
}

} // namespace

CFTypeID CFURLGetTypeID() {
  return kCFRuntimeTypeIDURL;
}

CFURLRef CFURLCreateWithFileSystemPathRelativeToBase(CFAllocatorRef, CFStringRef path,
                                                     CFURLPathStyle style, Boolean isDirectory,
                                                     CFURLRef base) {
  if (!path)
    return nullptr;
  std::string text = cfinternal::utf8Of(path);
  if (style == kCFURLHFSPathStyle) {
    bool ok = false;
    text = posixPathFromHFS(text, ok);
    if (!ok)
      return nullptr;
  } else if (style != kCFURLPOSIXPathStyle) {
    return nullptr;
  }
  if (text.empty())
    return nullptr;
  // The trailing slash is how a URL records that it names a folder; CFURLHasDirectoryPath and
  // resolve both go by it. A slash already in the path stays even when isDirectory is false.
  if (isDirectory && text.back() != '/')
    text += '/';
  // An absolute path needs nothing from the base, so the base is dropped.
  if (text[0] == '/')
    return makeURL("file://" + escapePath(text), nullptr);
  if (base)
    return makeURL(escapePath(text), base);
  // A relative path without a base is tied to the current folder as it is now, so a later change
  // of folder does not alter the URL.
  CFURLRef folder = makeURL(currentFolderURLText(), nullptr);
  CFURLRef url = makeURL(escapePath(text), folder);
  // The new URL holds its own reference to the folder; this gives up the one from makeURL.
  CFRelease(folder);
  return url;
}

CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef allocator, CFStringRef path,
                                       CFURLPathStyle style, Boolean isDirectory) {
  return CFURLCreateWithFileSystemPathRelativeToBase(allocator, path, style, isDirectory, nullptr);
}

CFURLRef CFURLCreateFromFileSystemRepresentation(CFAllocatorRef allocator, const UInt8 *path,
                                                 CFIndex length, Boolean isDirectory) {
  if (!path || length <= 0)
    return nullptr;
  // length counts bytes, so the path needs no terminator.
  CFStringRef text = cfinternal::createStringFromUTF8(
      std::string_view(reinterpret_cast<const char *>(path), static_cast<size_t>(length)));
  CFURLRef url = CFURLCreateWithFileSystemPath(allocator, text, kCFURLPOSIXPathStyle, isDirectory);
  CFRelease(text);
  return url;
}

CFURLRef CFURLCreateWithString(CFAllocatorRef, CFStringRef text, CFURLRef base) {
  if (!text)
    return nullptr;
  const std::u16string &units = cfinternal::unitsOf(text);
  // Characters beyond ASCII are refused, not escaped; the caller must escape them beforehand.
  for (char16_t unit : units)
    if (unit >= 0x80)
      return nullptr;
  std::string ascii = cfinternal::utf8Of(text);
  if (!isValidURLText(ascii))
    return nullptr;
  return makeURL(ascii, base);
}

CFURLRef CFURLCopyAbsoluteURL(CFURLRef url) {
  if (!url)
    return nullptr;
  // Already absolute, so the same URL comes back with an extra reference, and the caller releases
  // the result in both cases.
  if (!url->base)
    return static_cast<CFURLRef>(CFRetain(url));
  return makeURL(absoluteText(url), nullptr);
}

CFStringRef CFURLGetString(CFURLRef url) {
  // The string belongs to the URL: the caller must not release it, and must retain it to keep it
  // longer than the URL.
  return url ? url->textString() : nullptr;
}

CFStringRef CFURLCopyScheme(CFURLRef url) {
  if (!url)
    return nullptr;
  Components parts = parse(url->text);
  if (parts.scheme.empty())
    return url->base ? CFURLCopyScheme(url->base) : nullptr;
  return cfinternal::createStringFromUTF8(parts.scheme);
}

CFStringRef CFURLCopyPath(CFURLRef url) {
  if (!url)
    return nullptr;
  // The path comes back still escaped and without the base applied.
  return cfinternal::createStringFromUTF8(parse(url->text).path);
}

CFStringRef CFURLCopyFileSystemPath(CFURLRef url, CFURLPathStyle style) {
  if (!url)
    return nullptr;
  std::string path;
  if (!decodedPath(url, path))
    return nullptr;
  // Removes the folder mark, so "/a/" gives "/a"; the size check keeps the root "/" from becoming
  // empty.
  if (path.size() > 1 && path.back() == '/')
    path.pop_back();
  if (style == kCFURLHFSPathStyle) {
    // Finding the volume needs an absolute path, so a relative URL is resolved first. The POSIX
    // style below returns a relative path as it stands.
    if (path.empty() || path[0] != '/') {
      std::string absolute;
      CFURLRef absoluteURL = CFURLCopyAbsoluteURL(url);
      bool ok = decodedPath(absoluteURL, absolute);
      CFRelease(absoluteURL);
      if (!ok || absolute.empty())
        return nullptr;
      if (absolute.size() > 1 && absolute.back() == '/')
        absolute.pop_back();
      path = absolute;
    }
    return cfinternal::createStringFromUTF8(hfsPathFromPOSIX(path));
  }
  if (style != kCFURLPOSIXPathStyle)
    return nullptr;
  std::u16string units;
  // Escapes can decode to bytes that are not UTF-8; those give null here, not replacement
  // characters.
  if (!cfinternal::unitsFromUTF8(path, units, false))
    return nullptr;
  return cfinternal::createStringFromUnits(std::move(units));
}

Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean resolveAgainstBase, UInt8 *buffer,
                                         CFIndex maxBufferLength) {
  if (!url || !buffer || maxBufferLength <= 0)
    return false;
  std::string path;
  // Without resolveAgainstBase, a relative URL yields its relative path.
  if (resolveAgainstBase && url->base) {
    CFURLRef absolute = CFURLCopyAbsoluteURL(url);
    bool ok = decodedPath(absolute, path);
    CFRelease(absolute);
    if (!ok)
      return false;
  } else if (!decodedPath(url, path)) {
    return false;
  }
  if (path.size() > 1 && path.back() == '/')
    path.pop_back();
  // The extra byte is for the terminator: "/a/b" needs a buffer of 5. A buffer that is too small
  // is left untouched.
  if (static_cast<CFIndex>(path.size()) + 1 > maxBufferLength)
    return false;
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  return true;
}

CFStringRef CFURLCopyLastPathComponent(CFURLRef url) {
  if (!url)
    return nullptr;
  // The last component decoded on its own, as long as that gives what decoding the whole path
  // would: every escape well formed, and none of them a "/" that splits the component.
  const std::string_view escapedPath = split(url->text).path;
  const size_t end = escapedPath.find_last_not_of('/');
  std::string name;
  if (end != std::string_view::npos && escapesAreValid(escapedPath)) {
    const size_t slash = escapedPath.rfind('/', end);
    const size_t start = slash == std::string_view::npos ? 0 : slash + 1;
    // The result can be ignored, as escapesAreValid has already accepted the whole path.
    unescape(escapedPath.substr(start, end - start + 1), name);
    if (!name.empty() && name.find('/') == std::string::npos)
      return cfinternal::createStringFromUTF8(name);
  }
  // Reached for an empty path, slashes only, a malformed escape or an escaped slash. "/a/b%2Fc"
  // decodes to "/a/b/c" and gives "c".
  std::string path;
  if (!decodedPath(url, path))
    return nullptr;
  return cfinternal::createStringFromUTF8(lastComponentOf(path));
}

CFStringRef CFURLCopyPathExtension(CFURLRef url) {
  std::string path;
  if (!url || !decodedPath(url, path))
    return nullptr;
  std::string name = lastComponentOf(path);
  size_t dot = name.rfind('.');
  // No extension for a name without a dot, one whose only dot comes first (".profile"), or one
  // ending in a dot ("a."). "a.tar.gz" gives "gz".
  if (dot == std::string::npos || dot == 0 || dot + 1 == name.size())
    return nullptr;
  return cfinternal::createStringFromUTF8(name.substr(dot + 1));
}

Boolean CFURLHasDirectoryPath(CFURLRef url) {
  if (!url)
    return false;
  // Judged by the text alone; the file system is not asked.
  std::string path = parse(url->text).path;
  return !path.empty() && path.back() == '/';
}

CFURLRef CFURLCreateCopyDeletingLastPathComponent(CFAllocatorRef, CFURLRef url) {
  if (!url)
    return nullptr;
  Components parts = parse(url->text);
  std::string &path = parts.path;
  size_t end = path.find_last_not_of('/');
  if (end == std::string::npos)
    return path.empty() ? makeURL(url->text + "../", url->base)
                        : static_cast<CFURLRef>(CFRetain(url));
  size_t slash = path.rfind('/', end);
  // "/a/b/" becomes "/a/", while a lone "b" becomes "./". An empty path would not do there, since
  // resolve would read it as the base's full path, last component included.
  path = slash == std::string::npos ? "./" : path.substr(0, slash + 1);
  // The old query and fragment belonged to the removed component; compose skips them once the
  // flags are off.
  parts.hasQuery = parts.hasFragment = false;
  return makeURL(compose(parts), url->base);
}

namespace {

// The URL with name appended to its path (name's bytes as UTF-8 text).
CFURLRef appendingPathComponent(CFURLRef url, std::string_view name, Boolean isDirectory) {
  const ComponentViews parts = split(url->text);
  // Only the text before the query and the fragment stays; they are dropped.
  std::string text(url->text, 0, static_cast<size_t>(parts.path.data() - url->text.data()));
  // The 2 covers the slash before the name and the one after it; escapes may still make the text
  // grow further.
  text.reserve(text.size() + parts.path.size() + name.size() + 2);
  text += parts.path;
  if (parts.path.empty() || parts.path.back() != '/')
    text += '/';
  appendEscapedPath(name, text);
  if (isDirectory && text.back() != '/')
    text += '/';
  return makeURL(std::move(text), url->base);
}

} // namespace

CFURLRef CFURLCreateCopyAppendingPathComponent(CFAllocatorRef, CFURLRef url, CFStringRef component,
                                               Boolean isDirectory) {
  if (!url || !component)
    return nullptr;
  return appendingPathComponent(url, cfinternal::utf8Of(component), isDirectory);
}

CFURLRef TBXCFURLCreateCopyAppendingPathBytes(CFAllocatorRef, CFURLRef url, const char *name,
                                              CFIndex length, Boolean isDirectory) {
  if (!url || !name || length < 0)
    return nullptr;
  const std::string_view bytes(name, static_cast<size_t>(length));
  // ASCII is valid UTF-8 as it stands, which spares plain names the decoding below.
  const bool ascii = std::all_of(bytes.begin(), bytes.end(),
                                 [](char byte) { return static_cast<unsigned char>(byte) < 0x80; });
  std::u16string units;
  // The strict decoding serves only as a check: when it succeeds, the original bytes are appended
  // and units is not used.
  if (ascii || cfinternal::unitsFromUTF8(bytes, units, false))
    return appendingPathComponent(url, bytes, isDirectory);
  // Bytes that are not UTF-8 are taken as a string made of them takes them.
  units.clear();
  cfinternal::unitsFromUTF8(bytes, units, true);
  return appendingPathComponent(url, cfinternal::utf8FromUnits(units), isDirectory);
}

// Undoes percent escapes, except those standing for a character in charactersToLeaveEscaped. A
// null list means nothing is decoded, while an empty list means everything is. Gives null for a
// malformed escape or for bytes that are not valid in the encoding.
CFStringRef
CFURLCreateStringByReplacingPercentEscapesUsingEncoding(CFAllocatorRef, CFStringRef text,
                                                        CFStringRef charactersToLeaveEscaped,
                                                        CFStringEncoding encoding) {
  if (!text)
    return nullptr;
  if (!charactersToLeaveEscaped)
    return CFStringCreateCopy(nullptr, text);
  const std::u16string &leave = cfinternal::unitsOf(charactersToLeaveEscaped);
  const std::u16string &units = cfinternal::unitsOf(text);
  std::u16string out;
  std::string pending; // escaped bytes decoded together, so multi-byte characters survive
  // Decodes the collected run in one go: the bytes C3 and A9 mean "é" in UTF-8 only when taken
  // together.
  auto flush = [&]() {
    if (pending.empty())
      return true;
    std::u16string decoded;
    if (!cfinternal::decodeBytes(reinterpret_cast<const UInt8 *>(pending.data()),
                                 static_cast<CFIndex>(pending.size()), encoding, false, decoded))
      return false;
    out += decoded;
    pending.clear();
    return true;
  };
  for (size_t i = 0; i < units.size(); ++i) {
    if (units[i] == u'%') {
      // Units must be below 0x80 before they are narrowed to char, or a wide character could pass
      // for a hex digit.
      if (i + 2 >= units.size() || units[i + 1] >= 0x80 || units[i + 2] >= 0x80 ||
          !isHex(static_cast<char>(units[i + 1])) || !isHex(static_cast<char>(units[i + 2])))
        return nullptr;
      char byte = static_cast<char>(hexValue(static_cast<char>(units[i + 1])) * 16 +
                                    hexValue(static_cast<char>(units[i + 2])));
      if (static_cast<unsigned char>(byte) < 0x80 &&
          leave.find(static_cast<char16_t>(byte)) != std::u16string::npos) {
        // Bytes collected earlier stand before this escape in the text, so they have to be written
        // out first.
        if (!flush())
          return nullptr;
        // Copies the escape exactly as written, so "%2f" keeps its lower-case digit.
        out.append(units, i, 3);
      } else {
        pending.push_back(byte);
      }
      i += 2;
      continue;
    }
    if (!flush())
      return nullptr;
    out.push_back(units[i]);
  }
  // Writes out a run of escapes that reaches the end of the text.
  if (!flush())
    return nullptr;
  return cfinternal::createStringFromUnits(std::move(out));
}

CFStringRef CFURLCreateStringByAddingPercentEscapes(CFAllocatorRef, CFStringRef text,
                                                    CFStringRef charactersToLeaveUnescaped,
                                                    CFStringRef legalURLCharactersToBeEscaped,
                                                    CFStringEncoding encoding) {
  if (!text)
    return nullptr;
  static const char hex[] = "0123456789ABCDEF";
  const std::u16string &leave = cfinternal::unitsOf(charactersToLeaveUnescaped);
  const std::u16string &escapeAnyway = cfinternal::unitsOf(legalURLCharactersToBeEscaped);
  const std::u16string &units = cfinternal::unitsOf(text);
  std::string out;
  for (size_t i = 0; i < units.size(); ++i) {
    char16_t unit = units[i];
    // "%" counts as legal, so escapes already in the text are not escaped again unless the caller
    // lists "%" in legalURLCharactersToBeEscaped.
    bool legal = unit < 0x80 && (isUnreserved(static_cast<char>(unit)) ||
                                 std::strchr("!$&'()*+,/:;=?@#[]%", static_cast<char>(unit)));
    // The list of characters to leave is looked at first, so a character in both lists stays
    // unescaped.
    if (unit != 0 && leave.find(unit) != std::u16string::npos)
      legal = true;
    else if (legal && escapeAnyway.find(unit) != std::u16string::npos)
      legal = false;
    if (legal) {
      out.push_back(static_cast<char>(unit));
      continue;
    }
    // A high surrogate is encoded together with the unit after it, as neither half is a character
    // alone: D83D DE00 becomes "%F0%9F%98%80" in UTF-8.
    size_t length = (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size()) ? 2 : 1;
    std::string bytes;
    cfinternal::EncodeResult result = cfinternal::encodeUnits(
        std::u16string_view(units).substr(i, length), encoding, 0, false, -1, bytes);
    // A character the encoding cannot express makes the whole call fail.
    if (!result.complete)
      return nullptr;
    for (unsigned char byte : bytes) {
      out.push_back('%');
      out.push_back(hex[byte >> 4]);
      out.push_back(hex[byte & 15]);
    }
    // The loop adds one itself, so this skips just the second half of a pair.
    i += length - 1;
  }
  return cfinternal::createStringFromUTF8(out);
}
