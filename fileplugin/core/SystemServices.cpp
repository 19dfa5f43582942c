// Alerts, Core Foundation strings, localized strings and the system version for the plug-in and
// its companion bundle.
#include "fileplugin/core/SystemServices.h"

#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/StandardConversions.h"

#include <AppKit/AppKit.h>
#include <CoreServices/OSServices.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace varnel {

namespace {

// Carries text between host texts, Core Foundation strings and plain buffers, and builds alerts,
// localized lookups, switch readers and a system version test on that. Text crosses as UTF-16
// units in both directions. The host text alert converts its three texts and passes them to
// showAlertWithButtons, and getLocalizedText wraps copyLocalizedString with a buffer of its own.
// Strings created for use inside a function are adopted by an NSRef, which releases them on every
// return path; textToCFString instead hands its new string to the caller. The functions share no
// state.
NSRef<CFStringRef> stringOfText(const tbx::Text &text) {
  CFStringRef string = nullptr;
  textToCFString(text, &string);
  return NSRef<CFStringRef>::adopt(string);
}

// The string must not be null, because its length is asked for without a check; both callers test
// for null first.
std::vector<uint16_t> unitsOf(CFStringRef string) {
  const CFIndex length = CFStringGetLength(string);
  std::vector<uint16_t> units(static_cast<std::size_t>(length));
  if (length > 0)
    CFStringGetCharacters(string, CFRangeMake(0, length), units.data());
  return units;
}

} // namespace

void playAlertSound() {
  NSBeep();
}

int32_t showAlertWithButtons(CFStringRef message, CFStringRef firstButton,
                             CFStringRef secondButton) {
  // AppKit expects alerts on the main thread and nothing here switches threads, so the caller has
  // to be on it already.
  NSRef<NSAlert *> alert = NSObject::make<NSAlert>();
  alert->setAlertStyle(NSAlertStyleCritical);
  alert->setMessageText(message);
  // The order of these two calls decides the answer: AppKit numbers the buttons as they are added,
  // so the first one added gives 1 and the second gives 2.
  alert->addButtonWithTitle(firstButton);
  alert->addButtonWithTitle(secondButton);
  const NSModalResponse response = alert->runModal();
  if (response == NSAlertFirstButtonReturn)
    return 1;
  if (response == NSAlertSecondButtonReturn)
    return 2;
  // Reached when the modal session ends without either button, for example when it is stopped or
  // aborted from elsewhere.
  return 0;
}

int32_t showTwoButtonAlert(const tbx::Text &message, const tbx::Text &firstButton,
                           const tbx::Text &secondButton) {
  // These references keep the three strings alive until the modal alert has returned.
  const NSRef<CFStringRef> messageString = stringOfText(message);
  const NSRef<CFStringRef> firstTitle = stringOfText(firstButton);
  const NSRef<CFStringRef> secondTitle = stringOfText(secondButton);
  return showAlertWithButtons(messageString.get(), firstTitle.get(), secondTitle.get());
}

// The caller owns the new string and must release it, as stringOfText does by adopting it. The out
// pointer is cleared first, so it is null whenever an error is returned.
int32_t textToCFString(const tbx::Text &text, CFStringRef *string) {
  *string = nullptr;
  const uint32_t size = text.GetSize();
  std::vector<uint16_t> units(size);
  if (size > 0)
    text.GetUnicode(units.data(), 0, size);
  *string =
      CFStringCreateWithCharacters(kCFAllocatorDefault, units.data(), static_cast<CFIndex>(size));
  return *string == nullptr ? kOutOfMemoryError : 0;
}

int32_t cfStringToText(CFStringRef string, tbx::Text &text) {
  if (string == nullptr)
    return kMissingCFStringError;
  const std::vector<uint16_t> units = unitsOf(string);
  // An empty vector may have a null data pointer, so an empty string clears the text instead of
  // passing that pointer on.
  if (units.empty())
    text.DeleteText(0, tbx::Text::npos);
  else
    text.AssignUnicodeWithLength(units.data(), static_cast<uint32_t>(units.size()));
  return 0;
}

int32_t cfStringToUniChars(CFStringRef string, uint16_t *buffer, uint32_t count) {
  buffer[0] = 0;
  if (string == nullptr)
    return 0;
  const CFIndex length = CFStringGetLength(string);
  // The count leaves out the ending zero: with a count of 4 and a string of 6 units, four units
  // are copied and the zero goes into buffer[4], the fifth place.
  const CFIndex copied = length < static_cast<CFIndex>(count) ? length : count;
  if (copied > 0)
    CFStringGetCharacters(string, CFRangeMake(0, copied), buffer);
  buffer[copied] = 0;
  return 0;
}

char *cfStringToNewUtf8(CFStringRef string) {
  if (string == nullptr)
    return nullptr;
  const CFIndex length = CFStringGetLength(string);
  // Handled apart because no bytes written is taken as a failure further down; an empty string
  // must give an empty copy, not null.
  if (length == 0)
    return new char[1]();
  // This is the largest size that many UTF-16 units can need in UTF-8, so the conversion does not
  // stop for lack of room. The extra byte is for the ending zero.
  const CFIndex capacity = CFStringGetMaximumSizeForEncoding(length, kCFStringEncodingUTF8);
  std::unique_ptr<char[]> bytes(new char[static_cast<std::size_t>(capacity) + 1]());
  CFIndex used = 0;
  CFStringGetBytes(string, CFRangeMake(0, length), kCFStringEncodingUTF8, 0xFF, false,
                   reinterpret_cast<UInt8 *>(bytes.get()), capacity, &used);
  if (used == 0)
    return nullptr;
  bytes[used] = '\0';
  // Ownership passes to the caller here; on the failure return above, the unique_ptr frees the
  // bytes itself.
  return bytes.release();
}

uint32_t copyLocalizedString(CFBundleRef bundle, const char *tableName, const char *keyFormat,
                             int32_t number, uint16_t *buffer, uint32_t bufferSize) {
  // A return of 0 leaves the buffer as it was, here and in the later checks, so callers must go by
  // the returned length and not by the buffer's content.
  if (buffer == nullptr || bufferSize <= 1)
    return 0;
  const auto format = NSRef<CFStringRef>::adopt(
      CFStringCreateWithCString(kCFAllocatorDefault, keyFormat, kCFStringEncodingMacRoman));
  const auto table = NSRef<CFStringRef>::adopt(
      CFStringCreateWithCString(kCFAllocatorDefault, tableName, kCFStringEncodingMacRoman));
  if (!format || !table)
    return 0;
  // The format is given exactly one int, so it may hold one integer placeholder at most: "Error
  // %d" with 5 looks up the key "Error 5".
  const auto key = NSRef<CFStringRef>::adopt(CFStringCreateWithFormat(
      kCFAllocatorDefault, nullptr, format.get(), static_cast<int>(number)));
  if (!key)
    return 0;
  // The key is also passed as the default value, which is what makes a missing entry recognisable.
  // An entry whose string equals its own key therefore counts as missing too.
  const auto answer = NSRef<CFStringRef>::adopt(
      CFBundleCopyLocalizedString(bundle, key.get(), key.get(), table.get()));
  // A table that lacks the key answers with the key itself.
  if (!answer || answer.get() == key.get() || CFEqual(answer.get(), key.get()))
    return 0;
  const CFIndex length = CFStringGetLength(answer.get());
  // A string that is too long is refused whole, not cut. With the 1024 units that getLocalizedText
  // provides, the longest one accepted has 1022.
  if (length >= static_cast<CFIndex>(bufferSize) - 1)
    return 0;
  if (length > 0)
    CFStringGetCharacters(answer.get(), CFRangeMake(0, length), buffer);
  buffer[length] = 0;
  return static_cast<uint32_t>(length);
}

void getLocalizedText(CFBundleRef bundle, const char *tableName, const char *keyFormat,
                      int32_t number, tbx::Text &text, bool cutAtParenthesis) {
  constexpr uint32_t kBufferUnits = 1024;
  std::vector<uint16_t> buffer(kBufferUnits, 0);
  // Number 131 is looked up as number 1, so both give the same string.
  const uint32_t length = copyLocalizedString(
      bundle, tableName, keyFormat, number == 131 ? 1 : number, buffer.data(), kBufferUnits);
  uint32_t kept = length;
  if (cutAtParenthesis) {
    // Only what stands before the first "(" is kept, including a blank in front of it: "Open
    // (all)" becomes "Open " with 5 units. A string that starts with "(" ends up empty.
    for (uint32_t index = 0; index < length; ++index) {
      if (buffer[index] == u'(') {
        kept = index;
        break;
      }
    }
  }
  if (kept == 0)
    text.DeleteText(0, tbx::Text::npos);
  else
    text.AssignUnicodeWithLength(buffer.data(), kept);
}

bool utf8ContainsIgnoringCase(const char *switches, CFStringRef name) {
  if (switches == nullptr || name == nullptr)
    return false;
  const auto text = NSRef<CFStringRef>::adopt(CFStringCreateWithBytes(
      kCFAllocatorDefault, reinterpret_cast<const UInt8 *>(switches),
      static_cast<CFIndex>(std::strlen(switches)), kCFStringEncodingUTF8, false));
  // Bytes that are not UTF-8 give no string here. An empty name counts as absent, unlike in
  // hasSwitch, where an empty word is always present.
  if (!text || CFStringGetLength(name) == 0)
    return false;
  return CFStringFind(text.get(), name, kCFCompareCaseInsensitive).location != kCFNotFound;
}

bool readSwitchDouble(const char *switches, const char *name, double *value) {
  *value = 0;
  if (switches == nullptr || name == nullptr)
    return false;
  const auto text = NSRef<CFStringRef>::adopt(CFStringCreateWithBytes(
      kCFAllocatorDefault, reinterpret_cast<const UInt8 *>(switches),
      static_cast<CFIndex>(std::strlen(switches)), kCFStringEncodingUTF8, false));
  const auto word = NSRef<CFStringRef>::adopt(CFStringCreateWithBytes(
      kCFAllocatorDefault, reinterpret_cast<const UInt8 *>(name),
      static_cast<CFIndex>(std::strlen(name)), kCFStringEncodingUTF8, false));
  if (!text || !word || CFStringGetLength(word.get()) == 0)
    return false;
  const CFRange found = CFStringFind(text.get(), word.get(), kCFCompareCaseInsensitive);
  if (found.location == kCFNotFound)
    return false;
  const std::vector<uint16_t> units = unitsOf(text.get());
  const std::size_t restStart = static_cast<std::size_t>(found.location + found.length);
  if (restStart >= units.size())
    return false;
  auto isDigit = [](uint16_t unit) { return unit >= u'0' && unit <= u'9'; };
  // The value ends where the next switch begins: a "-" that no digit follows.
  std::size_t regionEnd = units.size();
  // A "-" with a digit after it may be the value's sign and does not end the region. In "=-3
  // -End=9" the region runs up to the "-" before "End", so the 9 is out of reach.
  for (std::size_t index = restStart; index < units.size(); ++index) {
    if (units[index] == u'-' && !(index + 1 < units.size() && isDigit(units[index + 1]))) {
      regionEnd = index;
      break;
    }
  }
  std::size_t start = restStart;
  // The skip also stops at a point, so ".5" gives 0.5 here, while getSwitchFloat reads it as 5.
  while (start < regionEnd && !isDigit(units[start]) && units[start] != u'-' &&
         units[start] != u'.')
    ++start;
  if (start == regionEnd)
    return false;
  std::string number;
  std::size_t index = start;
  if (units[index] == u'-')
    number += static_cast<char>(units[index++]);
  // Only ASCII digits and points get this far, so narrowing the units to char loses nothing. The
  // run ends at the first other unit: "2.5s" gives "2.5".
  while (index < regionEnd && (isDigit(units[index]) || units[index] == u'.'))
    number += static_cast<char>(units[index++]);
  *value = decimalToDouble(number.c_str());
  return true;
}

int32_t callGestalt(uint32_t selector, int32_t *response) {
  return Gestalt(selector, response);
}

bool versionAtLeast(int32_t systemMajor, int32_t systemMinor, int32_t major, int32_t minor) {
  // The minor version counts only when the major versions are equal: 13.0 is at least 12.5, but
  // 12.4 is not.
  return systemMajor > major || (systemMajor == major && systemMinor >= minor);
}

bool isSystemVersionAtLeast(int32_t major, int32_t minor) {
  // Both parts start at 0, so one that the system call leaves unset counts as version 0.
  int32_t systemMajor = 0;
  int32_t systemMinor = 0;
  callGestalt(gestaltSystemVersionMajor, &systemMajor);
  callGestalt(gestaltSystemVersionMinor, &systemMinor);
  return versionAtLeast(systemMajor, systemMinor, major, minor);
}

} // namespace varnel
