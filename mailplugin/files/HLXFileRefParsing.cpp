// HLXFileRef's state, path parsing, escaping of names and item-level operations.
#include "mailplugin/files/HLXFileRef.h"

#include <optional>
#include <vector>

#include "mailplugin/core/Debug.h"
#include "mailplugin/files/HLXFileRefText.h"
#include "mailplugin/text/stringlist.h"

namespace {

// How a text's delimiters are read; name is one item, in which "/" and "\" are escaped.
enum class DelimiterKind { none, posix, windows, colon, name };

// Accepts just %25, %2F and %5C, in either letter case; the caller has already seen the "%" at
// position. Both digits must be there, so a text ending in "%2" holds no escape.
bool isHexEscape(const ucstring &text, size_t position) {
  if (position + 2 >= text.size())
    return false;
  const unichar first = stringUpperCaseChar(text[position + 1]);
  const unichar second = stringUpperCaseChar(text[position + 2]);
  return (first == '2' && (second == '5' || second == 'F')) || (first == '5' && second == 'C');
}

// Rewrites the text with every valid escape kept (upper-cased), every other "%" escaped, and
// each remaining delimiter character mapped as the kind asks.
void escapeText(ucstring *text, DelimiterKind kind) {
  const ucstring &source = *text;
  size_t widened = 0;
  for (unichar unit : source) {
    if (unit == '%' || unit == '/' || unit == ':' || unit == '\\')
      ++widened;
  }
  ucstring result;
  result.reserve(source.size() + 4 + 2 * widened);
  static const unichar escaped25[] = {'%', '2', '5'};
  static const unichar escaped5C[] = {'%', '5', 'C'};
  static const unichar escaped2F[] = {'%', '2', 'F'};
  for (size_t position = 0; position < source.size(); ++position) {
    const unichar unit = source[position];
    // "%" is settled before the kind is looked at, so a second pass changes no escape the first
    // one made: "50%" becomes "50%25" and then stays so. findUniqueFileName relies on this when it
    // passes escaped names to addItem.
    if (unit == '%') {
      if (isHexEscape(source, position)) {
        result.push_back('%');
        result.push_back(stringUpperCaseChar(source[position + 1]));
        result.push_back(stringUpperCaseChar(source[position + 2]));
        position += 2;
      } else {
        result.append(escaped25, 3);
      }
      continue;
    }
    switch (kind) {
    case DelimiterKind::none:
      result.push_back(unit);
      break;
    case DelimiterKind::posix:
      if (unit == '\\')
        result.append(escaped5C, 3);
      else if (unit == ':')
        result.append(escaped2F, 3);
      else
        result.push_back(unit);
      break;
    case DelimiterKind::windows:
      // A ":" inside a Windows path is a name's, as in a POSIX path: escaped, so that the stored
      // form (where a raw ":" would read as POSIX) parses back into the same items.
      if (unit == '/' || unit == ':')
        result.append(escaped2F, 3);
      else if (unit == '\\')
        result.push_back('/');
      else
        result.push_back(unit);
      break;
    case DelimiterKind::name:
      if (unit == '\\')
        result.append(escaped5C, 3);
      else if (unit == '/')
        result.append(escaped2F, 3);
      else
        result.push_back(unit);
      break;
    case DelimiterKind::colon:
      // Here ":" separates and "/" belongs to a name: "Disk:a/b" becomes "Disk/a%2Fb".
      if (unit == '\\')
        result.append(escaped5C, 3);
      else if (unit == '/')
        result.append(escaped2F, 3);
      else if (unit == ':')
        result.push_back('/');
      else
        result.push_back(unit);
      break;
    }
  }
  *text = std::move(result);
}

// The clean-up of split items: empty and "." items go; ".." takes the item before it with it,
// except in home mode, where it stays for the rendering to resolve.
void cleanItems(ucstringlist *items, bool homeMode) {
  const ucstring dot = fileRefText(".");
  const ucstring dotDot = fileRefText("..");
  ucstringlist cleaned;
  cleaned.reserve(items->size());
  for (ucstring &item : *items) {
    if (item.empty() || item == dot)
      continue;
    // "a", "b", "..", "c" leaves "a", "c". A ".." with nothing before it just goes, so a path
    // cannot climb above its root.
    if (item == dotDot && !homeMode) {
      if (!cleaned.empty())
        cleaned.pop_back();
      continue;
    }
    cleaned.push_back(std::move(item));
  }
  *items = std::move(cleaned);
}

// Gives one piece more than there are slashes, empty ones included: "a//b" yields "a", "" and "b",
// and an empty text yields one empty piece. cleanItems must follow to drop the empties.
void splitPath(ucstringlist *items, const ucstring &text) {
  items->clear();
  size_t start = 0;
  for (;;) {
    const size_t slash = text.find('/', start);
    if (slash == ucstring::npos) {
      items->push_back(text.substr(start));
      return;
    }
    items->push_back(text.substr(start, slash - start));
    start = slash + 1;
  }
}

bool startsWith(const ucstring &text, const char *prefix) {
  return stringStartsWith(text, fileRefText(prefix), true);
}

// The trace scope of a parse, open only while debug mode is on.
class ParseTrace {
public:
  ParseTrace() {
    if (debugMode() != debugModeOff)
      scope_.emplace(__FILE__, __LINE__, "HLXFileRef::parsePath");
  }
  void line(const char *label, const ucstring &text) {
    if (scope_)
      scope_->output(__LINE__, fileRefText(label) + text);
  }

private:
  std::optional<FunctionDebug> scope_;
};

} // namespace

HLXFileRefLocations &hlxFileRefLocations() {
  static HLXFileRefLocations locations;
  return locations;
}

HLXFileRef::HLXFileRef() = default;

HLXFileRef::HLXFileRef(const ucstring &path) {
  parsePath(path);
}

HLXFileRef::~HLXFileRef() = default;

// While this is false, pathAsString and getLastItem give an empty text and removeLastItem does
// nothing, whatever the list holds.
void HLXFileRef::setDefined(bool defined) {
  defined_ = defined;
}
bool HLXFileRef::defined() const {
  return defined_;
}
ucstringlist &HLXFileRef::mutablePathList() {
  return pathList_;
}
const ucstringlist &HLXFileRef::pathList() const {
  return pathList_;
}
ucstring &HLXFileRef::mutableErrorString() {
  return errorString_;
}
const ucstring &HLXFileRef::errorString() const {
  return errorString_;
}
ucstring &HLXFileRef::mutableProtocol() {
  return protocol_;
}
const ucstring &HLXFileRef::protocol() const {
  return protocol_;
}

// The first delimiter found decides how the whole text is read. "C:\a\b" becomes "C/a/b", and
// "Disk:Folder:a" becomes "Disk/Folder/a". Without a delimiter just "%" is escaped.
void HLXFileRef::normalizePathDelimiters(ucstring *path) {
  if (path == nullptr)
    return;
  ucstring &text = *path;
  DelimiterKind kind = DelimiterKind::none;
  for (size_t position = 0; position < text.size(); ++position) {
    const unichar unit = text[position];
    if (unit == '\\') {
      kind = DelimiterKind::windows;
      break;
    }
    if (unit == ':') {
      const unichar next = position + 1 < text.size() ? text[position + 1] : 0;
      if (next == '\\') {
        text.erase(position, 1);
        kind = DelimiterKind::windows;
      } else if (next == '/') {
        text.erase(position, 1);
        kind = DelimiterKind::posix;
      } else {
        kind = DelimiterKind::colon;
      }
      break;
    }
    if (unit == '/') {
      kind = DelimiterKind::posix;
      // A colon two places after the first slash is read as a drive letter's: "/C:/dir" becomes
      // "/C/dir".
      if (position + 2 < text.size() && text[position + 2] == ':')
        text.erase(position + 2, 1);
      break;
    }
  }
  escapeText(path, kind);
}

void HLXFileRef::encodeSlashes(ucstring *name) {
  if (name == nullptr || name->empty())
    return;
  escapeText(name, DelimiterKind::name);
}

ucstring HLXFileRef::extractFileName(const ucstring &path) {
  if (path.empty())
    return ucstring();
  ucstring normalized = path;
  normalizePathDelimiters(&normalized);
  const size_t slash = normalized.rfind('/');
  return slash == ucstring::npos ? normalized : normalized.substr(slash + 1);
}

ucstring HLXFileRef::extractFileExtension(const ucstring &name) {
  const size_t dot = name.rfind('.');
  return dot == ucstring::npos ? ucstring() : name.substr(dot);
}

// Takes off a protocol prefix, brings the delimiters to "/", roots a relative path and then splits
// by how the text begins. The list it leaves starts with "~", "Network" or "Volumes", or is empty.
// The checks up to the volume list fail before the old items are cleared, so a failed parse may
// leave them behind, marked undefined.
bool HLXFileRef::parsePath(const ucstring &path) {
  ParseTrace trace;
  ucstring text = path;
  ucstring &error = mutableErrorString();
  error.clear();
  trace.line("Received: ", text);
  const ucstring noPath = fileRefText("No path or file name was specified.");
  if (text.empty()) {
    error = noPath;
    setDefined(false);
    return false;
  }
  // No file's name holds a NUL, and the system would read the path only up to it: another file.
  if (text.find(static_cast<unichar>(0)) != ucstring::npos) {
    error = fileRefText("A path cannot hold a NUL character.");
    setDefined(false);
    return false;
  }

  mutableProtocol().clear();
  static const char *const prefixes[] = {
      "file:",     "image:",   "movie:",    "filemac:", "imagemac:",
      "moviemac:", "filewin:", "imagewin:", "moviewin:"};
  // Each prefix ends in its colon, so "file:" does not match "filemac:" and the order of the table
  // does not matter.
  for (const char *prefix : prefixes) {
    if (!startsWith(text, prefix))
      continue;
    const ucstring prefixText = fileRefText(prefix);
    mutableProtocol() = text.substr(0, prefixText.size() - 1);
    text.erase(0, prefixText.size());
    // "filemac:/Disk:/a" leaves "/Disk:/a" here; the volume's colon has to go before normalizing,
    // which would take it for part of the name and write "Disk%2F".
    stringReplaceAllInPlace(&text, fileRefText(":/"), fileRefText("/"));
    break;
  }
  trace.line("Protocol: ", protocol());
  if (text.empty()) {
    error = noPath;
    setDefined(false);
    return false;
  }

  normalizePathDelimiters(&text);
  if (text.size() > 1 && text[0] == '~' && text[1] != '/')
    text.insert(text.begin(), '/');
  if (text[0] != '/' && text[0] != '~') {
    bool resolved = false;
    if (!protocol().empty()) {
      // A relative host path counts from the front database's folder, else from the folder
      // that holds the host application.
      HLXFileRefLocations &locations = hlxFileRefLocations();
      for (auto locate : {locations.frontDatabaseLocation, locations.tbAppLocation}) {
        HLXFileRef base;
        if (locate != nullptr && locate(&base)) {
          // The base's last item is left off. The stored style keeps the escapes, so the joined
          // text needs no further normalizing.
          ucstring folder = base.pathAsString(pathStyleStored, false);
          text = folder + fileRefText("/") + text;
          resolved = true;
          break;
        }
      }
    }
    if (!resolved)
      text.insert(text.begin(), '/');
  }
  if (startsWith(text, "/Network/")) {
    text.erase(0, 8);
    text.insert(text.begin(), '/');
  }
  trace.line("Normalized: ", text);

  ucstringlist volumes;
  if (volumeNames(&volumes) == 0) {
    error = fileRefText("Could not get Volume Names.");
    setDefined(false);
    return false;
  }

  ucstringlist &items = mutablePathList();
  items.clear();
  bool succeeded = true;
  if (text[0] == '~') {
    ucstring rest = text.substr(1);
    if (!rest.empty() && rest.front() == '/')
      rest.erase(0, 1);
    if (!rest.empty() && rest.back() == '/')
      rest.pop_back();
    if (!rest.empty()) {
      splitPath(&items, rest);
      cleanItems(&items, true);
    }
    items.insert(items.begin(), fileRefText("~"));
  } else if (text.size() >= 2 && text[0] == '/' && text[1] == '/') {
    ucstring rest = text.substr(2);
    if (!rest.empty() && rest.back() == '/')
      rest.pop_back();
    if (rest.empty()) {
      error = fileRefText(
          "UNC Path does not appear to be complete (missing server name and share name).");
      succeeded = false;
    } else {
      splitPath(&items, rest);
      cleanItems(&items, false);
      items.insert(items.begin(), fileRefText("Network"));
    }
  } else if (text[0] == '/') {
    ucstring rest = text.substr(1);
    if (!rest.empty() && rest.back() == '/')
      rest.pop_back();
    if (rest.empty()) {
      items = {fileRefText("Volumes"), stringName(volumes.front(), '=')};
    } else {
      splitPath(&items, rest);
      cleanItems(&items, false);
      // Taken off for the comparison and put back at the end, so "/Volumes/Disk/a" and "/Disk/a"
      // give the same items. If nothing remains, as for "/Volumes", the list stays empty and
      // renders as "/".
      if (!items.empty() && fileRefIsVolumesItem(items.front()))
        items.erase(items.begin());
      if (!items.empty()) {
        bool matched = false;
        for (const ucstring &entry : volumes) {
          const ucstring name = stringName(entry, '=');
          if (stringNormalizeUnicodeUpperCaseCompare(name, items.front())) {
            matched = true;
            break;
          }
          // A volume can be mounted under a folder that differs from its name. With "Backup"
          // mounted at "/Volumes/Backup 1", the item "Backup 1" is replaced by "Backup", the name
          // under which rendering looks the volume up. The boot volume's own entry has no mount
          // point and cannot match here.
          const ucstring mountPoint = stringValue(entry, '=');
          const size_t slash = mountPoint.rfind('/');
          const ucstring mountName =
              slash == ucstring::npos ? mountPoint : mountPoint.substr(slash + 1);
          if (!mountName.empty() &&
              stringNormalizeUnicodeUpperCaseCompare(mountName, items.front())) {
            items.front() = name;
            matched = true;
            break;
          }
        }
        // No volume of that name: the path is taken to lie on the boot volume, so "/Users/me"
        // becomes "Volumes", that volume's name, "Users", "me".
        if (!matched)
          items.insert(items.begin(), stringName(volumes.front(), '='));
        items.insert(items.begin(), fileRefText("Volumes"));
      }
    }
  } else {
    error = fileRefText("Path does not start with / or ~");
    succeeded = false;
  }

  setDefined(succeeded);
  if (debugMode() != debugModeOff)
    trace.line(succeeded ? "Path: " : "Error: ",
               succeeded ? pathAsString(pathStyleStored, true) : error);
  return succeeded;
}

// Parses the joined text anew, so ".." in the relative part can remove items, and a "/" at its
// start just adds an empty item that is dropped. The protocol is lost, as the stored form has
// none.
bool HLXFileRef::append(const ucstring &relativePath) {
  ucstring text = pathAsString(pathStyleStored, true);
  ucstring relative = relativePath;
  // Must come before the joining: alone, "b\c" becomes "b/c", but behind a path with "/" its "\"
  // would be escaped as part of a name.
  normalizePathDelimiters(&relative);
  addEndingPathDelimiter(&text, pathStyleStored);
  text += relative;
  return parsePath(text);
}

void HLXFileRef::addItem(const ucstring &name) {
  ucstring item = name;
  encodeSlashes(&item);
  mutablePathList().push_back(std::move(item));
  setDefined(true);
}

void HLXFileRef::removeLastItem() {
  ucstringlist &items = mutablePathList();
  if (!defined() || items.empty())
    return;
  // The smallest list that may still lose an item: "~" alone stays, and so do "Volumes" or
  // "Network" with one item after them.
  size_t minimum = 1;
  if (fileRefIsHomeItem(items.front()))
    minimum = 2;
  else if (fileRefIsVolumesItem(items.front()) || fileRefIsNetworkItem(items.front()))
    minimum = 3;
  if (items.size() >= minimum)
    items.pop_back();
}

// Gives an empty text where just a root is left, by the same limits as removeLastItem. For the
// POSIX style "a%2Fb" comes out as "a:b".
ucstring HLXFileRef::getLastItem(HLXFileRefPathStyle style) const {
  const ucstringlist &items = pathList();
  if (!defined() || items.empty())
    return ucstring();
  if (fileRefIsHomeItem(items.front()) && items.size() < 2)
    return ucstring();
  if ((fileRefIsVolumesItem(items.front()) || fileRefIsNetworkItem(items.front())) &&
      items.size() < 3)
    return ucstring();
  ucstring item = items.back();
  decodeSlashes(&item, style);
  return item;
}

// Puts a counter before the extension: with "a.txt" taken, digits 0 tries "a1.txt" and digits 2
// tries "a01.txt". A free name comes back as given, a numbered one in escaped form. Nothing is
// created, so the answer holds just for the moment.
ucstring HLXFileRef::findUniqueFileName(const ucstring &name, uint16_t digits) const {
  ucstring escaped = name;
  encodeSlashes(&escaped);
  HLXFileRef candidate;
  candidate.assign(*this);
  candidate.addItem(escaped);
  bool isDir = false;
  bool isFile = false;
  // isValid is also true for a missing item in an existing folder, so the two flags decide.
  if (!candidate.isValid(&isDir, &isFile) || (!isDir && !isFile))
    return name;
  const ucstring extension = extractFileExtension(escaped);
  const ucstring base = escaped.substr(0, escaped.size() - extension.size());
  for (uint64_t counter = 1;; ++counter) {
    std::string number = std::to_string(counter);
    if (digits > 0) {
      // With digits 2 the search ends after 99 and answers an empty text.
      if (number.size() > digits)
        return ucstring();
      number.insert(0, digits - number.size(), '0');
    }
    const ucstring candidateName = base + ucstringFromString(number) + extension;
    candidate.removeLastItem();
    candidate.addItem(candidateName);
    isDir = isFile = false;
    candidate.isValid(&isDir, &isFile);
    if (!isDir && !isFile)
      return candidateName;
  }
}

// Copies the items alone; the protocol and error come out empty, and the target is defined
// whatever the source was. The source must be another object, because the list is cleared before
// it is read.
void HLXFileRef::assign(const HLXFileRef &other) {
  setDefined(false);
  mutablePathList().clear();
  mutableErrorString().clear();
  mutableProtocol().clear();
  setDefined(true);
  mutablePathList() = other.pathList();
}
