// Fonts over Pango; the system font is checked once against what fontconfig resolves.
#include <AppKit/NSFont.h>

#include <AppKit/AppKitText.h>

#include <fontconfig/fontconfig.h>
#include <pango/pango.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <strings.h>

namespace {

struct SystemFontSetting {
  std::string family = "DejaVu Sans";
  CGFloat size = 13;
};

// TBX_SYSTEM_FONT holds the family and, last, the size in points ("DejaVu Sans 13").
SystemFontSetting readSetting() {
  SystemFontSetting setting;
  const char *value = std::getenv("TBX_SYSTEM_FONT");
  if (value == nullptr || *value == '\0')
    return setting;
  std::string text(value);
  const std::size_t space = text.find_last_of(' ');
  if (space != std::string::npos) {
    char *end = nullptr;
    const double size = std::strtod(text.c_str() + space + 1, &end);
    if (end != nullptr && *end == '\0' && size > 0) {
      setting.size = size;
      text.erase(space);
    }
  }
  if (!text.empty())
    setting.family = text;
  return setting;
}

const SystemFontSetting &systemSetting() {
  static const SystemFontSetting setting = readSetting();
  return setting;
}

// Says once on stderr when fontconfig gives another family than the setting names.
void checkResolvedFamily(const std::string &family) {
  static std::once_flag once;
  std::call_once(once, [&family] {
    FcPattern *pattern = FcNameParse(reinterpret_cast<const FcChar8 *>(family.c_str()));
    if (pattern == nullptr)
      return;
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern *match = FcFontMatch(nullptr, pattern, &result);
    FcChar8 *resolved = nullptr;
    if (match != nullptr && FcPatternGetString(match, FC_FAMILY, 0, &resolved) == FcResultMatch &&
        strcasecmp(reinterpret_cast<const char *>(resolved), family.c_str()) != 0)
      std::fprintf(stderr, "AppKit: the system font \"%s\" resolves to \"%s\" through fontconfig\n",
                   family.c_str(), reinterpret_cast<const char *>(resolved));
    if (match != nullptr)
      FcPatternDestroy(match);
    FcPatternDestroy(pattern);
  });
}

NSFont *cachedSystemFont(CGFloat size, bool bold) {
  static std::map<std::pair<CGFloat, bool>, NSRef<NSFont *>> fonts;
  if (size <= 0)
    size = NSFont::systemFontSize();
  auto &font = fonts[{size, bold}];
  if (!font) {
    checkResolvedFamily(systemSetting().family);
    font = NSObject::make<NSFont>(systemSetting().family, size);
    if (bold)
      pango_font_description_set_weight(
          const_cast<PangoFontDescription *>(font->pangoDescription()), PANGO_WEIGHT_BOLD);
  }
  return font.get();
}

} // namespace

NSFont::NSFont(std::string family, CGFloat pointSize)
    : family_(std::move(family)), pointSize_(pointSize),
      description_(pango_font_description_new()) {
  pango_font_description_set_family(description_, family_.c_str());
  pango_font_description_set_absolute_size(description_, pointSize_ * PANGO_SCALE);
}

NSFont::~NSFont() {
  pango_font_description_free(description_);
}

NSFont *NSFont::systemFontOfSize(CGFloat size) {
  return cachedSystemFont(size, false);
}

NSFont *NSFont::boldSystemFontOfSize(CGFloat size) {
  NSFont *font = cachedSystemFont(size, true);
  font->bold_ = true;
  return font;
}

CGFloat NSFont::systemFontSize() {
  return systemSetting().size;
}

CGFloat NSFont::systemFontSizeForControlSize(NSControlSize size) {
  switch (size) {
  case NSControlSizeSmall:
    return 11;
  case NSControlSizeMini:
    return 9;
  default:
    return systemFontSize();
  }
}

NSRef<CFStringRef> NSFont::familyName() const {
  return appkit::stringOf(appkit::unitsOfUtf8(family_));
}
