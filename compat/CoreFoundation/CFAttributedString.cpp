// CFAttributedString: UTF-16 characters and runs of attribute dictionaries, adjacent equal runs
// merged.
#include <CoreFoundation/CFAttributedString.h>

#include "CFInternal.h"

#include <vector>

namespace {

// An attribute dictionary held by one counted reference.
class Attributes {
public:
  // A null dictionary is replaced by an empty one, so dictionary_ is never null and can go
  // straight to CFEqual and CFRelease. The empty one is newly created and already owned, hence no
  // retain on that branch.
  explicit Attributes(CFDictionaryRef dictionary = nullptr)
      : dictionary_(dictionary ? static_cast<CFDictionaryRef>(CFRetain(dictionary))
                               : emptyDictionary()) {}
  Attributes(const Attributes &other)
      : dictionary_(static_cast<CFDictionaryRef>(CFRetain(other.dictionary_))) {}
  Attributes &operator=(const Attributes &other) {
    // The copy retains the new dictionary before the swap, and its destructor then releases the
    // old one. This also holds for self-assignment.
    Attributes copy(other);
    std::swap(dictionary_, copy.dictionary_);
    return *this;
  }
  ~Attributes() { CFRelease(dictionary_); }

  // Borrowed: the pointer lasts only as long as some Attributes object holds the dictionary.
  CFDictionaryRef get() const { return dictionary_; }
  // The same attributes with name set to value, or removed for a null value.
  Attributes with(CFStringRef name, CFTypeRef value) const {
    // Builds a new dictionary because the current one may be shared by other runs and by copies of
    // the string.
    CFMutableDictionaryRef changed = CFDictionaryCreateMutable(
        nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    const CFIndex count = CFDictionaryGetCount(dictionary_);
    std::vector<const void *> keys(count), values(count);
    CFDictionaryGetKeysAndValues(dictionary_, keys.data(), values.data());
    for (CFIndex index = 0; index < count; ++index)
      CFDictionarySetValue(changed, keys[index], values[index]);
    if (value != nullptr)
      CFDictionarySetValue(changed, name, value);
    else
      CFDictionaryRemoveValue(changed, name);
    // The result takes its own reference, so the one from creation is dropped next and the result
    // remains the sole owner.
    Attributes result(changed);
    CFRelease(changed);
    return result;
  }

private:
  static CFDictionaryRef emptyDictionary() {
    return CFDictionaryCreate(nullptr, nullptr, nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                              &kCFTypeDictionaryValueCallBacks);
  }

  CFDictionaryRef dictionary_;
};

struct Run {
  CFIndex length;
  Attributes attributes;
};

// Compares by subtraction, so a huge length cannot overflow a sum: in a string of 5, location 3
// allows a length of at most 2. An empty range at the very end is inside.
bool rangeIsInside(CFRange range, CFIndex length) {
  return range.location >= 0 && range.length >= 0 && range.location <= length &&
         range.length <= length - range.location;
}

} // namespace

struct __CFAttributedString final : CFRuntimeBase {
  explicit __CFAttributedString(std::u16string text) : units(std::move(text)) {}
  ~__CFAttributedString() override {
    if (string != nullptr)
      CFRelease(string);
  }
  CFTypeID typeID() const override { return kCFRuntimeTypeIDAttributedString; }
  bool isEqual(const CFRuntimeBase &other) const override {
    const auto &that = static_cast<const __CFAttributedString &>(other);
    // Comparing run by run works because equal neighbours are merged after each edit, so the same
    // text with the same attributes is divided the same way.
    if (units != that.units || runs.size() != that.runs.size())
      return false;
    for (size_t index = 0; index < runs.size(); ++index)
      if (runs[index].length != that.runs[index].length ||
          !CFEqual(runs[index].attributes.get(), that.runs[index].attributes.get()))
        return false;
    return true;
  }
  std::string description() const override { return cfinternal::utf8FromUnits(units); }

  // The run holding the character at location, and where that run starts.
  size_t runAt(CFIndex location, CFIndex &start) const {
    // With runs of 3 and 4 characters, location 3 gives run 1 starting at 3. Location 7 is past
    // the end and gives runs.size().
    start = 0;
    for (size_t index = 0; index < runs.size(); ++index) {
      if (location < start + runs[index].length)
        return index;
      start += runs[index].length;
    }
    return runs.size();
  }

  // Makes a run boundary at location (inside the string) and returns the index of the run that
  // starts there.
  size_t splitAt(CFIndex location) {
    CFIndex start = 0;
    const size_t index = runAt(location, start);
    // Nothing to cut when a run already starts there, so repeated splits at one place add no runs.
    if (index == runs.size() || start == location)
      return index;
    // Splitting a run of 5 that starts at 0 at location 2 leaves runs of 2 and 3 and returns the
    // index of the second. The new run is built from the old length, so the old run is shortened
    // only afterwards.
    const CFIndex before = location - start;
    runs.insert(runs.begin() + static_cast<std::ptrdiff_t>(index) + 1,
                Run{runs[index].length - before, runs[index].attributes});
    runs[index].length = before;
    return index + 1;
  }

  // Restores the minimal run list after splits and edits: empty runs go, and neighbours with equal
  // attributes become one. Indexes obtained from splitAt are invalid afterwards.
  void mergeEqualNeighbours() {
    std::vector<Run> merged;
    for (Run &run : runs) {
      if (run.length == 0)
        continue;
      if (!merged.empty() && CFEqual(merged.back().attributes.get(), run.attributes.get()))
        merged.back().length += run.length;
      else
        merged.push_back(std::move(run));
    }
    runs = std::move(merged);
  }

  // Must follow any change to units, or CFAttributedStringGetString would keep returning the old
  // text.
  void textChanged() {
    if (string != nullptr)
      CFRelease(string);
    string = nullptr;
  }

  std::u16string units;
  // Between calls the lengths add up to units.size(), no run is empty and no two neighbours have
  // equal attributes. An empty string has no runs.
  std::vector<Run> runs;
  // The characters as a string, made when first asked for.
  CFStringRef string = nullptr;
};

CFTypeID CFAttributedStringGetTypeID() {
  return kCFRuntimeTypeIDAttributedString;
}

CFAttributedStringRef CFAttributedStringCreate(CFAllocatorRef, CFStringRef string,
                                               CFDictionaryRef attributes) {
  if (string == nullptr)
    return nullptr;
  auto *result = new __CFAttributedString(cfinternal::unitsOf(string));
  // An empty string gets no run, so the attributes passed with it are not kept.
  if (!result->units.empty())
    result->runs.push_back(Run{static_cast<CFIndex>(result->units.size()), Attributes(attributes)});
  return result;
}

CFMutableAttributedStringRef CFAttributedStringCreateMutable(CFAllocatorRef, CFIndex) {
  return new __CFAttributedString(std::u16string());
}

CFMutableAttributedStringRef CFAttributedStringCreateMutableCopy(CFAllocatorRef, CFIndex,
                                                                 CFAttributedStringRef string) {
  auto *copy = new __CFAttributedString(string ? string->units : std::u16string());
  // Copying the runs shares their dictionaries by reference. That is enough, because a change of
  // attributes puts a new dictionary in place of the old one.
  if (string != nullptr)
    copy->runs = string->runs;
  return copy;
}

CFStringRef CFAttributedStringGetString(CFAttributedStringRef string) {
  if (string == nullptr)
    return nullptr;
  // The cast lets a read-only string fill its cache on first use. The result is borrowed, and the
  // object gives up its reference at the next text replacement.
  auto *object = const_cast<__CFAttributedString *>(string);
  if (object->string == nullptr)
    object->string = cfinternal::createStringFromUnits(object->units);
  return object->string;
}

CFIndex CFAttributedStringGetLength(CFAttributedStringRef string) {
  return string ? static_cast<CFIndex>(string->units.size()) : 0;
}

CFDictionaryRef CFAttributedStringGetAttributes(CFAttributedStringRef string, CFIndex location,
                                                CFRange *effectiveRange) {
  // A location equal to the length is refused too, so runAt below always finds a run. On this path
  // effectiveRange is not written.
  if (string == nullptr || location < 0 || location >= static_cast<CFIndex>(string->units.size()))
    return nullptr;
  CFIndex start = 0;
  const Run &run = string->runs[string->runAt(location, start)];
  if (effectiveRange != nullptr)
    *effectiveRange = CFRangeMake(start, run.length);
  return run.attributes.get();
}

CFTypeRef CFAttributedStringGetAttribute(CFAttributedStringRef string, CFIndex location,
                                         CFStringRef name, CFRange *effectiveRange) {
  // The range reported is that of the whole run, so the named attribute may keep the same value
  // beyond it.
  CFDictionaryRef attributes = CFAttributedStringGetAttributes(string, location, effectiveRange);
  return attributes ? CFDictionaryGetValue(attributes, name) : nullptr;
}

void CFAttributedStringReplaceString(CFMutableAttributedStringRef string, CFRange range,
                                     CFStringRef replacement) {
  if (string == nullptr || !rangeIsInside(range, CFAttributedStringGetLength(string)))
    return;
  const std::u16string &inserted = cfinternal::unitsOf(replacement);
  // The attributes the new characters take, chosen before any is removed.
  Attributes inherited;
  const CFIndex length = CFAttributedStringGetLength(string);
  if (length > 0) {
    // Replaced text takes the attributes of the first character it replaces; a pure insertion
    // takes those of the character before it, or of the first one at location 0. Inserting at 2
    // copies from character 1, while replacing from 2 copies from character 2.
    const CFIndex source =
        range.length > 0 ? range.location : (range.location > 0 ? range.location - 1 : 0);
    CFIndex start = 0;
    inherited = string->runs[string->runAt(source, start)].attributes;
  }
  // Appending at the end needs no split: the new run goes after the last one.
  size_t first = string->runs.size();
  if (range.location < length)
    first = string->splitAt(range.location);
  if (range.location + range.length < length) {
    // Splitting the later position second keeps first valid. With one run of 6 and range {2, 2},
    // first is 1 and end is 2, so only the middle run is erased. For an empty range both are equal
    // and nothing goes.
    const size_t end = string->splitAt(range.location + range.length);
    string->runs.erase(string->runs.begin() + static_cast<std::ptrdiff_t>(first),
                       string->runs.begin() + static_cast<std::ptrdiff_t>(end));
  } else {
    string->runs.erase(string->runs.begin() + static_cast<std::ptrdiff_t>(first),
                       string->runs.end());
  }
  // Skipped for a plain deletion, which would otherwise add a run of length 0.
  if (!inserted.empty())
    string->runs.insert(string->runs.begin() + static_cast<std::ptrdiff_t>(first),
                        Run{static_cast<CFIndex>(inserted.size()), inherited});
  string->units.replace(static_cast<size_t>(range.location), static_cast<size_t>(range.length),
                        inserted);
  // Joins the inserted run to neighbours with the same attributes and undoes splits that turned
  // out not to matter.
  string->mergeEqualNeighbours();
  string->textChanged();
}

namespace {

// Replaces the attributes of the characters in range by what change makes of them.
template <typename Change>
void changeAttributes(CFMutableAttributedStringRef string, CFRange range, Change change) {
  // An empty range has no characters to change, so it stops before any split.
  if (string == nullptr || !rangeIsInside(range, CFAttributedStringGetLength(string)) ||
      range.length == 0)
    return;
  const size_t first = string->splitAt(range.location);
  // A range that reaches the end has no run starting after it, so the run count serves as the end
  // index. The start is split first because that split can shift later indexes.
  const size_t end = range.location + range.length < CFAttributedStringGetLength(string)
                         ? string->splitAt(range.location + range.length)
                         : string->runs.size();
  for (size_t index = first; index < end; ++index)
    string->runs[index].attributes = change(string->runs[index].attributes);
  // The characters are unchanged, so the cached string stays valid and textChanged is not needed.
  string->mergeEqualNeighbours();
}

} // namespace

void CFAttributedStringSetAttribute(CFMutableAttributedStringRef string, CFRange range,
                                    CFStringRef name, CFTypeRef value) {
  if (name == nullptr)
    return;
  // A null value removes the attribute from the range.
  changeAttributes(string, range,
                   [&](const Attributes &attributes) { return attributes.with(name, value); });
}

void CFAttributedStringSetAttributes(CFMutableAttributedStringRef string, CFRange range,
                                     CFDictionaryRef replacement, Boolean clearOtherAttributes) {
  // A null replacement counts as empty: with clearOtherAttributes it strips the range of all
  // attributes, without it the range stays as it was.
  const CFIndex count = replacement ? CFDictionaryGetCount(replacement) : 0;
  std::vector<const void *> keys(count), values(count);
  if (count > 0)
    CFDictionaryGetKeysAndValues(replacement, keys.data(), values.data());
  changeAttributes(string, range, [&](const Attributes &attributes) {
    // Starts from nothing or from the run's own attributes. The replacement's entries go on top,
    // so they win where a name is already present.
    Attributes result = clearOtherAttributes ? Attributes() : attributes;
    for (CFIndex index = 0; index < count; ++index)
      result = result.with(static_cast<CFStringRef>(keys[index]), values[index]);
    return result;
  });
}
