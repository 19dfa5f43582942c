// Attributed strings laid out by Pango in the default font, with per-thread Pango contexts, and
// their lines drawn by pangocairo.
#include "CTLaidOutText.h"

#include <CoreFoundation/CFSharedText.h>
#include <CoreGraphics/CGColor.h>
#include <CoreText/CTStringAttributes.h>
#include <CoreText/TBXDefaultFont.h>

#include <pango/pangocairo.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

const CFStringRef kCTForegroundColorAttributeName = CFSTR("CTForegroundColor");

TBXFontSetting TBXCTDefaultFont() {
  return coretext::defaultFont();
}

namespace coretext {
namespace {

// Pango contexts are not to be shared between threads: each thread lays out in its own, over its
// own default font map. Glyphs keep their fractional positions, as on the platform.
PangoContext *threadContext() {
  struct Holder {
    PangoContext *context;
    ~Holder() { g_object_unref(context); }
  };
  thread_local Holder holder{[] {
    PangoContext *context = pango_font_map_create_context(pango_cairo_font_map_get_default());
    pango_context_set_round_glyph_positions(context, false);
    return context;
  }()};
  return holder.context;
}

// The setting as this thread last read it, and its Pango description; read again when the
// variable changes.
struct DefaultFont {
  bool read = false;
  std::string variable;
  TBXFontSetting setting;
  PangoFontDescription *description = nullptr;

  ~DefaultFont() {
    if (description != nullptr)
      pango_font_description_free(description);
  }
};

const DefaultFont &currentDefaultFont() {
  thread_local DefaultFont font;
  const char *value = std::getenv("TBX_CORE_TEXT_FONT");
  const std::string variable = value ? value : "";
  if (font.read && variable == font.variable)
    return font;
  font.read = true;
  font.variable = variable;
  font.setting =
      TBXFontSettingFromEnvironment("TBX_CORE_TEXT_FONT", TBXFontSetting{"DejaVu Sans", 12});
  TBXFontSettingReportSubstitution("CoreText", "default font", font.setting);
  if (font.description != nullptr)
    pango_font_description_free(font.description);
  font.description = pango_font_description_new();
  pango_font_description_set_family(font.description, font.setting.family.c_str());
  pango_font_description_set_absolute_size(font.description, font.setting.size * PANGO_SCALE);
  return font;
}

bool separatesLines(char16_t unit) {
  return unit == u'\n' || unit == u'\r' || unit == u'\v' || unit == u'\f' || unit == 0x85 ||
         unit == 0x2028 || unit == 0x2029;
}

guint16 colorChannel(CGFloat value) {
  return static_cast<guint16>(std::lround(std::clamp<CGFloat>(value, 0, 1) * 65535));
}

// The Pango colour attributes of a CGColor: grey or RGB components, alpha last.
void addColorAttributes(PangoAttrList *list, CGColorRef color, guint start, guint end) {
  const size_t count = CGColorGetNumberOfComponents(color);
  const CGFloat *components = CGColorGetComponents(color);
  if (components == nullptr || (count != 2 && count != 4))
    return;
  const CGFloat red = components[0];
  const CGFloat green = count == 4 ? components[1] : red;
  const CGFloat blue = count == 4 ? components[2] : red;
  PangoAttribute *foreground =
      pango_attr_foreground_new(colorChannel(red), colorChannel(green), colorChannel(blue));
  // Pango takes an alpha of 0 as "none given" and paints opaque; the least it can hold is
  // invisible at 8 bits a channel.
  PangoAttribute *alpha =
      pango_attr_foreground_alpha_new(std::max<guint16>(1, colorChannel(CGColorGetAlpha(color))));
  for (PangoAttribute *attribute : {foreground, alpha}) {
    attribute->start_index = start;
    attribute->end_index = end;
    pango_attr_list_insert(list, attribute);
  }
}

// cairo holds device coordinates in 24.8 fixed point.
constexpr double kFarthestOrigin = 1 << 22;

// Pango widths are ints of 1/1024 pixel; -1 breaks no lines.
int pangoWidth(double width) {
  if (!(width > 0))
    return std::isnan(width) ? -1 : 0;
  if (width >= static_cast<double>(INT_MAX) / PANGO_SCALE)
    return -1;
  return static_cast<int>(std::lround(width * PANGO_SCALE));
}

} // namespace

TBXFontSetting defaultFont() {
  return currentDefaultFont().setting;
}

LaidOutText::LaidOutText(CFAttributedStringRef string, CFRange range, Breaking breaking,
                         double width)
    : string_(static_cast<CFAttributedStringRef>(CFRetain(string))) {
  const CFIndex length = CFAttributedStringGetLength(string);
  const CFIndex start = std::clamp<CFIndex>(range.location, 0, length);
  const CFIndex end = range.length > 0 ? start + std::min(range.length, length - start) : start;
  range_ = CFRangeMake(start, end - start);
  if (range_.length == 0)
    return;

  std::u16string units(static_cast<size_t>(range_.length), u'\0');
  CFStringGetCharacters(CFAttributedStringGetString(string), range_,
                        reinterpret_cast<UniChar *>(units.data()));
  byteOfUnit_.reserve(units.size() + 1);
  for (size_t index = 0; index < units.size(); ++index) {
    byteOfUnit_.push_back(static_cast<int>(utf8_.size()));
    const char16_t unit = units[index];
    if (unit >= 0xD800 && unit < 0xDC00 && index + 1 < units.size() && units[index + 1] >= 0xDC00 &&
        units[index + 1] < 0xE000) {
      cfinternal::appendUTF8(utf8_, 0x10000 + ((char32_t(unit) - 0xD800) << 10) +
                                        (units[index + 1] - 0xDC00));
      byteOfUnit_.push_back(byteOfUnit_.back());
      ++index;
    } else if (unit >= 0xD800 && unit < 0xE000) {
      cfinternal::appendUTF8(utf8_, 0xFFFD);
    } else if (breaking == Breaking::kOneLine && separatesLines(unit)) {
      cfinternal::appendUTF8(utf8_, 0x200B);
    } else {
      cfinternal::appendUTF8(utf8_, unit);
    }
  }
  byteOfUnit_.push_back(static_cast<int>(utf8_.size()));

  PangoAttrList *attributes = pango_attr_list_new();
  for (CFIndex at = start; at < end;) {
    CFRange run{};
    CFDictionaryRef dictionary = CFAttributedStringGetAttributes(string, at, &run);
    const CFIndex runEnd = std::min(end, run.location + run.length);
    const void *color =
        dictionary ? CFDictionaryGetValue(dictionary, kCTForegroundColorAttributeName) : nullptr;
    if (color != nullptr && CFGetTypeID(color) == CGColorGetTypeID())
      addColorAttributes(attributes, static_cast<CGColorRef>(const_cast<void *>(color)),
                         static_cast<guint>(byteOfUnit_[at - start]),
                         static_cast<guint>(byteOfUnit_[runEnd - start]));
    at = runEnd;
  }

  layout_ = pango_layout_new(threadContext());
  pango_layout_set_font_description(layout_, currentDefaultFont().description);
  pango_layout_set_attributes(layout_, attributes);
  pango_attr_list_unref(attributes);
  if (breaking == Breaking::kLinesWithinWidth) {
    pango_layout_set_wrap(layout_, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_width(layout_, pangoWidth(width));
  }
  pango_layout_set_text(layout_, utf8_.data(), static_cast<int>(utf8_.size()));

  PangoLayoutIter *iter = pango_layout_get_iter(layout_);
  do {
    PangoRectangle logical;
    pango_layout_iter_get_line_extents(iter, nullptr, &logical);
    PangoLayoutLine *pangoLine = pango_layout_iter_get_line_readonly(iter);
    const CFIndex first = unitAtByte(pangoLine->start_index);
    const CFIndex last = unitAtByte(pangoLine->start_index + pangoLine->length);
    lines_.push_back(Line{pangoLine, CFRangeMake(start + first, last - first),
                          double(logical.x) / PANGO_SCALE, double(logical.width) / PANGO_SCALE,
                          double(logical.y) / PANGO_SCALE,
                          double(pango_layout_iter_get_baseline(iter)) / PANGO_SCALE,
                          double(logical.y + logical.height) / PANGO_SCALE});
  } while (pango_layout_iter_next_line(iter));
  pango_layout_iter_free(iter);
  // A paragraph separator at the end holds the last paragraph's line; Pango adds an empty one.
  if (lines_.size() > 1 && lines_.back().range.length == 0)
    lines_.pop_back();
  // Lines own the separators that end them, so that the lines together hold the whole range.
  for (size_t index = 0; index + 1 < lines_.size(); ++index)
    lines_[index].range.length = lines_[index + 1].range.location - lines_[index].range.location;
  lines_.back().range.length = end - lines_.back().range.location;
}

LaidOutText::~LaidOutText() {
  if (layout_ != nullptr)
    g_object_unref(layout_);
  CFRelease(string_);
}

CFIndex LaidOutText::unitAtByte(int byte) const {
  return std::lower_bound(byteOfUnit_.begin(), byteOfUnit_.end(), byte) - byteOfUnit_.begin();
}

std::string LaidOutText::textOf(const Line &line) const {
  return utf8_.substr(static_cast<size_t>(line.pangoLine->start_index),
                      static_cast<size_t>(line.pangoLine->length));
}

void LaidOutText::inkOf(const Line &line, double &x, double &y, double &width,
                        double &height) const {
  PangoRectangle ink;
  pango_layout_line_get_extents(line.pangoLine, &ink, nullptr);
  x = double(ink.x) / PANGO_SCALE;
  y = double(ink.y) / PANGO_SCALE;
  width = double(ink.width) / PANGO_SCALE;
  height = double(ink.height) / PANGO_SCALE;
}

void drawLine(const LaidOutText &text, const LaidOutText::Line &line, CGContextRef context,
              CGPoint origin) {
  cairo_t *cairo = CGContextGetCairoContext(context);
  if (cairo == nullptr)
    return;
  char position[64];
  std::snprintf(position, sizeof position, ", %.10g, %.10g)", origin.x, origin.y);
  TBXCGContextAppendToCallLog(context, "CTLineDraw(\"" + text.textOf(line) + "\"" + position);
  // Under a transform that cannot be inverted nothing shows, and nothing is drawn where cairo's
  // coordinates cannot reach (far beyond any bitmap).
  const CGAffineTransform ctm = CGContextGetCTM(context);
  const double determinant = ctm.a * ctm.d - ctm.b * ctm.c;
  if (!(std::isfinite(determinant) && determinant != 0 && std::isfinite(ctm.tx) &&
        std::isfinite(ctm.ty)))
    return;
  const CGPoint device = CGPointApplyAffineTransform(origin, ctm);
  if (!(std::abs(device.x) < kFarthestOrigin && std::abs(device.y) < kFarthestOrigin))
    return;
  // The path under construction is the context's, not the text's: it is set aside meanwhile.
  cairo_path_t *path = cairo_has_current_point(cairo) ? cairo_copy_path(cairo) : nullptr;
  cairo_save(cairo);
  cairo_new_path(cairo);
  // User space has y upwards; Pango draws glyphs upright with y downwards.
  cairo_translate(cairo, origin.x, origin.y);
  cairo_scale(cairo, 1, -1);
  cairo_set_source_rgb(cairo, 0, 0, 0);
  cairo_move_to(cairo, 0, 0);
  pango_cairo_show_layout_line(cairo, line.pangoLine);
  cairo_new_path(cairo);
  cairo_restore(cairo);
  if (path != nullptr) {
    cairo_append_path(cairo, path);
    cairo_path_destroy(path);
  }
}

} // namespace coretext
