// Fonts over Pango; the system font is the Core Text stand-in's font setting TBX_SYSTEM_FONT.
#include <AppKit/NSFont.h>

#include <AppKit/AppKitText.h>

#include <CoreText/TBXFontSetting.h>

#include <pango/pango.h>

#include <map>
#include <mutex>

namespace {

// TBX_SYSTEM_FONT holds the family and, last, the size in points ("DejaVu Sans 13").
const TBXFontSetting &systemSetting() {
  // Read once, on first use; changing the environment variable later has no effect in this
  // process.
  static const TBXFontSetting setting =
      TBXFontSettingFromEnvironment("TBX_SYSTEM_FONT", TBXFontSetting{"DejaVu Sans", 13});
  return setting;
}

NSFont *cachedSystemFont(CGFloat size, bool bold) {
  static std::map<std::pair<CGFloat, bool>, NSRef<NSFont *>> fonts;
  // Done before the lookup, so a size of 0 shares the cache entry of the system size, 13 by
  // default, instead of making a second font.
  if (size <= 0)
    size = NSFont::systemFontSize();
  auto &font = fonts[{size, bold}];
  if (!font) {
    static std::once_flag reported;
    // Reported when the first system font is made, and once only, however many sizes follow.
    std::call_once(reported, [] {
      TBXFontSettingReportSubstitution("AppKit", "system font", systemSetting());
    });
    font = NSObject::make<NSFont>(systemSetting().family, size);
    if (bold)
      pango_font_description_set_weight(
          const_cast<PangoFontDescription *>(font->pangoDescription()), PANGO_WEIGHT_BOLD);
  }
  // The map keeps the reference, so the pointer is borrowed and stays valid while the process
  // runs. Equal size and weight give the same object.
  return font.get();
}

} // namespace

NSFont::NSFont(std::string family, CGFloat pointSize)
    : family_(std::move(family)), pointSize_(pointSize),
      description_(pango_font_description_new()) {
  pango_font_description_set_family(description_, family_.c_str());
  // An absolute size is in device units, so Pango does not scale it by the resolution: 13 points
  // become 13 * 1024 = 13312 Pango units, which is 13 pixels.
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
  // The Pango weight was set when the font was cached; this flag makes isBold agree with it. Bold
  // is part of the cache key, so the regular font of that size is not touched.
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
    // The regular size, and any value not listed, follows the setting; the two smaller sizes are
    // fixed and do not grow with it.
    return systemFontSize();
  }
}

NSRef<CFStringRef> NSFont::familyName() const {
  return appkit::stringOf(appkit::unitsOfUtf8(family_));
}
