// Reading XML property lists (Info.plist) into Core Foundation objects.
#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFData.h>
#include <CoreFoundation/CFDate.h>
#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFError.h>
#include <CoreFoundation/CFNumber.h>
#include <CoreFoundation/CFPropertyList.h>
#include <CoreFoundation/CFString.h>

#include "CFInternal.h"
#include "CFTimeZoneInternal.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// Arrays and dictionaries nest at most this deep; a deeper (damaged or hostile) list is refused
// before the recursion can exhaust the stack.
constexpr int kMaximumContainerNesting = 512;

// A recursive-descent reader of the XML form; it accepts the plist elements and skips the
// declaration, the document type and comments.
class PlistReader {
public:
  // The reader keeps a view and not a copy, so the bytes must outlive it.
  PlistReader(std::string_view text, CFPropertyListMutabilityOptions options)
      : text_(text), options_(options) {}

  // Returns a reference the caller owns, or null with `failure` saying why.
  CFPropertyListRef read(std::string &failure) {
    skipMisc();
    std::string name;
    bool selfClosing = false;
    if (!openTag(name, selfClosing)) {
      failure = "no root element";
      return nullptr;
    }
    CFPropertyListRef value = nullptr;
    // The <plist> wrapper is optional: a bare <dict> or <string> at the root is read as the value
    // itself.
    if (name == "plist") {
      skipMisc();
      if (selfClosing) {
        failure = "empty property list";
        return nullptr;
      }
      value = readValue(failure);
      if (!value)
        return nullptr;
      skipMisc();
      if (!closeTag("plist")) {
        // The value is complete and owned by now, so it has to be released before the refusal.
        CFRelease(value);
        failure = "missing </plist>";
        return nullptr;
      }
    } else {
      value = readElement(name, selfClosing, failure);
    }
    return value;
  }

private:
  void skipSpace() {
    while (position_ < text_.size() && std::strchr(" \t\r\n", text_[position_]))
      ++position_;
  }
  // Skips white space, the XML declaration, the document type and comments.
  void skipMisc() {
    while (true) {
      skipSpace();
      if (text_.compare(position_, 2, "<?") == 0) {
        // A declaration without its end moves the position to the end of the text, where the next
        // openTag fails instead of this loop running on.
        size_t end = text_.find("?>", position_);
        position_ = end == std::string_view::npos ? text_.size() : end + 2;
      } else if (text_.compare(position_, 4, "<!--") == 0) {
        // Comments are tested before the general "<!" case, which would also match them and stop
        // at the first '>' inside the comment.
        size_t end = text_.find("-->", position_);
        position_ = end == std::string_view::npos ? text_.size() : end + 3;
      } else if (text_.compare(position_, 2, "<!") == 0) {
        size_t end = text_.find('>', position_);
        position_ = end == std::string_view::npos ? text_.size() : end + 1;
      } else {
        return;
      }
    }
  }
  // Reads a start tag and drops its attributes: <plist version="1.0"> gives "plist", and <true/>
  // gives "true" with selfClosing set. At a closing tag or the end of the text it returns false
  // and leaves the position alone.
  bool openTag(std::string &name, bool &selfClosing) {
    if (position_ >= text_.size() || text_[position_] != '<' ||
        text_.compare(position_, 2, "</") == 0)
      return false;
    size_t end = text_.find('>', position_);
    if (end == std::string_view::npos)
      return false;
    std::string_view tag = text_.substr(position_ + 1, end - position_ - 1);
    selfClosing = !tag.empty() && tag.back() == '/';
    if (selfClosing)
      tag.remove_suffix(1);
    // Without white space this is npos, and substr then takes the whole tag.
    size_t nameEnd = tag.find_first_of(" \t\r\n");
    name = std::string(tag.substr(0, nameEnd));
    position_ = end + 1;
    return true;
  }
  // Doubles as a probe: when the tag is not there, only white space has been consumed, so
  // readDictionary and readArray call it before each entry to see whether the container ends.
  bool closeTag(std::string_view name) {
    skipSpace();
    // The order matters: position_ + 2 is known to lie within the text only once "</" has matched,
    // and compare throws for a start past the end.
    if (text_.compare(position_, 2, "</") != 0 ||
        text_.compare(position_ + 2, name.size(), name) != 0)
      return false;
    size_t end = text_.find('>', position_);
    if (end == std::string_view::npos)
      return false;
    position_ = end + 1;
    return true;
  }
  // The character data up to the next tag, entities decoded.
  bool readText(std::string &out, std::string &failure) {
    size_t end = text_.find('<', position_);
    if (end == std::string_view::npos) {
      failure = "unterminated element";
      return false;
    }
    std::string_view raw = text_.substr(position_, end - position_);
    // The position stays on the '<', where closeTag expects to find it.
    position_ = end;
    if (raw.find('&') == std::string_view::npos) {
      out.assign(raw);
      return true;
    }
    out.clear();
    for (size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] != '&') {
        out.push_back(raw[i]);
        continue;
      }
      size_t semicolon = raw.find(';', i);
      if (semicolon == std::string_view::npos) {
        failure = "malformed entity";
        return false;
      }
      std::string_view entity = raw.substr(i + 1, semicolon - i - 1);
      if (entity == "lt")
        out.push_back('<');
      else if (entity == "gt")
        out.push_back('>');
      else if (entity == "amp")
        out.push_back('&');
      else if (entity == "quot")
        out.push_back('"');
      else if (entity == "apos")
        out.push_back('\'');
      else if (!entity.empty() && entity[0] == '#') {
        // Both "&#x41;" and "&#65;" give 65, the letter A; the prefix is cut off first and chooses
        // the base.
        unsigned long codePoint =
            entity.size() > 1 && (entity[1] == 'x' || entity[1] == 'X')
                ? std::strtoul(std::string(entity.substr(2)).c_str(), nullptr, 16)
                : std::strtoul(std::string(entity.substr(1)).c_str(), nullptr, 10);
        std::u16string units;
        if (codePoint < 0x10000) {
          units.push_back(static_cast<char16_t>(codePoint));
        } else {
          // Characters above U+FFFF need a surrogate pair in UTF-16. For U+1F600 the remainder is
          // 0xF600, whose upper bits give 0xD83D and lower ten bits 0xDE00.
          codePoint -= 0x10000;
          units.push_back(static_cast<char16_t>(0xD800 + (codePoint >> 10)));
          units.push_back(static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF)));
        }
        out += cfinternal::utf8FromUnits(units);
      } else {
        failure = "unknown entity &" + std::string(entity) + ";";
        return false;
      }
      // The loop's own increment then steps past the semicolon: in "a&lt;b" i becomes 4 and the
      // next character read is the b at 5.
      i = semicolon;
    }
    return true;
  }

  CFPropertyListRef readValue(std::string &failure) {
    std::string name;
    bool selfClosing = false;
    skipMisc();
    if (!openTag(name, selfClosing)) {
      failure = "expected a value";
      return nullptr;
    }
    return readElement(name, selfClosing, failure);
  }

  // Expects the start tag to be consumed already and reads the rest of the element, its closing
  // tag included. Containers come back here through readValue, which is the recursion that
  // nesting_ bounds.
  CFPropertyListRef readElement(const std::string &name, bool selfClosing, std::string &failure) {
    if (name == "true" || name == "false") {
      if (!selfClosing && !closeTag(name)) {
        failure = "malformed <" + name + ">";
        return nullptr;
      }
      // Callers release what they get, so the shared constant is retained to make it count like a
      // newly created object.
      return CFRetain(name == "true" ? kCFBooleanTrue : kCFBooleanFalse);
    }
    if (name == "dict" || name == "array") {
      // Tested before the increment, so 512 levels are read and the 513th is refused.
      if (nesting_ >= kMaximumContainerNesting) {
        failure =
            "containers nested more than " + std::to_string(kMaximumContainerNesting) + " deep";
        return nullptr;
      }
      ++nesting_;
      CFPropertyListRef container =
          name == "dict" ? readDictionary(selfClosing, failure) : readArray(selfClosing, failure);
      // Runs after a failure as well as a success, so that nesting_ counts only the containers
      // still open and not their finished siblings.
      --nesting_;
      return container;
    }
    std::string content;
    if (!selfClosing && (!readText(content, failure) || !closeTag(name))) {
      // readText explains its own failures but closeTag does not, so an empty message here means
      // the closing tag was wrong. This works only if `failure` is empty when reading starts.
      if (failure.empty())
        failure = "malformed <" + name + ">";
      return nullptr;
    }
    if (name == "string" || name == "key") {
      CFStringRef string = cfinternal::createStringFromUTF8(content);
      if (options_ & kCFPropertyListMutableContainersAndLeaves) {
        CFMutableStringRef copy = CFStringCreateMutableCopy(nullptr, 0, string);
        // The mutable copy is a separate object, so the string it was made from is no longer
        // needed.
        CFRelease(string);
        return copy;
      }
      return string;
    }
    if (name == "integer") {
      // Base 0 lets the prefix choose, so 0x1F reads as 31. A number too large for long long is
      // pinned to its limit by strtoll.
      long long value = std::strtoll(content.c_str(), nullptr, 0);
      return CFNumberCreate(nullptr, kCFNumberLongLongType, &value);
    }
    if (name == "real") {
      double value = std::strtod(content.c_str(), nullptr);
      return CFNumberCreate(nullptr, kCFNumberDoubleType, &value);
    }
    if (name == "date") {
      int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
      // Three fields are enough: a date without a time keeps the zeros set above and means
      // midnight.
      if (std::sscanf(content.c_str(), "%d-%d-%dT%d:%d:%dZ", &year, &month, &day, &hour, &minute,
                      &second) < 3) {
        failure = "malformed <date>";
        return nullptr;
      }
      // CFDate counts seconds from the start of 2001 in GMT, so the day count is moved to that
      // origin first; 2001-01-02T00:00:01Z is 86400 + 1 = 86401.
      double seconds = (cfinternal::daysFromCivil(year, static_cast<unsigned>(month),
                                                  static_cast<unsigned>(day)) -
                        11323) *
                           86400.0 +
                       hour * 3600.0 + minute * 60.0 + second;
      return CFDateCreate(nullptr, seconds);
    }
    if (name == "data")
      return readData(content, failure);
    failure = "unknown element <" + name + ">";
    return nullptr;
  }

  // Decodes base64 by collecting six bits per character and emitting a byte whenever eight are
  // there. Padding and white space are passed over, so the text may be wrapped and indented.
  CFPropertyListRef readData(const std::string &base64, std::string &failure) {
    std::string bytes;
    unsigned value = 0;
    int bits = 0;
    for (char c : base64) {
      int digit;
      if (c >= 'A' && c <= 'Z')
        digit = c - 'A';
      else if (c >= 'a' && c <= 'z')
        digit = c - 'a' + 26;
      else if (c >= '0' && c <= '9')
        digit = c - '0' + 52;
      else if (c == '+')
        digit = 62;
      else if (c == '/')
        digit = 63;
      else if (c == '=' || std::strchr(" \t\r\n", c))
        continue;
      else {
        failure = "malformed <data>";
        return nullptr;
      }
      // Older bits are never cleared; they shift out at the top of the unsigned value, and the
      // mask below keeps them out of the byte.
      value = (value << 6) | static_cast<unsigned>(digit);
      bits += 6;
      // For "TQ==" the two digits 19 and 16 make twelve bits: the upper eight are 77, the letter
      // M, and the four left over are dropped.
      if (bits >= 8) {
        bits -= 8;
        bytes.push_back(static_cast<char>((value >> bits) & 0xFF));
      }
    }
    return CFDataCreate(nullptr, reinterpret_cast<const UInt8 *>(bytes.data()),
                        static_cast<CFIndex>(bytes.size()));
  }

  CFPropertyListRef readDictionary(bool selfClosing, std::string &failure) {
    CFMutableDictionaryRef dictionary = CFDictionaryCreateMutable(
        nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    if (selfClosing)
      return finish(dictionary);
    while (true) {
      skipMisc();
      if (closeTag("dict"))
        return finish(dictionary);
      std::string name;
      bool keySelfClosing = false;
      // Also ends the loop on a truncated list, since openTag fails at the end of the text.
      if (!openTag(name, keySelfClosing) || name != "key") {
        failure = "expected <key> in <dict>";
        CFRelease(dictionary);
        return nullptr;
      }
      std::string key;
      if (!keySelfClosing && (!readText(key, failure) || !closeTag("key"))) {
        if (failure.empty())
          failure = "malformed <key>";
        CFRelease(dictionary);
        return nullptr;
      }
      CFPropertyListRef value = readValue(failure);
      if (!value) {
        // readValue has already set the message, so only the unfinished container is left to
        // release; the values it holds go with it.
        CFRelease(dictionary);
        return nullptr;
      }
      CFStringRef keyString = cfinternal::createStringFromUTF8(key);
      // Set rather than add, so a key that appears twice keeps its last value. The dictionary's
      // call-backs retain both objects, which is why the reader's own references are released
      // next.
      CFDictionarySetValue(dictionary, keyString, value);
      CFRelease(keyString);
      CFRelease(value);
    }
  }

  CFPropertyListRef readArray(bool selfClosing, std::string &failure) {
    CFMutableArrayRef array = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    if (selfClosing)
      return finish(array);
    while (true) {
      skipMisc();
      if (closeTag("array"))
        return finish(array);
      // At the end of the text this fails with "expected a value", so an array without its closing
      // tag cannot loop forever.
      CFPropertyListRef value = readValue(failure);
      if (!value) {
        CFRelease(array);
        return nullptr;
      }
      CFArrayAppendValue(array, value);
      CFRelease(value);
    }
  }

  // The reader alone holds a container it made, so an immutable one is made so in place.
  CFPropertyListRef finish(CFMutableDictionaryRef dictionary) {
    // Either mutable option leaves the container as it was built; only the immutable one freezes
    // it.
    if (options_ != kCFPropertyListImmutable)
      return dictionary;
    return cfinternal::freezeDictionary(dictionary);
  }
  CFPropertyListRef finish(CFMutableArrayRef array) {
    if (options_ != kCFPropertyListImmutable)
      return array;
    return cfinternal::freezeArray(array);
  }

  std::string_view text_;
  // Never passes text_.size(): the compare calls throw beyond it, though starting exactly at the
  // end is allowed.
  size_t position_ = 0;
  int nesting_ = 0;
  CFPropertyListMutabilityOptions options_;
};

} // namespace

// The caller owns the value returned and, on failure, the error. `format` is written only on
// success.
CFPropertyListRef CFPropertyListCreateWithData(CFAllocatorRef, CFDataRef data,
                                               CFOptionFlags options, CFPropertyListFormat *format,
                                               CFErrorRef *error) {
  // Cleared at once, so that after a success the caller does not find an old pointer there.
  if (error)
    *error = nullptr;
  std::string failure = "no data";
  CFPropertyListRef value = nullptr;
  if (data) {
    std::string_view text(reinterpret_cast<const char *>(CFDataGetBytePtr(data)),
                          static_cast<size_t>(CFDataGetLength(data)));
    // The byte order mark goes first, as both the signature test below and the reader expect the
    // content to start at the first byte.
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
      text.remove_prefix(3);
    // "no data" was meant for a null `data` only; the reader tests for an empty message and must
    // start with one.
    failure.clear();
    // Caught here to give a reason of its own, where the reader would only report that it found no
    // root element.
    if (text.substr(0, 6) == "bplist")
      failure = "binary property lists are not read";
    else
      value = PlistReader(text, options).read(failure);
  }
  if (value) {
    if (format)
      *format = kCFPropertyListXMLFormat_v1_0;
    return value;
  }
  if (error) {
    CFStringRef description = cfinternal::createStringFromUTF8(
        "The data couldn’t be read because it isn’t in the correct format. (" + failure + ")");
    const void *keys[] = {kCFErrorLocalizedDescriptionKey};
    const void *values[] = {description};
    CFDictionaryRef userInfo = CFDictionaryCreate(
        nullptr, keys, values, 1, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    *error = CFErrorCreate(nullptr, kCFErrorDomainCocoa, 3840, userInfo);
    // The dictionary and the error hold references of their own, so both local ones are given up.
    CFRelease(userInfo);
    CFRelease(description);
  }
  return nullptr;
}
