// The Tb_ entry points of texts, colours and character styles.
#include "host/sdk/EntryPoint.h"
#include "host/sdk/SdkObjects.h"
#include "host/sdk/TextEncodingConversion.h"
#include "host/sdk/TextRange.h"

#include <cstring>
#include <unicode/uchar.h>

using namespace tbx_sdk;

namespace {

// Lets a caller create, edit, search, compare and free texts, colours and character styles through
// opaque handles. Each entry point runs its work as a lambda under runEntryPoint or
// runVoidEntryPoint, which also receive the function's name and the caller's error record. A text
// is a run of UTF-16 units with an optional list of styles beside it, so positions and counts are
// in units, not characters. A character style holds its colour twice, in value and in colorView;
// the functions here that change the colour write both, because Tb_CharacterStyle_GetColor hands
// out a pointer to the second. An object made by a constructor function is freed by the Delete
// function of its type.
constexpr uint32_t notFound = tbx::Text::npos;

// Folds unit by unit with ICU's simple case folding, which maps one character to one character.
// The result therefore has the length of the input, and a position found in the folded text is
// valid in the original. A full folding would break that: "ß" would become "ss" and shift
// everything after it.
std::u16string foldedCase(const std::u16string &units) {
  std::u16string folded(units);
  // Halves of surrogate pairs are not characters by themselves and stay as they are, so letters
  // outside the Basic Multilingual Plane match only in the same case.
  for (char16_t &unit : folded)
    if (unit < 0xD800 || unit > 0xDFFF)
      unit = static_cast<char16_t>(u_foldCase(unit, U_FOLD_CASE_DEFAULT));
  return folded;
}

// Translates the "no match" of the standard library, a size_t, into the 32-bit notFound
// explicitly, so that the result does not depend on how a cast would shorten npos.
uint32_t foundPosition(size_t position) {
  return position == std::u16string::npos ? notFound : static_cast<uint32_t>(position);
}

// Read in one pass without a branch per byte, which the compiler turns into vector
// instructions: nearly every text a plug-in assigns from UTF-8 is ASCII.
bool isAscii(std::string_view bytes) {
  // Collects the bits of all bytes; the top bit ends up set as soon as one byte has it. For
  // example 0x41 and 0xC3 combine to 0xC3, which is not below 0x80. An empty input leaves 0 and
  // counts as ASCII.
  unsigned char allBytes = 0;
  for (const char byte : bytes)
    allBytes |= static_cast<unsigned char>(byte);
  return allBytes < 0x80;
}

// Only reinterprets the caller's units and copies nothing, so the view must not be used after the
// caller's memory is gone.
std::u16string_view unitsOf(const uint16_t *units, size_t length) {
  return {reinterpret_cast<const char16_t *>(units), length};
}

// Writes the bytes of a range of the text in an encoding into the buffer, cut after the last
// whole character that fits into `capacity` bytes; answers how many.
size_t writeBytesOfRange(const tbx::Text *text, char *buffer, uint32_t capacity, uint32_t position,
                         uint32_t count, int32_t encoding) {
  const TextObject &source = the(required(text, "text"));
  // The range is clipped before substr sees it, because substr throws for a start past the end.
  TextRange range = clipRange(source.units().size(), position, count);
  // The buffer is needed only if something can be written, so this check is skipped for a capacity
  // of 0 or an empty range.
  if (capacity > 0 && range.length > 0)
    required(buffer, "buffer");
  return encodeUnitsInto(encoding,
                         std::u16string_view(source.units()).substr(range.start, range.length),
                         buffer, capacity);
}

} // namespace

tbx::Text *Tb_Text_Constructor1(tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error, [] { return handle<tbx::Text>(new TextObject); });
}

void Tb_Text_Delete(tbx::Text *text, tbx::ErrorRecord *error) {
  // The handle is turned back into a TextObject pointer first, so that delete runs the destructor
  // of the type that Tb_Text_Constructor1 allocated.
  runVoidEntryPoint(__func__, error, [&] { delete object<TextObject>(text); });
}

uint32_t Tb_Text_GetSize(const tbx::Text *text, tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error, [&] {
    return static_cast<uint32_t>(the(required(text, "text")).units().size());
  });
}

// Takes no length, so the bytes must carry their own terminator; Tb_Text_AssignWithLength is the
// one to use for bytes that may contain zeros.
void Tb_Text_Assign(tbx::Text *text, const char *bytes, int32_t encoding, tbx::ErrorRecord *error) {
  runVoidEntryPoint(__func__, error, [&] {
    the(required(text, "text")).assignPlain(decodeToUnits(encoding, required(bytes, "string")));
  });
}

void Tb_Text_AssignWithLength(tbx::Text *text, const char *bytes, uint32_t length, int32_t encoding,
                              tbx::ErrorRecord *error) {
  runVoidEntryPoint(__func__, error, [&] {
    if (length > 0)
      required(bytes, "bytes");
    // With a length of 0 the pointer was not checked and may be null, so the view is built over an
    // empty literal instead.
    const std::string_view source(length ? bytes : "", length);
    TextObject &target = the(required(text, "text"));
    // In ASCII each byte is exactly one UTF-16 unit with the same value, so UTF-8 input of this
    // kind can skip the decoder. Other encodings take the general path even if their bytes are all
    // below 0x80, since there such bytes need not mean ASCII characters.
    if (encoding == tbx::kEncodingUTF8 && isAscii(source))
      target.assignAscii(source);
    else
      target.assignPlain(decodeToUnits(encoding, source));
  });
}

void Tb_Text_AssignUnicode(tbx::Text *text, const uint16_t *units, tbx::ErrorRecord *error) {
  runVoidEntryPoint(__func__, error, [&] {
    required(units, "UTF-16 string");
    size_t length = 0;
    // Counts units up to the first zero unit, so the caller must end the string with one. A
    // character stored as a surrogate pair counts as two.
    while (units[length] != 0)
      ++length;
    the(required(text, "text")).assignPlain(unitsOf(units, length));
  });
}

void Tb_Text_AssignUnicodeWithLength(tbx::Text *text, const uint16_t *units, uint32_t length,
                                     tbx::ErrorRecord *error) {
  runVoidEntryPoint(__func__, error, [&] {
    // Null units are accepted together with a length of 0, which assigns an empty text. Zero units
    // inside the given length are kept, as nothing searches for a terminator here.
    if (length > 0)
      required(units, "UTF-16 units");
    the(required(text, "text"))
        .assignPlain(length ? unitsOf(units, length) : std::u16string_view());
  });
}

// Copies raw units without a terminator and without knowing the size of the destination. The
// caller must provide room for the part of the range that lies inside the text.
void Tb_Text_GetUnicode(const tbx::Text *text, uint16_t *destination, uint32_t position,
                        uint32_t count, tbx::ErrorRecord *error) {
  runVoidEntryPoint(__func__, error, [&] {
    const TextObject &source = the(required(text, "text"));
    TextRange range = clipRange(source.units().size(), position, count);
    // An empty range never touches the destination, so that pointer is checked only when there is
    // something to copy. The size is in bytes: 3 units copy 6 bytes.
    if (range.length > 0)
      std::memcpy(required(destination, "destination"), source.units().data() + range.start,
                  range.length * sizeof(char16_t));
  });
}

void Tb_Text_GetBytes(const tbx::Text *text, char *buffer, uint32_t bufferSize, uint32_t position,
                      uint32_t count, int32_t encoding, tbx::ErrorRecord *error) {
  runVoidEntryPoint(__func__, error, [&] {
    // Checked here in any case, even for an empty range, because the terminating zero is written
    // regardless of how many bytes precede it.
    required(buffer, "buffer");
    // The number of bytes written is also the index of the terminator: after 3 bytes, the zero
    // goes to buffer[3].
    buffer[writeBytesOfRange(text, buffer, bufferSize, position, count, encoding)] = 0;
  });
}

// Unlike Tb_Text_GetBytes it writes no terminator; the caller learns the end of the bytes from the
// returned count.
uint32_t Tb_Text_GetBytesEx(const tbx::Text *text, char *buffer, uint32_t bufferSize,
                            uint32_t position, uint32_t count, int32_t encoding,
                            tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error, [&] {
    return static_cast<uint32_t>(
        writeBytesOfRange(text, buffer, bufferSize, position, count, encoding));
  });
}

void Tb_Text_SetText(tbx::Text *text, const tbx::Text *source, uint32_t position, uint32_t count,
                     tbx::ErrorRecord *error) {
  runVoidEntryPoint(__func__, error, [&] {
    TextObject &target = the(required(text, "text"));
    const TextObject &from = the(required(source, "source text"));
    TextRange range = clipRange(from.units().size(), position, count);
    // Also covers an empty source, where start and length are both 0.
    if (range.start == 0 && range.length == from.units().size()) {
      target = from; // the whole text: its units are shared, not copied
      return;
    }
    // The part is built in a separate text and then moved into the target. Source and target may
    // be the same object, and writing into it directly would change the units still being read. It
    // also leaves the target as it was if building the copy throws.
    TextObject copy;
    copy.replace(0, 0, from, range.start, range.length);
    target = std::move(copy);
  });
}

void Tb_Text_AppendText(tbx::Text *text, const tbx::Text *source, uint32_t position, uint32_t count,
                        tbx::ErrorRecord *error) {
  runVoidEntryPoint(__func__, error, [&] {
    TextObject &target = the(required(text, "text"));
    const TextObject &from = the(required(source, "source text"));
    TextRange range = clipRange(from.units().size(), position, count);
    // Appending is a replacement of 0 units at the end. The range refers to the source, while the
    // first two arguments refer to the target.
    target.replace(target.units().size(), 0, from, range.start, range.length);
  });
}

void Tb_Text_InsertText(tbx::Text *text, const tbx::Text *source, uint32_t position,
                        tbx::ErrorRecord *error) {
  runVoidEntryPoint(__func__, error, [&] {
    TextObject &target = the(required(text, "text"));
    const TextObject &from = the(required(source, "source text"));
    // A position equal to the size is allowed and appends: a text of 3 units accepts 0 to 3 and
    // refuses 4. A position beyond that is an error here, not clipped as in the range functions.
    if (position > target.units().size())
      throw EntryFailure("position " + std::to_string(position) + " is past the end of a text of " +
                         std::to_string(target.units().size()) + " units");
    target.replace(position, 0, from, 0, from.units().size());
  });
}

void Tb_Text_DeleteText(tbx::Text *text, uint32_t position, uint32_t count,
                        tbx::ErrorRecord *error) {
  runVoidEntryPoint(__func__, error, [&] {
    TextObject &target = the(required(text, "text"));
    TextRange range = clipRange(target.units().size(), position, count);
    // Deleting is a replacement of the range by nothing, so it goes through the same replace as
    // appending and inserting.
    target.replace(range.start, range.length, TextObject(), 0, 0);
  });
}

// Compares units only; styles play no part. A start past the end gives notFound, and an empty
// needle is found at the start position itself as long as that is not past the end.
uint32_t Tb_Text_Find(const tbx::Text *text, const tbx::Text *needle, uint32_t position,
                      tbx::ErrorRecord *error) {
  return runEntryPoint(
      __func__, error,
      [&] {
        const TextObject &haystack = the(required(text, "text"));
        const TextObject &sought = the(required(needle, "text to find"));
        return foundPosition(haystack.units().find(sought.units(), position));
      },
      notFound);
}

uint32_t Tb_Text_FindPrev(const tbx::Text *text, const tbx::Text *needle, uint32_t position,
                          tbx::ErrorRecord *error) {
  return runEntryPoint(
      __func__, error,
      [&] {
        const TextObject &haystack = the(required(text, "text"));
        const TextObject &sought = the(required(needle, "text to find"));
        // notFound as the position means "search from the end" and is widened to the library's own
        // npos. Any other value is the last position at which a match may start: looking for "ab"
        // in "abab", position 1 gives 0 and position 2 gives 2.
        size_t from = position == notFound ? std::u16string::npos : size_t(position);
        return foundPosition(haystack.units().rfind(sought.units(), from));
      },
      notFound);
}

uint32_t Tb_Text_FindIgnoringCase(const tbx::Text *text, const tbx::Text *needle, uint32_t position,
                                  tbx::ErrorRecord *error) {
  return runEntryPoint(
      __func__, error,
      [&] {
        const TextObject &haystack = the(required(text, "text"));
        const TextObject &sought = the(required(needle, "text to find"));
        // Both sides are folded in full on each call, so the cost grows with the whole text even
        // when the search starts near its end. The position needs no adjustment, since folding
        // keeps the length.
        return foundPosition(foldedCase(std::u16string(haystack.units()))
                                 .find(foldedCase(std::u16string(sought.units())), position));
      },
      notFound);
}

void Tb_Text_GetStyle(const tbx::Text *text, tbx::CharacterStyle *style, uint32_t position,
                      tbx::ErrorRecord *error) {
  runVoidEntryPoint(__func__, error, [&] {
    const TextObject &source = the(required(text, "text"));
    CharacterStyleObject &target = the(required(style, "character style"));
    // The position must name an existing unit, so the size itself is refused, unlike in
    // Tb_Text_InsertText, and an empty text has no valid position.
    if (position >= source.units().size())
      throw EntryFailure("position " + std::to_string(position) + " is past the end of a text of " +
                         std::to_string(source.units().size()) + " units");
    target.value = source.styleAt(position);
    // Keeps the copy of the colour that Tb_CharacterStyle_GetColor exposes in step with the style
    // just read.
    target.colorView.value = target.value.color;
  });
}

void Tb_Text_SetStyle(tbx::Text *text, const tbx::CharacterStyle *style, uint32_t position,
                      uint32_t count, tbx::ErrorRecord *error) {
  runVoidEntryPoint(__func__, error, [&] {
    TextObject &target = the(required(text, "text"));
    const StyleValue &value = the(required(style, "character style")).value;
    TextRange range = clipRange(target.units().size(), position, count);
    // An empty list stands for a text without styles of its own. Before the first style is set it
    // is filled with one default entry per unit, so that an index into styles is the index of the
    // unit. With 5 units, position 1 and count 2, five defaults are created and entries 1 and 2
    // are then overwritten.
    if (target.styles.empty())
      target.styles.assign(target.units().size(), StyleValue());
    std::fill_n(target.styles.begin() + static_cast<std::ptrdiff_t>(range.start), range.length,
                value);
  });
}

// Two texts with the same units are equal even if their styles differ.
bool Tb_Text_operatorEQ(const tbx::Text *text, const tbx::Text *other, tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error, [&] {
    return the(required(text, "text")).units() == the(required(other, "other text")).units();
  });
}

tbx::Color *Tb_Color_Constructor1(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha,
                                  tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error, [&] {
    return handle<tbx::Color>(new ColorObject{ColorValue{red, green, blue, alpha}});
  });
}

void Tb_Color_Delete(tbx::Color *color, tbx::ErrorRecord *error) {
  runVoidEntryPoint(__func__, error, [&] { delete object<ColorObject>(color); });
}

uint8_t Tb_Color_GetRed(const tbx::Color *color, tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error, [&] { return the(required(color, "colour")).value.red; });
}

uint8_t Tb_Color_GetGreen(const tbx::Color *color, tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error, [&] { return the(required(color, "colour")).value.green; });
}

uint8_t Tb_Color_GetBlue(const tbx::Color *color, tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error, [&] { return the(required(color, "colour")).value.blue; });
}

uint8_t Tb_Color_GetAlpha(const tbx::Color *color, tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error, [&] { return the(required(color, "colour")).value.alpha; });
}

void Tb_Color_operatorAS(tbx::Color *color, const tbx::Color *source, tbx::ErrorRecord *error) {
  runVoidEntryPoint(__func__, error, [&] {
    // Only the colour value is copied; both objects stay separate and are still deleted
    // separately.
    the(required(color, "colour")).value = the(required(source, "source colour")).value;
  });
}

bool Tb_Color_operatorEQ(const tbx::Color *color, const tbx::Color *other,
                         tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error, [&] {
    return the(required(color, "colour")).value == the(required(other, "other colour")).value;
  });
}

tbx::CharacterStyle *Tb_CharacterStyle_Constructor1(tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error,
                       [] { return handle<tbx::CharacterStyle>(new CharacterStyleObject); });
}

void Tb_CharacterStyle_Delete(tbx::CharacterStyle *style, tbx::ErrorRecord *error) {
  runVoidEntryPoint(__func__, error, [&] { delete object<CharacterStyleObject>(style); });
}

namespace {
// Two overloads, so that a const handle yields a value that can only be read, while the setters
// get one they can write through.
const StyleValue &styleOf(const tbx::CharacterStyle *style) {
  return the(required(style, "character style")).value;
}
StyleValue &styleOf(tbx::CharacterStyle *style) {
  return the(required(style, "character style")).value;
}
} // namespace

bool Tb_CharacterStyle_IsFontEnabled(const tbx::CharacterStyle *style, tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error, [&] { return styleOf(style).fontEnabled; });
}

uint16_t Tb_CharacterStyle_GetFont(const tbx::CharacterStyle *style, tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error, [&] { return styleOf(style).font; });
}

void Tb_CharacterStyle_SetFont(tbx::CharacterStyle *style, uint16_t font, tbx::ErrorRecord *error) {
  runVoidEntryPoint(__func__, error, [&] {
    styleOf(style).font = font;
    // The flag records that a font was chosen, so font 0 also counts as set. The setters for face,
    // size and colour follow the same pattern.
    styleOf(style).fontEnabled = true;
  });
}

bool Tb_CharacterStyle_IsAnyFaceEnabled(const tbx::CharacterStyle *style, tbx::ErrorRecord *error) {
  // Answers the flag, not the face bits: after Tb_CharacterStyle_SetFace with 0 this is still
  // true.
  return runEntryPoint(__func__, error, [&] { return styleOf(style).faceEnabled; });
}

uint16_t Tb_CharacterStyle_GetFace(const tbx::CharacterStyle *style, tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error, [&] { return styleOf(style).face; });
}

void Tb_CharacterStyle_SetFace(tbx::CharacterStyle *style, uint16_t face, tbx::ErrorRecord *error) {
  runVoidEntryPoint(__func__, error, [&] {
    styleOf(style).face = face;
    styleOf(style).faceEnabled = true;
  });
}

bool Tb_CharacterStyle_IsSizeEnabled(const tbx::CharacterStyle *style, tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error, [&] { return styleOf(style).sizeEnabled; });
}

uint16_t Tb_CharacterStyle_GetSize(const tbx::CharacterStyle *style, tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error, [&] { return styleOf(style).size; });
}

void Tb_CharacterStyle_SetSize(tbx::CharacterStyle *style, uint16_t size, tbx::ErrorRecord *error) {
  runVoidEntryPoint(__func__, error, [&] {
    styleOf(style).size = size;
    styleOf(style).sizeEnabled = true;
  });
}

bool Tb_CharacterStyle_IsColorEnabled(const tbx::CharacterStyle *style, tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error, [&] { return styleOf(style).colorEnabled; });
}

const tbx::Color *Tb_CharacterStyle_GetColor(const tbx::CharacterStyle *style,
                                             tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error, [&] {
    const CharacterStyleObject &source = the(required(style, "character style"));
    // The colour handed out is a member of the style. It must not be deleted by the caller, ends
    // with the style, and shows a later change made to the style's colour.
    return handle<tbx::Color>(&source.colorView);
  });
}

void Tb_CharacterStyle_SetColor(tbx::CharacterStyle *style, const tbx::Color *color,
                                tbx::ErrorRecord *error) {
  runVoidEntryPoint(__func__, error, [&] {
    CharacterStyleObject &target = the(required(style, "character style"));
    target.value.color = the(required(color, "colour")).value;
    target.value.colorEnabled = true;
    // A caller may still hold the pointer from Tb_CharacterStyle_GetColor, so the exposed colour
    // must change together with the value.
    target.colorView.value = target.value.color;
  });
}

void Tb_CharacterStyle_DisableAll(tbx::CharacterStyle *style, tbx::ErrorRecord *error) {
  runVoidEntryPoint(__func__, error, [&] {
    CharacterStyleObject &target = the(required(style, "character style"));
    // Replaces the whole value, so the font, face, size and colour set before are lost, not merely
    // switched off.
    target.value = StyleValue();
    target.colorView.value = target.value.color;
  });
}

void Tb_CharacterStyle_operatorAS(tbx::CharacterStyle *style, const tbx::CharacterStyle *source,
                                  tbx::ErrorRecord *error) {
  runVoidEntryPoint(__func__, error, [&] {
    CharacterStyleObject &target = the(required(style, "character style"));
    target.value = styleOf(source);
    // Only the value is assigned, so the exposed colour has to be brought up to date by hand; its
    // address does not change.
    target.colorView.value = target.value.color;
  });
}

bool Tb_CharacterStyle_operatorEQ(const tbx::CharacterStyle *style,
                                  const tbx::CharacterStyle *other, tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error, [&] { return styleOf(style).sameAs(styleOf(other)); });
}
