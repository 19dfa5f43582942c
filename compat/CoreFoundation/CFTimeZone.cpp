// CFTimeZone: the system zone through the C library (honouring TZ), named zones through ICU.
#include <CoreFoundation/CFString.h>
#include <CoreFoundation/CFTimeZone.h>

#include "CFInternal.h"
#include "CFTimeZoneInternal.h"

#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <unistd.h>

// Provides time zones of three kinds behind one type: the process's system zone, a zone looked up
// by name in ICU, and a fixed offset from GMT. Each creating function sets the kind and the fields
// that kind needs, and secondsFromGMT later switches on the kind to ask the C library, ask ICU or
// return the stored number. The system zone is cached in one shared reference guarded by
// zonesMutex, and it is rebuilt when TZ differs from the value it was made with. Callers hold
// their own reference, so replacing or resetting the cache does not take a zone away from them.
struct __CFTimeZone final : CFRuntimeBase {
  enum class Kind { system, named, fixed };

  CFTypeID typeID() const override { return kCFRuntimeTypeIDTimeZone; }
  bool isEqual(const CFRuntimeBase &other) const override {
    const auto &zone = static_cast<const __CFTimeZone &>(other);
    return kind == zone.kind && name == zone.name && fixedOffset == zone.fixedOffset;
  }
  // Equal zones have equal names, so hashing the name alone agrees with isEqual.
  CFHashCode hash() const override { return std::hash<std::string>()(name); }
  std::string description() const override { return name; }
  ~__CFTimeZone() override {
    if (nameString)
      CFRelease(nameString);
  }

  Kind kind = Kind::fixed;
  std::string name;
  std::optional<std::string> environmentValue; // TZ as it was when the system zone was read
  double fixedOffset = 0;
  // Set for named zones only; secondsFromGMT dereferences it for that kind without a check.
  std::unique_ptr<icu::TimeZone> zone;
  CFStringRef nameString = nullptr;
};

namespace {

std::mutex zonesMutex;
CFTimeZoneRef systemZone = nullptr;

std::optional<std::string> currentTZ() {
  const char *value = std::getenv("TZ");
  if (!value)
    return std::nullopt;
  return std::string(value);
}

// The name of the zone the system uses without TZ.
std::string localtimeName() {
  char target[PATH_MAX];
  // readlink writes no terminator, so the path is built from the returned length.
  ssize_t length = readlink("/etc/localtime", target, sizeof target - 1);
  if (length > 0) {
    std::string path(target, static_cast<size_t>(length));
    size_t marker = path.find("zoneinfo/");
    // 9 is the length of "zoneinfo/": "/usr/share/zoneinfo/Europe/Paris" gives "Europe/Paris".
    if (marker != std::string::npos)
      return path.substr(marker + 9);
  }
  std::ifstream file("/etc/timezone");
  std::string name;
  if (file && std::getline(file, name) && !name.empty())
    return name;
  return "GMT";
}

__CFTimeZone *makeSystemZone(const std::optional<std::string> &tz) {
  auto *zone = new __CFTimeZone;
  zone->kind = __CFTimeZone::Kind::system;
  zone->environmentValue = tz;
  // A lone ":" counts as no name, like an unset or empty TZ; otherwise one leading colon is
  // dropped, so ":Europe/Paris" becomes "Europe/Paris".
  if (!tz || tz->empty() || *tz == ":")
    zone->name = localtimeName();
  else
    zone->name = (*tz)[0] == ':' ? tz->substr(1) : *tz;
  zone->nameString = cfinternal::createStringFromUTF8(zone->name);
  return zone;
}

double systemOffset(CFAbsoluteTime at) {
  // localtime_r need not look at TZ itself, so tzset comes first; the offset follows TZ as it is
  // at this call.
  tzset();
  // floor keeps moments before 1970 in their own second: -0.5 becomes -1, where a plain cast would
  // give 0.
  time_t seconds = static_cast<time_t>(std::floor(at + kCFAbsoluteTimeIntervalSince1970));
  tm parts{};
  if (!localtime_r(&seconds, &parts))
    return 0;
  return static_cast<double>(parts.tm_gmtoff);
}

} // namespace

namespace cfinternal {

double secondsFromGMT(CFTimeZoneRef timeZone, CFAbsoluteTime at) {
  if (!timeZone)
    return 0;
  switch (timeZone->kind) {
  case __CFTimeZone::Kind::fixed:
    return timeZone->fixedOffset;
  case __CFTimeZone::Kind::system:
    return systemOffset(at);
  case __CFTimeZone::Kind::named: {
    UErrorCode status = U_ZERO_ERROR;
    int32_t rawOffset = 0, daylightOffset = 0;
    // ICU takes milliseconds since 1970, and false says they are in GMT, not local time. Offsets
    // of 3600000 and 3600000 give 7200 seconds.
    timeZone->zone->getOffset((at + kCFAbsoluteTimeIntervalSince1970) * 1000.0, false, rawOffset,
                              daylightOffset, status);
    return U_SUCCESS(status) ? (rawOffset + daylightOffset) / 1000.0 : 0;
  }
  }
  return 0;
}

} // namespace cfinternal

CFTypeID CFTimeZoneGetTypeID() {
  return kCFRuntimeTypeIDTimeZone;
}

CFTimeZoneRef CFTimeZoneCopySystem() {
  std::lock_guard lock(zonesMutex);
  std::optional<std::string> tz = currentTZ();
  // Comparing the optionals tells an unset TZ from an empty one.
  if (!systemZone || systemZone->environmentValue != tz) {
    if (systemZone)
      CFRelease(systemZone);
    systemZone = makeSystemZone(tz);
  }
  return static_cast<CFTimeZoneRef>(CFRetain(systemZone));
}

CFTimeZoneRef CFTimeZoneCopyDefault() {
  return CFTimeZoneCopySystem();
}

void CFTimeZoneResetSystem() {
  std::lock_guard lock(zonesMutex);
  if (systemZone)
    CFRelease(systemZone);
  systemZone = nullptr;
}

CFTimeZoneRef CFTimeZoneCreateWithName(CFAllocatorRef, CFStringRef name, Boolean) {
  if (!name)
    return nullptr;
  const std::u16string &units = cfinternal::unitsOf(name);
  icu::UnicodeString identifier(units.data(), static_cast<int32_t>(units.size()));
  std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(identifier));
  if (!zone)
    return nullptr;
  icu::UnicodeString resolved;
  zone->getID(resolved);
  // ICU answers an unknown identifier with the zone "Etc/Unknown" rather than null, so the name
  // has to be checked.
  if (resolved == icu::UnicodeString(u"Etc/Unknown"))
    return nullptr;
  auto *result = new __CFTimeZone;
  result->kind = __CFTimeZone::Kind::named;
  result->name = cfinternal::utf8Of(name);
  result->nameString = CFStringCreateCopy(nullptr, name);
  result->zone = std::move(zone);
  return result;
}

CFTimeZoneRef CFTimeZoneCreateWithTimeIntervalFromGMT(CFAllocatorRef, CFTimeInterval seconds) {
  auto *zone = new __CFTimeZone;
  zone->kind = __CFTimeZone::Kind::fixed;
  zone->fixedOffset = std::round(seconds);
  // The name carries hours and minutes only: 5400 gives "GMT+0130" and -16200 gives "GMT-0430".
  // Leftover seconds stay in fixedOffset, which is what the offset lookup returns.
  long long whole = static_cast<long long>(zone->fixedOffset);
  char text[32];
  if (whole == 0)
    std::snprintf(text, sizeof text, "GMT");
  else
    std::snprintf(text, sizeof text, "GMT%c%02lld%02lld", whole < 0 ? '-' : '+',
                  std::llabs(whole) / 3600, std::llabs(whole) / 60 % 60);
  zone->name = text;
  zone->nameString = cfinternal::createStringFromUTF8(zone->name);
  return zone;
}

CFStringRef CFTimeZoneGetName(CFTimeZoneRef timeZone) {
  return timeZone ? timeZone->nameString : nullptr;
}

CFTimeInterval CFTimeZoneGetSecondsFromGMT(CFTimeZoneRef timeZone, CFAbsoluteTime at) {
  return cfinternal::secondsFromGMT(timeZone, at);
}
