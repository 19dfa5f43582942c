// The host version tests and the parser of the host's version text.
#include "mailplugin/core/HostVersion.h"

#include "mailplugin/core/PluginConfig.h"
#include "mailplugin/text/StringHelpers.h"

// Answers version questions from two facts kept at init. The API version number is compared with
// fixed limits, while the version text is parsed into major, minor and revision. Both come from
// the plug-in configuration, so an answer means something only after init has stored them.
bool envIsTb_8_0_Plus() {
  return constTbAPIVersion() > 50;
}
bool envIsTb_12_0_Plus() {
  return constTbAPIVersion() > 52;
}
bool envIsTb_13_0_Plus() {
  return constTbAPIVersion() > 53;
}
bool envIsTb_14_0_Plus() {
  return constTbAPIVersion() > 54;
}
bool envIsTb_15_0_Plus() {
  return constTbAPIVersion() > 55;
}
bool envIsTb_16_0_Plus() {
  return constTbAPIVersion() > 56;
}
bool envIsTb_17_0_Plus() {
  return constTbAPIVersion() > 58;
}

bool envIsTb_8_5_Plus() {
  uint16_t major = 0;
  uint16_t minor = 0;
  tbVersion(&major, &minor, nullptr);
  return major > 8 || (major == 8 && minor > 4);
}

ucstring tbVersionFromText(const ucstring &versionText, uint16_t *major, uint16_t *minor,
                           uint16_t *revision) {
  ucstring rest = versionText;
  // Only the word holding the first dot matters: "Tabrix Studio 16.0.1" becomes "16.0.1". Without
  // a dot nothing is trimmed.
  const size_t firstDot = rest.find(u'.');
  if (firstDot != ucstring::npos) {
    const size_t lastSpace = rest.rfind(u' ', firstDot);
    if (lastSpace != ucstring::npos)
      rest.erase(0, lastSpace + 1);
  }

  const auto majorNumber = static_cast<uint16_t>(stringToInteger(rest, 10));
  const size_t majorEnd = rest.find(u'.');
  rest.erase(0, majorEnd == ucstring::npos ? rest.size() : majorEnd + 1);

  const auto minorNumber = static_cast<uint16_t>(stringToInteger(rest, 10));
  // Versions before 14 put "v" before the revision: "12.0v3" leaves "0v3" after the major number,
  // then "3". From 14 on a second dot does this. A missing separator empties the rest.
  const size_t minorEnd = rest.find(majorNumber < 14 ? u'v' : u'.');
  rest.erase(0, minorEnd == ucstring::npos ? rest.size() : minorEnd + 1);

  const auto revisionNumber = static_cast<uint16_t>(stringToInteger(rest, 10));

  if (major != nullptr)
    *major = majorNumber;
  if (minor != nullptr)
    *minor = minorNumber;
  if (revision != nullptr)
    *revision = revisionNumber;
  return ucstringFromString(stringFromInteger(majorNumber) + "." + stringFromInteger(minorNumber) +
                            "." + stringFromInteger(revisionNumber));
}

ucstring tbVersion(uint16_t *major, uint16_t *minor, uint16_t *revision) {
  return tbVersionFromText(constTbVersionStr(), major, minor, revision);
}
