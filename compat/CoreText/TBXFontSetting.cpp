// Font settings from the environment, checked against what fontconfig resolves.
#include <CoreText/TBXFontSetting.h>

#include <fontconfig/fontconfig.h>

#include <cstdio>
#include <cstdlib>
#include <strings.h>

// Turns an environment variable into a family and a size, and separately reports when fontconfig
// would pick another family for a setting. Parsing starts from the fallback and overwrites only
// what the text supplies, so "DejaVu Sans" keeps the fallback's size and " 14" its family.
TBXFontSetting TBXFontSettingFromEnvironment(const char *variable, const TBXFontSetting &fallback) {
  TBXFontSetting setting = fallback;
  const char *value = std::getenv(variable);
  if (value == nullptr || *value == '\0')
    return setting;
  std::string text(value);
  const std::size_t space = text.find_last_of(' ');
  if (space != std::string::npos) {
    char *end = nullptr;
    const double size = std::strtod(text.c_str() + space + 1, &end);
    // The whole last word must be a number; otherwise it stays part of the family.
    if (end != nullptr && *end == '\0' && size > 0) {
      setting.size = size;
      text.erase(space);
    }
  }
  if (!text.empty())
    setting.family = text;
  return setting;
}

void TBXFontSettingReportSubstitution(const char *framework, const char *role,
                                      const TBXFontSetting &setting) {
  FcPattern *pattern = FcNameParse(reinterpret_cast<const FcChar8 *>(setting.family.c_str()));
  if (pattern == nullptr)
    return;
  // Both substitutions have to precede FcFontMatch, which expects a completed pattern.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern *match = FcFontMatch(nullptr, pattern, &result);
  FcChar8 *resolved = nullptr;
  // Names differing only in case count as equal. resolved points into match, so it is printed
  // before match is destroyed.
  if (match != nullptr && FcPatternGetString(match, FC_FAMILY, 0, &resolved) == FcResultMatch &&
      strcasecmp(reinterpret_cast<const char *>(resolved), setting.family.c_str()) != 0)
    std::fprintf(stderr, "%s: the %s \"%s\" resolves to \"%s\" through fontconfig\n", framework,
                 role, setting.family.c_str(), reinterpret_cast<const char *>(resolved));
  if (match != nullptr)
    FcPatternDestroy(match);
  FcPatternDestroy(pattern);
}
