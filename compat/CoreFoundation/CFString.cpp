// CFString: UTF-16 strings, their conversions, comparison and normalization (ICU).
#include <CoreFoundation/CFData.h>
#include <CoreFoundation/CFString.h>

#include "CFInternal.h"
#include "CFStringEncodingConverter.h"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

// Builds, reads, compares, searches and edits string objects whose text is one run of UTF-16
// units. Lengths, ranges and positions count those units, so a character beyond U+FFFF takes two.
// Bytes come in through cfinternal::decodeBytes or unitsFromUTF8 and go out through encodeUnits or
// utf8FromUnits; folding and normalization go through ICU. An object is made either immutable or
// mutable: the editing functions here pass through mutableObject and leave immutable strings
// alone, while the functions that give callers a pointer into an object refuse mutable ones.
struct __CFString final : CFRuntimeBase {
  explicit __CFString(std::u16string text, bool isMutable)
      : units(std::move(text)), isMutable(isMutable) {}
  CFTypeID typeID() const override { return kCFRuntimeTypeIDString; }
  // The cast is unchecked, so other must already be known to be a string. Mutability plays no
  // part, and hash agrees because it too uses the units alone. The comparison is literal: é as
  // U+00E9 differs from e followed by U+0301.
  bool isEqual(const CFRuntimeBase &other) const override {
    return units == static_cast<const __CFString &>(other).units;
  }
  CFHashCode hash() const override { return std::hash<std::u16string>()(units); }
  std::string description() const override { return cfinternal::utf8FromUnits(units); }

  std::u16string units;
  bool isMutable;
  // The UTF-8 text handed out by CFStringGetCStringPtr, made on first request.
  mutable std::once_flag utf8Once;
  // Filled once under utf8Once and only for immutable strings, so the text cannot go stale and the
  // pointer stays good for the life of the object.
  mutable std::string utf8;
};

namespace cfinternal {

CFStringRef createStringFromUnits(std::u16string units) {
  return new __CFString(std::move(units), false);
}

// Invalid sequences become U+FFFD instead of failing; CFStringCreateWithBytes is the strict way
// in.
CFStringRef createStringFromUTF8(std::string_view utf8) {
  std::u16string units;
  unitsFromUTF8(utf8, units, true);
  return createStringFromUnits(std::move(units));
}

// The reference points into the object itself, so it ends with the string and follows later edits.
// The static empty text gives a null string something lasting to refer to.
const std::u16string &unitsOf(CFStringRef string) {
  static const std::u16string empty;
  return string ? string->units : empty;
}

std::string utf8Of(CFStringRef string) {
  return string ? utf8FromUnits(string->units) : "";
}

} // namespace cfinternal

using cfinternal::unitsOf;

namespace {

// Cuts out a range as a view, valid only while the string is alive and unedited. A range that does
// not lie wholly inside gives an empty view, not a shortened one: on 5 units, {3, 2} gives the
// last two and {3, 3} gives nothing.
std::u16string_view unitsIn(CFStringRef string, CFRange range) {
  const std::u16string &units = unitsOf(string);
  if (range.location < 0 || range.length < 0 ||
      static_cast<size_t>(range.location + range.length) > units.size())
    return {};
  return std::u16string_view(units).substr(static_cast<size_t>(range.location),
                                           static_cast<size_t>(range.length));
}

CFRange wholeRange(CFStringRef string) {
  return CFRangeMake(0, static_cast<CFIndex>(unitsOf(string).size()));
}

// Full folding can change the length, as ß becomes ss, so positions in the result need not match
// positions in the input.
std::u16string foldCase(std::u16string_view text) {
  // This constructor borrows the caller's units, with false meaning they are not zero-terminated;
  // ICU makes its own copy before folding writes to them.
  icu::UnicodeString folded(false, text.data(), static_cast<int32_t>(text.size()));
  folded.foldCase();
  return std::u16string(reinterpret_cast<const char16_t *>(folded.getBuffer()),
                        static_cast<size_t>(folded.length()));
}

bool isDigit(char16_t unit) {
  return unit >= u'0' && unit <= u'9';
}

// Compares two texts, runs of digits by their value when asked.
CFComparisonResult compareUnits(std::u16string_view a, std::u16string_view b, bool numerically) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    // A run starts only where both sides stand on an ASCII digit. In file10 and file9 the runs are
    // 10 and 9, so file10 is greater; without the flag, 1 against 9 would make it less.
    if (numerically && isDigit(a[i]) && isDigit(b[j])) {
      size_t startA = i, startB = j;
      // Leading zeros carry no value: 007 and 7 both leave the run 7. Zeros alone leave an empty
      // run, which is less than any other number.
      while (startA < a.size() && a[startA] == u'0')
        ++startA;
      while (startB < b.size() && b[startB] == u'0')
        ++startB;
      size_t endA = startA, endB = startB;
      while (endA < a.size() && isDigit(a[endA]))
        ++endA;
      while (endB < b.size() && isDigit(b[endB]))
        ++endB;
      if (endA - startA != endB - startB)
        return endA - startA < endB - startB ? kCFCompareLessThan : kCFCompareGreaterThan;
      // The runs now have the same length, so text order is number order. The digits are never
      // turned into an integer, so a long run cannot overflow.
      int order = a.substr(startA, endA - startA).compare(b.substr(startB, endB - startB));
      if (order != 0)
        return order < 0 ? kCFCompareLessThan : kCFCompareGreaterThan;
      i = endA;
      j = endB;
      continue;
    }
    // The order is by unit, not by code point: U+10000 begins with the unit 0xD800 and so sorts
    // before U+E000.
    if (a[i] != b[j])
      return a[i] < b[j] ? kCFCompareLessThan : kCFCompareGreaterThan;
    ++i;
    ++j;
  }
  if (i < a.size())
    return kCFCompareGreaterThan;
  if (j < b.size())
    return kCFCompareLessThan;
  return kCFCompareEqualTo;
}

// The gate for the editing functions below: a null or immutable string gives null, and the caller
// then changes nothing. This keeps shared copies and constant strings from being altered.
__CFString *mutableObject(CFMutableStringRef string) {
  return string && string->isMutable ? string : nullptr;
}

} // namespace

CFTypeID CFStringGetTypeID() {
  return kCFRuntimeTypeIDString;
}

// The mutex covers both the search and the insertion; otherwise two threads could each make an
// object for the same text. A hit returns the stored pointer without adding a reference.
CFStringRef __CFStringMakeConstantString(const char *utf8) {
  static std::mutex mutex;
  // Never destroyed: constant strings outlive every static destructor that may still use them.
  static auto &constants = *new std::map<std::string, CFStringRef, std::less<>>;
  std::lock_guard lock(mutex);
  auto found = constants.find(std::string_view(utf8));
  if (found != constants.end())
    return found->second;
  CFStringRef string = cfinternal::createStringFromUTF8(utf8);
  // Done before the string enters the map, so that a caller's release cannot destroy an object the
  // map will hand out again.
  CFRuntimeObject(string)->makeImmortal();
  constants.emplace(utf8, string);
  return string;
}

CFStringRef CFStringCreateWithCharacters(CFAllocatorRef, const UniChar *characters, CFIndex count) {
  if (count < 0 || (!characters && count > 0))
    return nullptr;
  return cfinternal::createStringFromUnits(
      std::u16string(reinterpret_cast<const char16_t *>(characters), static_cast<size_t>(count)));
}

CFStringRef CFStringCreateWithBytes(CFAllocatorRef, const UInt8 *bytes, CFIndex count,
                                    CFStringEncoding encoding, Boolean isExternalRepresentation) {
  // A local string, because decodeBytes may have appended part of the text before it fails; that
  // part is dropped with it.
  std::u16string units;
  if (!cfinternal::decodeBytes(bytes, count, encoding, isExternalRepresentation, units))
    return nullptr;
  return cfinternal::createStringFromUnits(std::move(units));
}

CFStringRef CFStringCreateWithCString(CFAllocatorRef allocator, const char *text,
                                      CFStringEncoding encoding) {
  if (!text)
    return nullptr;
  // The length ends at the first zero byte, so UTF-16 or UTF-32 text has to come through
  // CFStringCreateWithBytes instead.
  return CFStringCreateWithBytes(allocator, reinterpret_cast<const UInt8 *>(text),
                                 static_cast<CFIndex>(std::strlen(text)), encoding, false);
}

// An immutable string is shared: the same pointer comes back with one more reference. A mutable
// one is copied, so later edits do not reach the copy.
CFStringRef CFStringCreateCopy(CFAllocatorRef, CFStringRef string) {
  if (!string)
    return nullptr;
  if (!string->isMutable)
    return static_cast<CFStringRef>(CFRetain(string));
  return cfinternal::createStringFromUnits(string->units);
}

CFDataRef CFStringCreateExternalRepresentation(CFAllocatorRef allocator, CFStringRef string,
                                               CFStringEncoding encoding, UInt8 lossByte) {
  if (!string)
    return nullptr;
  std::string bytes;
  // The true asks for a byte order mark, written for plain UTF-16 and UTF-32, and -1 lifts the
  // size limit.
  cfinternal::EncodeResult result =
      cfinternal::encodeUnits(string->units, encoding, lossByte, true, -1, bytes);
  if (!result.complete)
    return nullptr;
  return CFDataCreate(allocator, reinterpret_cast<const UInt8 *>(bytes.data()),
                      static_cast<CFIndex>(bytes.size()));
}

CFIndex CFStringGetLength(CFStringRef string) {
  return string ? static_cast<CFIndex>(string->units.size()) : 0;
}

UniChar CFStringGetCharacterAtIndex(CFStringRef string, CFIndex index) {
  if (!string || index < 0 || static_cast<size_t>(index) >= string->units.size())
    return 0;
  return string->units[static_cast<size_t>(index)];
}

// The buffer needs room for range.length units. A range not wholly inside the string copies
// nothing and leaves the buffer as it was.
void CFStringGetCharacters(CFStringRef string, CFRange range, UniChar *buffer) {
  std::u16string_view units = unitsIn(string, range);
  if (buffer)
    std::copy(units.begin(), units.end(), reinterpret_cast<char16_t *>(buffer));
}

const UniChar *CFStringGetCharactersPtr(CFStringRef string) {
  // A mutable string's storage moves as it changes, so only immutable strings hand it out.
  if (!string || string->isMutable)
    return nullptr;
  return reinterpret_cast<const UniChar *>(string->units.data());
}

// Without a buffer the conversion has no size limit, so usedBufferLength receives the size a
// second call needs. The result counts the UTF-16 units taken from the range, by which a caller
// with a small buffer can move the range on.
CFIndex CFStringGetBytes(CFStringRef string, CFRange range, CFStringEncoding encoding,
                         UInt8 lossByte, Boolean isExternalRepresentation, UInt8 *buffer,
                         CFIndex maxBufferLength, CFIndex *usedBufferLength) {
  std::string bytes;
  cfinternal::EncodeResult result =
      string
          ? cfinternal::encodeUnits(unitsIn(string, range), encoding, lossByte,
                                    isExternalRepresentation, buffer ? maxBufferLength : -1, bytes)
          : cfinternal::EncodeResult{};
  if (buffer)
    std::memcpy(buffer, bytes.data(), bytes.size());
  if (usedBufferLength)
    *usedBufferLength = static_cast<CFIndex>(bytes.size());
  return result.charactersConverted;
}

Boolean CFStringGetCString(CFStringRef string, char *buffer, CFIndex bufferSize,
                           CFStringEncoding encoding) {
  if (!string || !buffer || bufferSize <= 0)
    return false;
  std::string bytes;
  // One byte is held back for the terminator: abc in ASCII needs a bufferSize of 4. Text that does
  // not fit is not cut short but fails with an empty buffer.
  cfinternal::EncodeResult result =
      cfinternal::encodeUnits(string->units, encoding, 0, false, bufferSize - 1, bytes);
  if (!result.complete) {
    buffer[0] = '\0';
    return false;
  }
  std::memcpy(buffer, bytes.data(), bytes.size());
  buffer[bytes.size()] = '\0';
  return true;
}

const char *CFStringGetCStringPtr(CFStringRef string, CFStringEncoding encoding) {
  if (!string || string->isMutable || encoding != kCFStringEncodingUTF8)
    return nullptr;
  // Any surrogate, paired or lone, gives null, so text with characters beyond U+FFFF has to be
  // fetched through CFStringGetCString.
  for (char16_t unit : string->units)
    if (unit >= 0xD800 && unit <= 0xDFFF)
      return nullptr;
  // Several threads may ask for the text of one shared string at once: one fills utf8 and the
  // others wait for it.
  std::call_once(string->utf8Once, [string] { string->utf8 = cfinternal::utf8Of(string); });
  return string->utf8.c_str();
}

CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding) {
  switch (encoding) {
  case kCFStringEncodingUTF8:
    // A single unit needs at most 3 bytes, and a surrogate pair needs 4 for its 2 units, within
    // the 6 allowed.
    return length * 3;
  case kCFStringEncodingUTF16:
  case kCFStringEncodingUTF16BE:
  case kCFStringEncodingUTF16LE:
    return length * 2;
  case kCFStringEncodingUTF32:
  case kCFStringEncodingUTF32BE:
  case kCFStringEncodingUTF32LE:
    return length * 4;
  case kCFStringEncodingASCII:
  case kCFStringEncodingISOLatin1:
  case kCFStringEncodingMacRoman:
  case kCFStringEncodingWindowsLatin1:
    return length;
  default:
    // Stateful encodings may add escape sequences around every character.
    return length * 8;
  }
}

CFStringEncoding CFStringGetSystemEncoding() {
  return kCFStringEncodingMacRoman;
}

Boolean CFStringIsEncodingAvailable(CFStringEncoding encoding) {
  return cfinternal::encodingIsAvailable(encoding);
}

CFStringEncoding CFStringConvertIANACharSetNameToEncoding(CFStringRef name) {
  if (!name)
    return kCFStringEncodingInvalidId;
  return cfinternal::encodingOfIANAName(cfinternal::utf8Of(name));
}

CFStringRef CFStringConvertEncodingToIANACharSetName(CFStringEncoding encoding) {
  const char *name = cfinternal::ianaNameOfEncoding(encoding);
  return name ? __CFStringMakeConstantString(name) : nullptr;
}

CFComparisonResult CFStringCompareWithOptions(CFStringRef first, CFStringRef second,
                                              CFRange rangeToCompare,
                                              CFStringCompareFlags options) {
  // The range applies to first only; second takes part whole. An invalid range leaves an empty
  // text to compare.
  std::u16string a(unitsIn(first, rangeToCompare));
  std::u16string b(unitsOf(second));
  if (options & kCFCompareCaseInsensitive) {
    a = foldCase(a);
    b = foldCase(b);
  }
  // Decomposing both sides makes é as U+00E9 equal to e followed by U+0301. On an ICU error the
  // comparison goes on with the texts as they are.
  if (options & kCFCompareNonliteral) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2 *nfd = icu::Normalizer2::getNFDInstance(status);
    if (U_SUCCESS(status)) {
      icu::UnicodeString left =
          nfd->normalize(icu::UnicodeString(a.data(), int32_t(a.size())), status);
      icu::UnicodeString right =
          nfd->normalize(icu::UnicodeString(b.data(), int32_t(b.size())), status);
      if (U_SUCCESS(status)) {
        a.assign(left.getBuffer(), static_cast<size_t>(left.length()));
        b.assign(right.getBuffer(), static_cast<size_t>(right.length()));
      }
    }
  }
  return compareUnits(a, b, options & kCFCompareNumerically);
}

CFComparisonResult CFStringCompare(CFStringRef first, CFStringRef second,
                                   CFStringCompareFlags options) {
  return CFStringCompareWithOptions(first, second, wholeRange(first), options);
}

// Leaves result alone when nothing is found, and an empty needle or range never matches. Of the
// options, those for case, direction and anchoring are consulted.
Boolean CFStringFindWithOptions(CFStringRef string, CFStringRef stringToFind, CFRange rangeToSearch,
                                CFStringCompareFlags options, CFRange *result) {
  std::u16string haystack(unitsIn(string, rangeToSearch));
  std::u16string needle(unitsOf(stringToFind));
  if (needle.empty() || haystack.empty())
    return false;
  bool backwards = options & kCFCompareBackwards;
  bool anchored = options & kCFCompareAnchored;
  // Positions are relative to the searched range, so its start is added back: a match at 2 in a
  // range starting at 10 is reported at 12.
  auto report = [&](size_t position, size_t length) {
    if (result)
      *result = CFRangeMake(rangeToSearch.location + static_cast<CFIndex>(position),
                            static_cast<CFIndex>(length));
    return true;
  };
  if (options & kCFCompareCaseInsensitive) {
    std::u16string foldedNeedle = foldCase(needle);
    std::u16string foldedHaystack = foldCase(haystack);
    // Folding that keeps every length lets positions carry over one to one; otherwise (ß, ŉ …)
    // each candidate is folded on its own.
    if (foldedHaystack.size() == haystack.size() && foldedNeedle.size() == needle.size()) {
      haystack = std::move(foldedHaystack);
      needle = std::move(foldedNeedle);
    } else {
      std::vector<size_t> starts;
      for (size_t position = 0; position < haystack.size(); ++position)
        starts.push_back(position);
      if (backwards)
        std::reverse(starts.begin(), starts.end());
      for (size_t position : starts) {
        if (anchored && position != (backwards ? starts.front() : 0))
          break;
        // Grows the candidate unit by unit until its folding equals the needle's. Searching Straße
        // for STRASSE folds s, st, str, stra, strass, strasse and matches after 6 units, so the
        // reported length is that of the haystack, not of the 7-unit needle.
        for (size_t length = 1; position + length <= haystack.size(); ++length) {
          std::u16string candidate =
              foldCase(std::u16string_view(haystack).substr(position, length));
          if (candidate == foldedNeedle)
            return report(position, length);
          // A folded candidate that is no longer a prefix of the needle ends this start, and the
          // next one is tried.
          if (candidate.size() > foldedNeedle.size() ||
              foldedNeedle.compare(0, candidate.size(), candidate) != 0)
            break;
        }
      }
      return false;
    }
  }
  if (needle.size() > haystack.size())
    return false;
  // The size test above keeps this subtraction from wrapping around. The result is the last place
  // where the needle still fits, which is also the backwards anchor.
  size_t last = haystack.size() - needle.size();
  if (anchored) {
    size_t position = backwards ? last : 0;
    return haystack.compare(position, needle.size(), needle) == 0 &&
           report(position, needle.size());
  }
  size_t position = backwards ? haystack.rfind(needle) : haystack.find(needle);
  if (position == std::u16string::npos)
    return false;
  return report(position, needle.size());
}

CFRange CFStringFind(CFStringRef string, CFStringRef stringToFind, CFStringCompareFlags options) {
  CFRange result = CFRangeMake(kCFNotFound, 0);
  if (!CFStringFindWithOptions(string, stringToFind, wholeRange(string), options, &result))
    return CFRangeMake(kCFNotFound, 0);
  return result;
}

Boolean CFStringHasPrefix(CFStringRef string, CFStringRef prefix) {
  const std::u16string &units = unitsOf(string);
  const std::u16string &start = unitsOf(prefix);
  // compare clamps the length to what the string has, so a longer prefix is simply unequal. An
  // empty or null prefix matches every string.
  return units.compare(0, start.size(), start) == 0;
}

Boolean CFStringHasSuffix(CFStringRef string, CFStringRef suffix) {
  const std::u16string &units = unitsOf(string);
  const std::u16string &end = unitsOf(suffix);
  // The size test comes first because the subtraction would wrap around for a suffix longer than
  // the string.
  return units.size() >= end.size() &&
         units.compare(units.size() - end.size(), end.size(), end) == 0;
}

CFMutableStringRef CFStringCreateMutable(CFAllocatorRef, CFIndex) {
  return new __CFString(std::u16string(), true);
}

// A null string gives an empty mutable string, whereas CFStringCreateCopy gives null. The maximum
// length is ignored.
CFMutableStringRef CFStringCreateMutableCopy(CFAllocatorRef, CFIndex, CFStringRef string) {
  return new __CFString(unitsOf(string), true);
}

void CFStringAppend(CFMutableStringRef string, CFStringRef appended) {
  if (__CFString *target = mutableObject(string))
    target->units += unitsOf(appended);
}

void CFStringReplaceAll(CFMutableStringRef string, CFStringRef replacement) {
  if (__CFString *target = mutableObject(string))
    target->units = unitsOf(replacement);
}

void CFStringAppendCharacters(CFMutableStringRef string, const UniChar *characters, CFIndex count) {
  __CFString *target = mutableObject(string);
  if (target && characters && count > 0)
    target->units.append(reinterpret_cast<const char16_t *>(characters),
                         static_cast<size_t>(count));
}

void CFStringAppendCString(CFMutableStringRef string, const char *text, CFStringEncoding encoding) {
  __CFString *target = mutableObject(string);
  if (!target || !text)
    return;
  // Decoded apart from the target, because a failure midway would otherwise leave half of the text
  // appended.
  std::u16string units;
  if (cfinternal::decodeBytes(reinterpret_cast<const UInt8 *>(text),
                              static_cast<CFIndex>(std::strlen(text)), encoding, false, units))
    target->units += units;
}

// Writes back only on success, so an unknown form or an ICU error leaves the string as it was. The
// K forms also replace compatibility characters, such as the ligature U+FB01 by f and i.
void CFStringNormalize(CFMutableStringRef string, CFStringNormalizationForm form) {
  __CFString *target = mutableObject(string);
  if (!target)
    return;
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2 *normalizer = nullptr;
  switch (form) {
  case kCFStringNormalizationFormD:
    normalizer = icu::Normalizer2::getNFDInstance(status);
    break;
  case kCFStringNormalizationFormKD:
    normalizer = icu::Normalizer2::getNFKDInstance(status);
    break;
  case kCFStringNormalizationFormC:
    normalizer = icu::Normalizer2::getNFCInstance(status);
    break;
  case kCFStringNormalizationFormKC:
    normalizer = icu::Normalizer2::getNFKCInstance(status);
    break;
  default:
    return;
  }
  if (U_FAILURE(status))
    return;
  icu::UnicodeString source(target->units.data(), static_cast<int32_t>(target->units.size()));
  icu::UnicodeString normalized = normalizer->normalize(source, status);
  if (U_SUCCESS(status))
    target->units.assign(normalized.getBuffer(), static_cast<size_t>(normalized.length()));
}

void CFStringFold(CFMutableStringRef string, CFStringCompareFlags flags, const void *) {
  __CFString *target = mutableObject(string);
  if (!target)
    return;
  if (flags & kCFCompareDiacriticInsensitive) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2 *decomposing = icu::Normalizer2::getNFDInstance(status);
    const icu::Normalizer2 *composing = icu::Normalizer2::getNFCInstance(status);
    // An ICU error leaves the whole function, so case is not folded either and the string stays
    // unchanged.
    if (U_FAILURE(status))
      return;
    icu::UnicodeString source(target->units.data(), static_cast<int32_t>(target->units.size()));
    icu::UnicodeString decomposed = decomposing->normalize(source, status);
    if (U_FAILURE(status))
      return;
    // Decomposing has split é into e and U+0301, and the loop drops the mark. Recomposing then
    // rejoins what was split without such marks, for example Hangul syllables.
    icu::UnicodeString bare;
    for (int32_t index = 0; index < decomposed.length();) {
      const UChar32 character = decomposed.char32At(index);
      if (u_charType(character) != U_NON_SPACING_MARK)
        bare.append(character);
      index += U16_LENGTH(character);
    }
    icu::UnicodeString recomposed = composing->normalize(bare, status);
    if (U_FAILURE(status))
      return;
    target->units.assign(recomposed.getBuffer(), static_cast<size_t>(recomposed.length()));
  }
  if (flags & kCFCompareCaseInsensitive)
    target->units = foldCase(target->units);
}
