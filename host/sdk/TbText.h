// Host texts: UTF-16 units with one character style per unit, their styles and colours, and the
// host's numbered text encodings.
#pragma once

#include "host/sdk/TbError.h"

#include <cstdint>

namespace tbx {

// Offers plug-in code the host's styled text, colours and character styles without showing how
// they are stored. Flat functions work on opaque pointers and report through an ErrorRecord; the
// inline classes at the end call them through detail::checked and add default arguments and
// operators. Bytes enter a text through the Assign calls and leave through the GetBytes calls,
// with an encoding number at both points, while everything in between counts UTF-16 units. A style
// is read into or applied from a separate CharacterStyle object, which in turn can carry a colour.
class Text;
class CharacterStyle;
class Color;

// The host's text encoding numbers. kEncodingNative is UTF-8 on this system.
enum TextEncoding : int32_t {
  // The default encoding of Text::Assign, GetBytes and their variants. These numbers cross the SDK
  // boundary as plain int32_t, so existing values must keep their meaning.
  kEncodingNative = 0,
  kEncodingUTF8 = 1,
  kEncodingDOSLatin = 2,      // IBM 850
  kEncodingWindowsLatin1 = 3, // Windows-1252
  kEncodingMacRoman = 4,
  // Differs from Windows-1252 in bytes 0x80 to 0x9F: 0x80 is a control character here and the euro
  // sign there.
  kEncodingISO8859_1 = 5,
  // In the Shift-JIS encodings a character can take two bytes, so a byte count says nothing exact
  // about the number of units.
  kEncodingShiftJISMac = 6,
  kEncodingShiftJISWindows = 7,
  kEncodingKoreanMac = 8,
  kEncodingKoreanWindows = 9,
  kEncodingKoreanJohab = 10,
  kEncodingChineseTradMac = 11,
  kEncodingChineseTradWindows = 12,
  kEncodingChineseSimpMac = 13,
  kEncodingChineseSimpWindows = 14,
  kEncodingCyrillicMac = 15,
  kEncodingCyrillicWindows = 16, // Windows-1251
  kEncodingISO8859_5 = 17,
  kEncodingCentralEuropeMac = 18,
  kEncodingEasternEuropeWindows = 19, // Windows-1250
  kEncodingISO8859_2 = 20,
  kEncodingTurkishMac = 21,
  kEncodingTurkishWindows = 22,
  kEncodingISO8859_3 = 23,
  kEncodingISO8859_9 = 24,
  kEncodingBalticWindows = 25,
  kEncodingISO8859_4 = 26,
  kEncodingArabicMac = 27,
  kEncodingArabicWindows = 28,
  kEncodingISO8859_6 = 29,
  kEncodingGreekMac = 30,
  kEncodingGreekWindows = 31,
  kEncodingISO8859_7 = 32,
  kEncodingHebrewMac = 33,
  kEncodingHebrewWindows = 34,
  kEncodingISO8859_8 = 35,
  // Close to ISO 8859-1 but with the euro sign at 0xA4, where that one has the general currency
  // sign.
  kEncodingISO8859_15 = 36,
};

// Face bits of a character style.
enum CharacterFace : uint16_t {
  // Each face is a bit of its own, so faces combine with |: bold and italic together are 0x0100 |
  // 0x0200 = 0x0300.
  kFaceStrikethrough = 0x0001,
  kFaceSmallCaps = 0x0002,
  kFaceSuperscript = 0x0004,
  kFaceSubscript = 0x0008,
  kFaceUppercase = 0x0010,
  kFaceLowercase = 0x0020,
  kFaceWordUnderline = 0x0040,
  kFaceDoubleUnderline = 0x0080,
  kFaceBold = 0x0100,
  kFaceItalic = 0x0200,
  kFaceUnderline = 0x0400,
  // The values jump from 0x0400 to 0x2000; the bits 0x0800 and 0x1000 have no name here.
  kFaceCondensed = 0x2000,
  kFaceExtended = 0x4000,
};

} // namespace tbx

// Text. Positions and counts are in UTF-16 units; a count of 0xFFFFFFFF means "to the end".
TBX_API tbx::Text *Tb_Text_Constructor1(tbx::ErrorRecord *error);
TBX_API void Tb_Text_Delete(tbx::Text *text, tbx::ErrorRecord *error);
// Counts units, not characters: U+1F600 is a surrogate pair and counts as 2.
TBX_API uint32_t Tb_Text_GetSize(const tbx::Text *text, tbx::ErrorRecord *error);
// From a NUL-terminated byte string in a host encoding; bytes the encoding cannot decode become
// U+FFFD.
TBX_API void Tb_Text_Assign(tbx::Text *text, const char *bytes, int32_t encoding,
                            tbx::ErrorRecord *error);
// From `length` bytes in a host encoding; NUL bytes become U+0000.
TBX_API void Tb_Text_AssignWithLength(tbx::Text *text, const char *bytes, uint32_t length,
                                      int32_t encoding, tbx::ErrorRecord *error);
// Has no count argument, so the end can come only from the units themselves; the variant below
// takes the count from the caller.
TBX_API void Tb_Text_AssignUnicode(tbx::Text *text, const uint16_t *units, tbx::ErrorRecord *error);
// The length is in 16-bit units, not bytes: 3 units occupy 6 bytes.
TBX_API void Tb_Text_AssignUnicodeWithLength(tbx::Text *text, const uint16_t *units,
                                             uint32_t length, tbx::ErrorRecord *error);
// Copies exactly the units of the range (clipped to the text) into `destination`, no terminator.
TBX_API void Tb_Text_GetUnicode(const tbx::Text *text, uint16_t *destination, uint32_t position,
                                uint32_t count, tbx::ErrorRecord *error);
// Converts the range into at most `bufferSize` bytes of whole characters, then writes a NUL
// after the last byte: the buffer must hold bufferSize + 1 bytes. A character the encoding
// lacks becomes "?".
TBX_API void Tb_Text_GetBytes(const tbx::Text *text, char *buffer, uint32_t bufferSize,
                              uint32_t position, uint32_t count, int32_t encoding,
                              tbx::ErrorRecord *error);
// As Tb_Text_GetBytes without the NUL; answers the number of bytes written.
TBX_API uint32_t Tb_Text_GetBytesEx(const tbx::Text *text, char *buffer, uint32_t bufferSize,
                                    uint32_t position, uint32_t count, int32_t encoding,
                                    tbx::ErrorRecord *error);
// Replaces the text by a range of another (styles included).
TBX_API void Tb_Text_SetText(tbx::Text *text, const tbx::Text *source, uint32_t position,
                             uint32_t count, tbx::ErrorRecord *error);
TBX_API void Tb_Text_AppendText(tbx::Text *text, const tbx::Text *source, uint32_t position,
                                uint32_t count, tbx::ErrorRecord *error);
// Takes no range of the source, unlike append and set; the position refers to the receiving text.
TBX_API void Tb_Text_InsertText(tbx::Text *text, const tbx::Text *source, uint32_t position,
                                tbx::ErrorRecord *error);
TBX_API void Tb_Text_DeleteText(tbx::Text *text, uint32_t position, uint32_t count,
                                tbx::ErrorRecord *error);
// First position at or after `position` where `needle` occurs, 0xFFFFFFFF when none.
TBX_API uint32_t Tb_Text_Find(const tbx::Text *text, const tbx::Text *needle, uint32_t position,
                              tbx::ErrorRecord *error);
// Last position at or before `position` where `needle` starts, 0xFFFFFFFF when none.
TBX_API uint32_t Tb_Text_FindPrev(const tbx::Text *text, const tbx::Text *needle, uint32_t position,
                                  tbx::ErrorRecord *error);
// As Tb_Text_Find with simple Unicode case folding.
TBX_API uint32_t Tb_Text_FindIgnoringCase(const tbx::Text *text, const tbx::Text *needle,
                                          uint32_t position, tbx::ErrorRecord *error);
// Fills a style object that the caller has made beforehand, instead of answering a new one.
TBX_API void Tb_Text_GetStyle(const tbx::Text *text, tbx::CharacterStyle *style, uint32_t position,
                              tbx::ErrorRecord *error);
TBX_API void Tb_Text_SetStyle(tbx::Text *text, const tbx::CharacterStyle *style, uint32_t position,
                              uint32_t count, tbx::ErrorRecord *error);
// Same units (styles are not compared).
TBX_API bool Tb_Text_operatorEQ(const tbx::Text *text, const tbx::Text *other,
                                tbx::ErrorRecord *error);

// Colour, 0 to 255 per component.
TBX_API tbx::Color *Tb_Color_Constructor1(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha,
                                          tbx::ErrorRecord *error);
TBX_API void Tb_Color_Delete(tbx::Color *color, tbx::ErrorRecord *error);
TBX_API uint8_t Tb_Color_GetRed(const tbx::Color *color, tbx::ErrorRecord *error);
TBX_API uint8_t Tb_Color_GetGreen(const tbx::Color *color, tbx::ErrorRecord *error);
TBX_API uint8_t Tb_Color_GetBlue(const tbx::Color *color, tbx::ErrorRecord *error);
TBX_API uint8_t Tb_Color_GetAlpha(const tbx::Color *color, tbx::ErrorRecord *error);
TBX_API void Tb_Color_operatorAS(tbx::Color *color, const tbx::Color *source,
                                 tbx::ErrorRecord *error);
TBX_API bool Tb_Color_operatorEQ(const tbx::Color *color, const tbx::Color *other,
                                 tbx::ErrorRecord *error);

// Character style: font id, face bits, size and colour, each enabled or not. A new style has
// every property disabled.
TBX_API tbx::CharacterStyle *Tb_CharacterStyle_Constructor1(tbx::ErrorRecord *error);
TBX_API void Tb_CharacterStyle_Delete(tbx::CharacterStyle *style, tbx::ErrorRecord *error);
TBX_API bool Tb_CharacterStyle_IsFontEnabled(const tbx::CharacterStyle *style,
                                             tbx::ErrorRecord *error);
TBX_API uint16_t Tb_CharacterStyle_GetFont(const tbx::CharacterStyle *style,
                                           tbx::ErrorRecord *error);
TBX_API void Tb_CharacterStyle_SetFont(tbx::CharacterStyle *style, uint16_t font,
                                       tbx::ErrorRecord *error);
// One answer for the face bits as a group; which faces are meant has to be read from
// Tb_CharacterStyle_GetFace.
TBX_API bool Tb_CharacterStyle_IsAnyFaceEnabled(const tbx::CharacterStyle *style,
                                                tbx::ErrorRecord *error);
TBX_API uint16_t Tb_CharacterStyle_GetFace(const tbx::CharacterStyle *style,
                                           tbx::ErrorRecord *error);
TBX_API void Tb_CharacterStyle_SetFace(tbx::CharacterStyle *style, uint16_t face,
                                       tbx::ErrorRecord *error);
TBX_API bool Tb_CharacterStyle_IsSizeEnabled(const tbx::CharacterStyle *style,
                                             tbx::ErrorRecord *error);
TBX_API uint16_t Tb_CharacterStyle_GetSize(const tbx::CharacterStyle *style,
                                           tbx::ErrorRecord *error);
TBX_API void Tb_CharacterStyle_SetSize(tbx::CharacterStyle *style, uint16_t size,
                                       tbx::ErrorRecord *error);
TBX_API bool Tb_CharacterStyle_IsColorEnabled(const tbx::CharacterStyle *style,
                                              tbx::ErrorRecord *error);
// Answers a pointer to a const colour, where Tb_Text_GetStyle fills an object of the caller.
// Assign it into a colour of your own if you want to keep the value.
TBX_API const tbx::Color *Tb_CharacterStyle_GetColor(const tbx::CharacterStyle *style,
                                                     tbx::ErrorRecord *error);
TBX_API void Tb_CharacterStyle_SetColor(tbx::CharacterStyle *style, const tbx::Color *color,
                                        tbx::ErrorRecord *error);
TBX_API void Tb_CharacterStyle_DisableAll(tbx::CharacterStyle *style, tbx::ErrorRecord *error);
TBX_API void Tb_CharacterStyle_operatorAS(tbx::CharacterStyle *style,
                                          const tbx::CharacterStyle *source,
                                          tbx::ErrorRecord *error);
// Same enabled properties with the same values.
TBX_API bool Tb_CharacterStyle_operatorEQ(const tbx::CharacterStyle *style,
                                          const tbx::CharacterStyle *other,
                                          tbx::ErrorRecord *error);

namespace tbx {

// Objects of these classes are made and deleted by the SDK (through the holders of
// TbHolders.h); plug-in code only ever holds pointers and references to them.
class Text {
public:
  // Serves two purposes: as a count it means "to the end", and as an answer of the find methods it
  // means "not found". Compare a found position with it before doing arithmetic on it.
  static constexpr uint32_t npos = 0xFFFFFFFF;

  // No constructor is available because the class has no storage; TextUniquePtr gets a text from
  // the SDK.
  Text() = delete;
  Text(const Text &) = delete;
  // SetText with its defaults takes the range from 0 to the end, so the whole source is copied
  // along with its styles.
  Text &operator=(const Text &source) {
    SetText(source);
    return *this;
  }
  // Chosen by a delete expression on a Text, so the memory returns through Tb_Text_Delete and not
  // through the plug-in's own heap.
  static void operator delete(void *text) {
    ErrorRecord ignored; // deleting never raises
    Tb_Text_Delete(static_cast<Text *>(text), &ignored);
  }

  uint32_t GetSize() const {
    return detail::checked([&](ErrorRecord &e) { return Tb_Text_GetSize(this, &e); });
  }
  // Stops at the first NUL. With the default UTF-8 the two bytes C3 A9 become the single unit
  // U+00E9.
  void Assign(const char *bytes, int32_t encoding = kEncodingNative) {
    detail::checked([&](ErrorRecord &e) { Tb_Text_Assign(this, bytes, encoding, &e); });
  }
  // Use this one for bytes without a terminator or with NUL bytes inside: the bytes 61 00 62 with
  // length 3 give three units.
  void AssignWithLength(const char *bytes, uint32_t length, int32_t encoding = kEncodingNative) {
    detail::checked(
        [&](ErrorRecord &e) { Tb_Text_AssignWithLength(this, bytes, length, encoding, &e); });
  }
  void AssignUnicode(const uint16_t *units) {
    detail::checked([&](ErrorRecord &e) { Tb_Text_AssignUnicode(this, units, &e); });
  }
  void AssignUnicodeWithLength(const uint16_t *units, uint32_t length) {
    detail::checked(
        [&](ErrorRecord &e) { Tb_Text_AssignUnicodeWithLength(this, units, length, &e); });
  }
  // char16_t and uint16_t are different types of the same width here, so UTF-16 literals need this
  // cast. The converted pointer selects the overload above, which keeps the call from recursing.
  void AssignUnicodeWithLength(const char16_t *units, uint32_t length) {
    AssignUnicodeWithLength(reinterpret_cast<const uint16_t *>(units), length);
  }
  // The destination needs room for the units left after clipping: in a text of 5 units, position 3
  // with count 10 writes 2. When npos is the count, size it as GetSize() - position, and add a
  // terminator yourself if you need one.
  void GetUnicode(uint16_t *destination, uint32_t position, uint32_t count) const {
    detail::checked(
        [&](ErrorRecord &e) { Tb_Text_GetUnicode(this, destination, position, count, &e); });
  }
  void GetUnicode(char16_t *destination, uint32_t position, uint32_t count) const {
    GetUnicode(reinterpret_cast<uint16_t *>(destination), position, count);
  }
  // The size leaves out the final NUL, so a char[256] is passed with 255. Characters are not
  // split: U+0061 U+00E9 into UTF-8 with size 2 gives just the "a" and the NUL, because the second
  // character needs two bytes.
  void GetBytes(char *buffer, uint32_t bufferSize, uint32_t position = 0, uint32_t count = npos,
                int32_t encoding = kEncodingNative) const {
    detail::checked([&](ErrorRecord &e) {
      Tb_Text_GetBytes(this, buffer, bufferSize, position, count, encoding, &e);
    });
  }
  // With no NUL written, the full array size can be passed, and the returned count is the way to
  // know where the bytes end.
  uint32_t GetBytesEx(char *buffer, uint32_t bufferSize, uint32_t position = 0,
                      uint32_t count = npos, int32_t encoding = kEncodingNative) const {
    return detail::checked([&](ErrorRecord &e) {
      return Tb_Text_GetBytesEx(this, buffer, bufferSize, position, count, encoding, &e);
    });
  }
  // The range selects units of the source and the receiver's former content is lost; from
  // "abcdef", position 2 with count 3 leaves "cde".
  void SetText(const Text &source, uint32_t position = 0, uint32_t count = npos) {
    detail::checked([&](ErrorRecord &e) { Tb_Text_SetText(this, &source, position, count, &e); });
  }
  // Position and count belong to the source, not to the place of insertion, which is the end of
  // this text.
  void AppendText(const Text &source, uint32_t position = 0, uint32_t count = npos) {
    detail::checked(
        [&](ErrorRecord &e) { Tb_Text_AppendText(this, &source, position, count, &e); });
  }
  // Inserts the source as a whole. To insert a part of it, copy that range into a temporary text
  // with SetText first.
  void InsertText(const Text &source, uint32_t position) {
    detail::checked([&](ErrorRecord &e) { Tb_Text_InsertText(this, &source, position, &e); });
  }
  // The position has no default, so emptying a text takes an explicit DeleteText(0), whose count
  // then runs to the end.
  void DeleteText(uint32_t position, uint32_t count = npos) {
    detail::checked([&](ErrorRecord &e) { Tb_Text_DeleteText(this, position, count, &e); });
  }
  // In "abcabc" the needle "abc" is found at 0, and again at 3 when the search restarts at 1. A
  // loop must stop on npos before adding 1, since npos + 1 wraps to 0 and the search would begin
  // anew.
  uint32_t Find(const Text &needle, uint32_t position = 0) const {
    return detail::checked(
        [&](ErrorRecord &e) { return Tb_Text_Find(this, &needle, position, &e); });
  }
  // The default position starts at the end of the text: in "abcabc" the needle "abc" is found at
  // 3, and from position 2 at 0. After a match at 0 a loop must stop, because 0 - 1 wraps to npos
  // and would search from the end again.
  uint32_t FindPrev(const Text &needle, uint32_t position = npos) const {
    return detail::checked(
        [&](ErrorRecord &e) { return Tb_Text_FindPrev(this, &needle, position, &e); });
  }
  // Simple folding maps one character to one character, so a sharp s does not match "ss".
  uint32_t FindIgnoringCase(const Text &needle, uint32_t position = 0) const {
    return detail::checked(
        [&](ErrorRecord &e) { return Tb_Text_FindIgnoringCase(this, &needle, position, &e); });
  }
  // The style must exist already; a CharacterStyleUniquePtr can be passed directly, as it converts
  // to the reference.
  void GetStyle(CharacterStyle &style, uint32_t position) const {
    detail::checked([&](ErrorRecord &e) { Tb_Text_GetStyle(this, &style, position, &e); });
  }
  // With the defaults the style applies to the whole text.
  void SetStyle(const CharacterStyle &style, uint32_t position = 0, uint32_t count = npos) {
    detail::checked([&](ErrorRecord &e) { Tb_Text_SetStyle(this, &style, position, count, &e); });
  }
  // Two texts with the same units in different fonts are equal; use GetStyle position by position
  // when styles matter.
  bool operator==(const Text &other) const {
    return detail::checked([&](ErrorRecord &e) { return Tb_Text_operatorEQ(this, &other, &e); });
  }
  bool operator!=(const Text &other) const { return !(*this == other); }
};

// A handle class like Text. It has getters but no setters, so a colour is changed by assigning
// another one to it.
class Color {
public:
  Color() = delete;
  Color(const Color &) = delete;
  // Sends the copy through the SDK, since there are no fields here for a built-in assignment to
  // copy.
  Color &operator=(const Color &source) {
    detail::checked([&](ErrorRecord &e) { Tb_Color_operatorAS(this, &source, &e); });
    return *this;
  }
  static void operator delete(void *color) {
    ErrorRecord ignored; // deleting never raises
    Tb_Color_Delete(static_cast<Color *>(color), &ignored);
  }
  uint8_t GetRed() const {
    return detail::checked([&](ErrorRecord &e) { return Tb_Color_GetRed(this, &e); });
  }
  uint8_t GetGreen() const {
    return detail::checked([&](ErrorRecord &e) { return Tb_Color_GetGreen(this, &e); });
  }
  uint8_t GetBlue() const {
    return detail::checked([&](ErrorRecord &e) { return Tb_Color_GetBlue(this, &e); });
  }
  uint8_t GetAlpha() const {
    return detail::checked([&](ErrorRecord &e) { return Tb_Color_GetAlpha(this, &e); });
  }
  bool operator==(const Color &other) const {
    return detail::checked([&](ErrorRecord &e) { return Tb_Color_operatorEQ(this, &other, &e); });
  }
  bool operator!=(const Color &other) const { return !(*this == other); }
};

// Describes a set of text properties in which font, faces, size and colour can be switched on
// separately. The getters give a value and the Is...Enabled methods tell whether it counts, so the
// two are read together.
class CharacterStyle {
public:
  // The three names stand for the same uint16_t, so the compiler does not notice a font id passed
  // as a size.
  typedef uint16_t FontID;
  // Holds CharacterFace bits joined with |.
  typedef uint16_t Face;
  typedef uint16_t FontSize;

  CharacterStyle() = delete;
  CharacterStyle(const CharacterStyle &) = delete;
  // Takes over the source's properties through the SDK, as the class itself has nothing to copy.
  CharacterStyle &operator=(const CharacterStyle &source) {
    detail::checked([&](ErrorRecord &e) { Tb_CharacterStyle_operatorAS(this, &source, &e); });
    return *this;
  }
  static void operator delete(void *style) {
    ErrorRecord ignored; // deleting never raises
    Tb_CharacterStyle_Delete(static_cast<CharacterStyle *>(style), &ignored);
  }

  bool IsFontEnabled() const {
    return detail::checked(
        [&](ErrorRecord &e) { return Tb_CharacterStyle_IsFontEnabled(this, &e); });
  }
  // Ask IsFontEnabled first: the answer is a plain number with no value set aside for "no font".
  FontID GetFont() const {
    return detail::checked([&](ErrorRecord &e) { return Tb_CharacterStyle_GetFont(this, &e); });
  }
  void SetFont(FontID font) {
    detail::checked([&](ErrorRecord &e) { Tb_CharacterStyle_SetFont(this, font, &e); });
  }
  bool IsAnyFaceEnabled() const {
    return detail::checked(
        [&](ErrorRecord &e) { return Tb_CharacterStyle_IsAnyFaceEnabled(this, &e); });
  }
  // Test a single face with a mask, as in GetFace() & kFaceBold.
  Face GetFace() const {
    return detail::checked([&](ErrorRecord &e) { return Tb_CharacterStyle_GetFace(this, &e); });
  }
  // Takes the faces as one set of bits. To add italic to the present faces pass GetFace() |
  // kFaceItalic, which turns 0x0100 into 0x0300.
  void SetFace(Face face) {
    detail::checked([&](ErrorRecord &e) { Tb_CharacterStyle_SetFace(this, face, &e); });
  }
  bool IsSizeEnabled() const {
    return detail::checked(
        [&](ErrorRecord &e) { return Tb_CharacterStyle_IsSizeEnabled(this, &e); });
  }
  // As with the font, IsSizeEnabled tells whether this number applies.
  FontSize GetSize() const {
    return detail::checked([&](ErrorRecord &e) { return Tb_CharacterStyle_GetSize(this, &e); });
  }
  void SetSize(FontSize size) {
    detail::checked([&](ErrorRecord &e) { Tb_CharacterStyle_SetSize(this, size, &e); });
  }
  bool IsColorEnabled() const {
    return detail::checked(
        [&](ErrorRecord &e) { return Tb_CharacterStyle_IsColorEnabled(this, &e); });
  }
  // Dereferences the entry point's pointer, which therefore must not be null; check IsColorEnabled
  // before calling.
  const Color &GetColor() const {
    return *detail::checked([&](ErrorRecord &e) { return Tb_CharacterStyle_GetColor(this, &e); });
  }
  // Takes a Color by reference, so a ColorUniquePtr can be passed as it is.
  void SetColor(const Color &color) {
    detail::checked([&](ErrorRecord &e) { Tb_CharacterStyle_SetColor(this, &color, &e); });
  }
  // Brings the style back to the state of a new one, with no property enabled, so one object can
  // be reused for several texts.
  void DisableAll() {
    detail::checked([&](ErrorRecord &e) { Tb_CharacterStyle_DisableAll(this, &e); });
  }
  // Which properties are enabled matters as well as their values: a style with just a size set
  // differs from one with the same size and a font.
  bool operator==(const CharacterStyle &other) const {
    return detail::checked(
        [&](ErrorRecord &e) { return Tb_CharacterStyle_operatorEQ(this, &other, &e); });
  }
  bool operator!=(const CharacterStyle &other) const { return !(*this == other); }
};

} // namespace tbx
