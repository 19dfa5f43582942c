// Styled field text: the stored form read into runs, the runs into a styled host text, and the
// styles back out as CSS.
#include "host/app/StyledFieldText.h"

#include <cstdio>
#include <mutex>
#include <vector>

#include "host/app/HostValueBridge.h"
#include "host/sdk/TbWrapper.h"

namespace tbx_host {
namespace {

// Turns the stored form of styled field text into a host text with character styles, and such a
// text into CSS spans. valueOfStoredText has readRuns cut the stored string into StyledRun
// records, and a failure in readRun, readAttribute or unescaped makes the whole string plain text,
// kept as stored. Otherwise it appends run after run to one tbx::Text. cssOfValue groups
// neighbouring characters of equal style and lets styleDeclarations describe each group. Both
// directions share one font table behind a mutex, which turns font names into numbers and back.
constexpr const char *kOpening = "<tabrix-styled-text>";
constexpr const char *kClosing = "</tabrix-styled-text>";

struct FaceName {
  const char *name;
  uint16_t bit;
};

// The order has no effect, because readAttribute compares a word with each entry; the match is
// case-sensitive. A face added here shows in the CSS only when styleDeclarations tests its bit
// too.
const FaceName kFaces[] = {
    {"bold", tbx::kFaceBold},
    {"italic", tbx::kFaceItalic},
    {"underline", tbx::kFaceUnderline},
    {"strikethrough", tbx::kFaceStrikethrough},
    {"condensed", tbx::kFaceCondensed},
    {"extended", tbx::kFaceExtended},
    {"smallcaps", tbx::kFaceSmallCaps},
    {"uppercase", tbx::kFaceUppercase},
    {"lowercase", tbx::kFaceLowercase},
    {"superscript", tbx::kFaceSuperscript},
    {"subscript", tbx::kFaceSubscript},
    {"wordunderline", tbx::kFaceWordUnderline},
    {"doubleunderline", tbx::kFaceDoubleUnderline},
};

// An empty optional means the attribute was not written, and valueOfStoredText then leaves that
// part of the style unset; it treats a face of 0 the same way.
struct StyledRun {
  std::string text;
  std::optional<std::string> font;
  std::optional<uint16_t> size;
  std::optional<uint32_t> color; // 0xRRGGBB
  uint16_t face = 0;
};

// Gives nullopt for a bare angle bracket, an ampersand without a later semicolon, or an entity
// other than the four below. In "a&lt;b" the entity spans positions 1 to 4 and adds one character;
// the loop then goes on with b at 5.
std::optional<std::string> unescaped(const std::string &text) {
  std::string plain;
  for (size_t at = 0; at < text.size(); ++at) {
    if (text[at] != '&') {
      if (text[at] == '<' || text[at] == '>')
        return std::nullopt;
      plain += text[at];
      continue;
    }
    const size_t end = text.find(';', at);
    if (end == std::string::npos)
      return std::nullopt;
    const std::string entity = text.substr(at, end - at + 1);
    if (entity == "&amp;")
      plain += '&';
    else if (entity == "&lt;")
      plain += '<';
    else if (entity == "&gt;")
      plain += '>';
    else if (entity == "&quot;")
      plain += '"';
    else
      return std::nullopt;
    at = end;
  }
  return plain;
}

// Stores a value before judging it, so after false the run may hold a bad value and must be
// dropped, as readRun does. An unknown name is refused too, so one misspelt attribute turns the
// whole field into plain text.
bool readAttribute(StyledRun *run, const std::string &name, const std::string &value) {
  if (name == "font") {
    run->font = value;
    return !value.empty();
  }
  if (name == "size") {
    char *end = nullptr;
    const unsigned long size = std::strtoul(value.c_str(), &end, 10);
    // The cast can cut the number, 65537 to 1 for example, but the range test below looks at the
    // uncut one and refuses it.
    run->size = static_cast<uint16_t>(size);
    return !value.empty() && *end == '\0' && size > 0 && size < 65536;
  }
  if (name == "color") {
    char *end = nullptr;
    const unsigned long rgb = std::strtoul(value.c_str() + 1, &end, 16);
    run->color = static_cast<uint32_t>(rgb);
    return value.size() == 7 && value[0] == '#' && *end == '\0';
  }
  if (name == "face") {
    size_t at = 0;
    while (at < value.size()) {
      size_t end = value.find(' ', at);
      if (end == std::string::npos)
        end = value.size();
      const std::string word = value.substr(at, end - at);
      // An empty word comes from a doubled or leading space and is accepted. "bold italic" gives
      // words at 0 and 5; then `at` becomes 12, past the size of 11, and the loop ends.
      bool known = word.empty();
      for (const FaceName &face : kFaces) {
        if (word == face.name) {
          run->face |= face.bit;
          known = true;
        }
      }
      if (!known)
        return false;
      at = end + 1;
    }
    return true;
  }
  return false;
}

// One <run ...>text</run> at `at`; moves `at` past it.
std::optional<StyledRun> readRun(const std::string &form, size_t &at) {
  if (form.compare(at, 4, "<run") != 0)
    return std::nullopt;
  at += 4;
  StyledRun run;
  while (true) {
    while (at < form.size() && form[at] == ' ')
      ++at;
    if (at >= form.size())
      return std::nullopt;
    if (form[at] == '>')
      break;
    // The name is all that stands before the equals sign, and readAttribute takes exact names
    // only, so a space before the sign or a stray word fails the run.
    const size_t equals = form.find("=\"", at);
    if (equals == std::string::npos)
      return std::nullopt;
    const size_t close = form.find('"', equals + 2);
    if (close == std::string::npos)
      return std::nullopt;
    const auto value = unescaped(form.substr(equals + 2, close - equals - 2));
    if (!value || !readAttribute(&run, form.substr(at, equals - at), *value))
      return std::nullopt;
    at = close + 1;
  }
  const size_t end = form.find("</run>", at);
  if (end == std::string::npos)
    return std::nullopt;
  // `at` is still on the bracket that ends the start tag, hence the + 1. A run nested inside the
  // text fails here, since unescaped refuses its angle bracket.
  const auto text = unescaped(form.substr(at + 1, end - at - 1));
  if (!text)
    return std::nullopt;
  run.text = *text;
  at = end + 6;
  return run;
}

// An empty vector is not a failure: the form was right but held no runs, and the field becomes an
// empty text.
std::optional<std::vector<StyledRun>> readRuns(const std::string &stored) {
  const std::string opening = kOpening;
  const std::string closing = kClosing;
  // The length test must come first: it keeps the subtraction from wrapping and the two tags from
  // sharing characters. They are 20 and 21 characters long, so nothing under 41 qualifies.
  if (stored.size() < opening.size() + closing.size() || stored.rfind(opening, 0) != 0 ||
      stored.compare(stored.size() - closing.size(), closing.size(), closing) != 0)
    return std::nullopt;
  const std::string form = stored.substr(0, stored.size() - closing.size());
  std::vector<StyledRun> runs;
  // Each run must start exactly where the one before ended, so even a space or line break between
  // runs breaks the form.
  for (size_t at = opening.size(); at < form.size();) {
    auto run = readRun(form, at);
    if (!run)
      return std::nullopt;
    runs.push_back(std::move(*run));
  }
  return runs;
}

void appendEscaped(std::string *css, const std::string &text) {
  for (const char character : text) {
    switch (character) {
    case '&':
      *css += "&amp;";
      break;
    case '<':
      *css += "&lt;";
      break;
    case '>':
      *css += "&gt;";
      break;
    case '"':
      *css += "&quot;";
      break;
    case '\r':
      *css += "<br>";
      break;
    default:
      *css += character;
    }
  }
}

std::string styleDeclarations(const tbx::CharacterStyle &style) {
  std::string declarations;
  if (style.IsFontEnabled()) {
    // A number the font table has not given out has no name, and the family is then left out.
    if (auto name = fontNameOfNumber(style.GetFont()))
      declarations += "font-family: '" + *name + "';";
  }
  if (style.IsSizeEnabled())
    declarations += "font-size: " + std::to_string(style.GetSize()) + "px;";
  if (style.IsColorEnabled()) {
    const tbx::Color &color = style.GetColor();
    char hex[8];
    std::snprintf(hex, sizeof hex, "#%02X%02X%02X", color.GetRed(), color.GetGreen(),
                  color.GetBlue());
    declarations += std::string("color: ") + hex + ";";
  }
  const uint16_t face = style.IsAnyFaceEnabled() ? style.GetFace() : 0;
  if (face & tbx::kFaceBold)
    declarations += "font-weight: bold;";
  if (face & tbx::kFaceItalic)
    declarations += "font-style: italic;";
  // All three kinds of underline come out as the same plain one, so the CSS no longer tells them
  // apart.
  if (face & (tbx::kFaceUnderline | tbx::kFaceWordUnderline | tbx::kFaceDoubleUnderline))
    declarations += "text-decoration: underline;";
  if (face & tbx::kFaceStrikethrough)
    declarations += "text-decoration: line-through;";
  if (face & tbx::kFaceSmallCaps)
    declarations += "font-variant: small-caps;";
  if (face & tbx::kFaceUppercase)
    declarations += "text-transform: uppercase;";
  if (face & tbx::kFaceLowercase)
    declarations += "text-transform: lowercase;";
  if (face & tbx::kFaceSuperscript)
    declarations += "vertical-align: super;";
  if (face & tbx::kFaceSubscript)
    declarations += "vertical-align: sub;";
  if (face & tbx::kFaceCondensed)
    declarations += "font-stretch: condensed;";
  if (face & tbx::kFaceExtended)
    declarations += "font-stretch: expanded;";
  return declarations;
}

std::mutex &fontTableLock() {
  static std::mutex lock;
  return lock;
}

// Callers hold fontTableLock() while they use the reference. Names are only ever appended, so a
// name keeps its index.
std::vector<std::string> &fontTable() {
  static std::vector<std::string> names;
  return names;
}

} // namespace

uint16_t fontNumberOfName(const std::string &name) {
  std::lock_guard<std::mutex> guard(fontTableLock());
  std::vector<std::string> &names = fontTable();
  for (size_t index = 0; index < names.size(); ++index) {
    if (names[index] == name)
      return static_cast<uint16_t>(index + 1);
  }
  names.push_back(name);
  return static_cast<uint16_t>(names.size());
}

// Returns a copy, because a later push_back may move the strings once the lock is released.
std::optional<std::string> fontNameOfNumber(uint16_t number) {
  std::lock_guard<std::mutex> guard(fontTableLock());
  const std::vector<std::string> &names = fontTable();
  if (number == 0 || number > names.size())
    return std::nullopt;
  return names[number - 1];
}

CalculationValue valueOfStoredText(const std::string &stored) {
  const auto runs = readRuns(stored);
  if (!runs)
    return CalculationValue::text(stored);
  tbx::TextUniquePtr text;
  for (const StyledRun &run : *runs) {
    tbx::TextUniquePtr piece;
    assignUtf8(*piece, run.text);
    tbx::CharacterStyleUniquePtr style;
    if (run.font)
      style->SetFont(fontNumberOfName(*run.font));
    if (run.size)
      style->SetSize(*run.size);
    if (run.face != 0)
      style->SetFace(run.face);
    if (run.color) {
      // Each cast keeps the low eight bits: 0xCC8040 gives 0xCC, then 0xCC80 cut to 0x80, then
      // 0x40.
      tbx::ColorUniquePtr color(static_cast<uint8_t>(*run.color >> 16),
                                static_cast<uint8_t>(*run.color >> 8),
                                static_cast<uint8_t>(*run.color));
      style->SetColor(*color);
    }
    // Taken before the append, so it is where the piece will begin: "Hello" gets start 0 and
    // length 5, a following " you" start 5 and length 4. GetSize measures the converted text,
    // whereas run.text counts UTF-8 bytes.
    const uint32_t start = text->GetSize();
    text->AppendText(*piece);
    if (piece->GetSize() > 0)
      text->SetStyle(*style, start, piece->GetSize());
  }
  tbx::DataUniquePtr data;
  tbx::LocaleUniquePtr locale(tbx::Locale::kCurrent);
  data->SetAsText(*text, *locale);
  return valueFromData(*data);
}

std::string cssOfValue(const CalculationValue &value) {
  std::string css;
  // The cast checks nothing at run time; it relies on original() holding a tbx::Data.
  auto original = std::static_pointer_cast<const tbx::Data>(value.original());
  if (!original || value.type() != CalculationValue::Type::Text) {
    appendEscaped(&css, value.asText());
    return css;
  }
  const tbx::Text &text = original->GetAsText();
  const uint32_t size = text.GetSize();
  tbx::CharacterStyleUniquePtr runStyle;
  tbx::CharacterStyleUniquePtr style;
  uint32_t runStart = 0;
  // Runs one step past the last character to close the final span. With "ab" bold and "c" plain,
  // position 2 closes 0 to 2 and position 3 closes 2 to 3. An empty text gives no span.
  for (uint32_t position = 0; position <= size; ++position) {
    if (position < size)
      text.GetStyle(*style, position);
    if (position > 0 && (position == size || *style != *runStyle)) {
      tbx::TextUniquePtr piece;
      piece->SetText(text, runStart, position - runStart);
      const std::string declarations = styleDeclarations(*runStyle);
      css += "<span style=\"" + declarations + "\">";
      appendEscaped(&css, textToUtf8(*piece));
      css += "</span>";
      runStart = position;
    }
    if (position < size)
      *runStyle = *style;
  }
  return css;
}

} // namespace tbx_host
