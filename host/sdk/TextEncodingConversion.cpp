// Host text encodings, converted a whole buffer at a time: UTF-8 and the Mac OS single-byte sets
// here (glibc lacks some and has older tables for others: its MACINTOSH differs at 0xC6 and 0xF0,
// its MAC-CYRILLIC at 0xFF), the other single-byte sets through tables read from iconv once, and
// the multi-byte sets (and Windows-1255, which composes) through iconv, many characters a call.
#include "host/sdk/TextEncodingConversion.h"

#include "host/sdk/EntryPoint.h"
#include "host/sdk/HostValues.h"
#include "host/sdk/MacEncodingTables.h"
#include "host/sdk/Utf8BlockDecoder.h"

#include <CoreFoundation/CFSharedText.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <memory>
#include <mutex>
#include <span>
#include <stdexcept>

namespace tbx_sdk {

int32_t nativeTextEncoding() {
  constexpr int32_t macOSRoman = 4;
  const char *setting = std::getenv("TBX_NATIVE_TEXT_ENCODING");
  if (!setting || !*setting)
    return macOSRoman;
  char *end = nullptr;
  long encoding = std::strtol(setting, &end, 10);
  return (*end == '\0' && encoding >= 1 && encoding <= 36) ? int32_t(encoding) : macOSRoman;
}

namespace {

constexpr char16_t replacementCharacter = 0xFFFD;
constexpr char missingCharacter = '?';
constexpr int32_t kLastEncoding = 36;
// iconv's name of UTF-16 in the order a char16_t holds it.
constexpr const char *kUtf16Name =
    std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";
// Units handed to iconv in one call when encoding.
constexpr size_t kEncodingRunUnits = 16384;

enum class Method {
  utf8,
  ownTable,   // a Mac OS set of our own tables
  singleByte, // a set of one byte a character whose table is read from iconv
  iconv,      // every character through iconv
};

struct EncodingConverter {
  Method method;
  const char *iconvName;    // singleByte and iconv
  const char16_t *ownTable; // ownTable: bytes 0x80 to 0xFF
};

// Host encoding numbers 1 to 36 (0, native, is the encoding the host is set to use for
// unspecified text, Mac OS Roman unless TBX_NATIVE_TEXT_ENCODING names another). The Mac
// encodings without a glibc converter use the nearest standard set of the same script: Mac
// Japanese is Shift_JIS, Mac Korean EUC-KR, Mac Traditional Chinese Big5 and Mac Simplified
// Chinese GB 2312.
const EncodingConverter kConverters[kLastEncoding + 1] = {
    {Method::iconv, nullptr, nullptr},                         // 0 native: never looked up
    {Method::utf8, nullptr, nullptr},                          // 1 UTF-8
    {Method::singleByte, "CP850", nullptr},                    // 2 DOS Latin
    {Method::singleByte, "CP1252", nullptr},                   // 3 Windows Latin 1
    {Method::ownTable, nullptr, cfinternal::macRomanHighHalf}, // 4 Mac OS Roman
    {Method::singleByte, "ISO-8859-1", nullptr},               // 5
    {Method::iconv, "SHIFT_JIS", nullptr},                     // 6 Japanese, Mac
    {Method::iconv, "CP932", nullptr},                         // 7 Japanese, Windows
    {Method::iconv, "EUC-KR", nullptr},                        // 8 Korean, Mac
    {Method::iconv, "CP949", nullptr},                         // 9 Korean, Windows
    {Method::iconv, "JOHAB", nullptr},                         // 10 Korean Johab
    {Method::iconv, "BIG5", nullptr},                          // 11 Traditional Chinese, Mac
    {Method::iconv, "CP950", nullptr},                         // 12 Traditional Chinese, Windows
    {Method::iconv, "GB2312", nullptr},                        // 13 Simplified Chinese, Mac
    {Method::iconv, "CP936", nullptr},                         // 14 Simplified Chinese, Windows
    {Method::ownTable, nullptr, macCyrillicTable},             // 15 Cyrillic, Mac
    {Method::singleByte, "CP1251", nullptr},                   // 16 Cyrillic, Windows
    {Method::singleByte, "ISO-8859-5", nullptr},               // 17
    {Method::singleByte, "MAC-CENTRALEUROPE", nullptr},        // 18 Central European, Mac
    {Method::singleByte, "CP1250", nullptr},      // 19 Central and Eastern European, Windows
    {Method::singleByte, "ISO-8859-2", nullptr},  // 20
    {Method::ownTable, nullptr, macTurkishTable}, // 21 Turkish, Mac
    {Method::singleByte, "CP1254", nullptr},      // 22 Turkish, Windows
    {Method::singleByte, "ISO-8859-3", nullptr},  // 23
    {Method::singleByte, "ISO-8859-9", nullptr},  // 24
    {Method::singleByte, "CP1257", nullptr},      // 25 Baltic, Windows
    {Method::singleByte, "ISO-8859-4", nullptr},  // 26
    {Method::ownTable, nullptr, macArabicTable},  // 27 Arabic, Mac
    {Method::singleByte, "CP1256", nullptr},      // 28 Arabic, Windows
    {Method::singleByte, "ISO-8859-6", nullptr},  // 29
    {Method::ownTable, nullptr, macGreekTable},   // 30 Greek, Mac
    {Method::singleByte, "CP1253", nullptr},      // 31 Greek, Windows
    {Method::singleByte, "ISO-8859-7", nullptr},  // 32
    {Method::ownTable, nullptr, macHebrewTable},  // 33 Hebrew, Mac
    {Method::iconv, "CP1255", nullptr},           // 34 Hebrew, Windows: composes
    {Method::singleByte, "ISO-8859-8", nullptr},  // 35
    {Method::singleByte, "ISO-8859-15", nullptr}, // 36
};

const EncodingConverter *lookupConverter(int32_t encoding) {
  if (encoding == 0)
    encoding = nativeTextEncoding();
  if (encoding < 1 || encoding > kLastEncoding)
    return nullptr;
  return &kConverters[encoding];
}

const EncodingConverter &converterFor(int32_t encoding) {
  const EncodingConverter *converter = lookupConverter(encoding);
  if (converter == nullptr)
    throw EntryFailure("text encoding " + std::to_string(encoding) +
                       " has no converter on this system");
  return *converter;
}

class Iconv {
public:
  Iconv(const char *to, const char *from) : descriptor_(iconv_open(to, from)) {
    if (descriptor_ == reinterpret_cast<iconv_t>(-1))
      throw EntryFailure(std::string("iconv cannot convert from ") + from + " to " + to);
  }
  ~Iconv() { iconv_close(descriptor_); }
  Iconv(const Iconv &) = delete;
  Iconv &operator=(const Iconv &) = delete;
  iconv_t get() const { return descriptor_; }
  void reset() { iconv(descriptor_, nullptr, nullptr, nullptr, nullptr); }

private:
  iconv_t descriptor_;
};

// The characters of a single-byte set's 256 bytes (U+FFFD where there is none), and the byte of
// each BMP character (0 where there is none, and for U+0000).
struct ByteTable {
  std::array<char16_t, 256> characters{};
  std::array<uint8_t, 0x10000> bytes{};
  // The first character from which every one up to U+00FF is the byte of the same value (0x100
  // when U+00FF is not): U+00A0 in Windows-1252, U+0080 in ISO 8859-1.
  char16_t sameByteFrom = 0x100;
};

ByteTable makeByteTable(const EncodingConverter &converter) {
  ByteTable table;
  for (unsigned byte = 0; byte < 0x80; ++byte)
    table.characters[byte] = static_cast<char16_t>(byte);
  if (converter.method == Method::ownTable) {
    for (unsigned byte = 0x80; byte < 0x100; ++byte)
      table.characters[byte] = converter.ownTable[byte - 0x80];
  } else {
    // Each byte alone decodes as it does among others: these sets hold no state.
    Iconv decoder(kUtf16Name, converter.iconvName);
    for (unsigned byte = 0x80; byte < 0x100; ++byte) {
      char input = static_cast<char>(byte);
      char *inputPointer = &input;
      size_t inputLeft = 1;
      char16_t output[2] = {replacementCharacter, 0};
      char *outputPointer = reinterpret_cast<char *>(output);
      size_t outputLeft = sizeof output;
      if (iconv(decoder.get(), &inputPointer, &inputLeft, &outputPointer, &outputLeft) ==
              static_cast<size_t>(-1) ||
          outputLeft != sizeof output - sizeof(char16_t))
        output[0] = replacementCharacter;
      decoder.reset();
      table.characters[byte] = output[0];
    }
  }
  for (unsigned byte = 1; byte < 0x80; ++byte)
    table.bytes[byte] = static_cast<uint8_t>(byte);
  // A character two bytes stand for is written as the first of them, as iconv writes it.
  for (unsigned byte = 0x80; byte < 0x100; ++byte) {
    const char16_t character = table.characters[byte];
    if (character >= 0x80 && character != replacementCharacter && table.bytes[character] == 0)
      table.bytes[character] = static_cast<uint8_t>(byte);
  }
  while (table.sameByteFrom > 0x80 && table.bytes[table.sameByteFrom - 1] == table.sameByteFrom - 1)
    --table.sameByteFrom;
  return table;
}

const ByteTable &byteTableFor(const EncodingConverter &converter) {
  static std::once_flag made[kLastEncoding + 1];
  static std::unique_ptr<ByteTable> tables[kLastEncoding + 1];
  const auto index = static_cast<size_t>(&converter - kConverters);
  std::call_once(made[index],
                 [&] { tables[index] = std::make_unique<ByteTable>(makeByteTable(converter)); });
  return *tables[index];
}

// The bytes of an own table that stand for a sequence of characters.
std::span<const MacByteSequence> byteSequences(const char16_t *table) {
  if (table == macHebrewTable)
    return macHebrewSequences;
  return {};
}

bool isHighSurrogate(char16_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
bool isLowSurrogate(char16_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Whether a surrogate pair is one of the tag characters, U+E0000 to U+E007F, which glibc's iconv
// passes over in every set that lacks them.
bool isTagCharacter(char16_t high, char16_t low) {
  return high == 0xDB40 && low <= 0xDC7F;
}

// Writes the leading units below 0x80, at most `count`, as bytes; answers how many.
size_t narrowAscii(const char16_t *units, size_t count, char *out) {
  size_t index = 0;
#if defined(__SSE2__)
  for (; index + 8 <= count; index += 8) {
    const __m128i eight = _mm_loadu_si128(reinterpret_cast<const __m128i *>(units + index));
    const __m128i above = _mm_and_si128(eight, _mm_set1_epi16(static_cast<short>(0xFF80)));
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(above, _mm_setzero_si128())) != 0xFFFF)
      break;
    _mm_storel_epi64(reinterpret_cast<__m128i *>(out + index), _mm_packus_epi16(eight, eight));
  }
#endif
  for (; index < count && units[index] < 0x80; ++index)
    out[index] = static_cast<char>(units[index]);
  return index;
}

// Writes the leading units that are characters of the table's set, at most `count`, as their
// bytes; answers how many. Eight units at a time go in one step when each is ASCII or one of the
// characters up to U+00FF that are the byte of the same value (the accented letters of Latin
// text in the Windows and ISO Latin sets); the others of the eight are looked up one by one. The
// place of the first unit the set lacks may be written too: the caller writes what goes there.
size_t encodeRunWithTable(const ByteTable &table, const char16_t *units, size_t count, char *out) {
  // A unit is a character of the set when it has a byte, or is U+0000, the byte 0.
  const auto encodeOne = [&](size_t index) {
    const char16_t unit = units[index];
    const uint8_t byte = table.bytes[unit];
    out[index] = static_cast<char>(byte);
    return byte != 0 || unit == 0;
  };
  size_t index = 0;
#if defined(__SSE2__)
  const __m128i below = _mm_set1_epi16(static_cast<short>(table.sameByteFrom - 1));
  for (; index + 8 <= count; index += 8) {
    const __m128i eight = _mm_loadu_si128(reinterpret_cast<const __m128i *>(units + index));
    const __m128i zero = _mm_setzero_si128();
    const __m128i ascii =
        _mm_cmpeq_epi16(_mm_and_si128(eight, _mm_set1_epi16(static_cast<short>(0xFF80))), zero);
    // Below U+0100 the signed comparison is the unsigned one.
    const __m128i sameByte = _mm_and_si128(
        _mm_cmpeq_epi16(_mm_and_si128(eight, _mm_set1_epi16(static_cast<short>(0xFF00))), zero),
        _mm_cmpgt_epi16(eight, below));
    if (_mm_movemask_epi8(_mm_or_si128(ascii, sameByte)) == 0xFFFF) {
      _mm_storel_epi64(reinterpret_cast<__m128i *>(out + index), _mm_packus_epi16(eight, eight));
      continue;
    }
    for (size_t each = index; each < index + 8; ++each)
      if (!encodeOne(each))
        return each;
  }
#endif
  for (; index < count; ++index)
    if (!encodeOne(index))
      return index;
  return index;
}

// The sequence at data[at] of strict UTF-8, as glibc's iconv reads it: its length and the units
// it stands for, or length 0 when the byte does not begin a whole, shortest, non-surrogate
// sequence of at most U+10FFFF.
size_t readUtf8Sequence(const uint8_t *data, size_t at, size_t size, char16_t *units,
                        size_t &unitCount) {
  const uint8_t lead = data[at];
  // The length of the sequence and the range its second byte must be in.
  size_t length = 0;
  uint8_t low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    low = lead == 0xE0 ? 0xA0 : 0x80;
    high = lead == 0xED ? 0x9F : 0xBF;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    low = lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xF4 ? 0x8F : 0xBF;
  }
  bool valid = length > 0 && size - at >= length && data[at + 1] >= low && data[at + 1] <= high;
  for (size_t index = 2; valid && index < length; ++index)
    valid = (data[at + index] & 0xC0) == 0x80;
  if (!valid)
    return 0;
  char32_t codePoint = lead & (0x7F >> length);
  for (size_t index = 1; index < length; ++index)
    codePoint = (codePoint << 6) | (data[at + index] & 0x3F);
  if (codePoint >= 0x10000) {
    codePoint -= 0x10000;
    units[0] = static_cast<char16_t>(0xD800 + (codePoint >> 10));
    units[1] = static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF));
    unitCount = 2;
  } else {
    units[0] = static_cast<char16_t>(codePoint);
    unitCount = 1;
  }
  return length;
}

#if defined(__SSE2__)
// Sixteen bytes that are eight two-byte sequences, each a lead of 0xC2 to 0xDF and a continuation
// byte, as eight units; false, with nothing written, for any other bytes.
bool decodeTwoByteRun(__m128i chunk, char16_t *out) {
  // As sixteen-bit words each sequence is the lead in the low byte and the continuation in the
  // high one.
  const __m128i lead = _mm_and_si128(chunk, _mm_set1_epi16(0x00FF));
  const __m128i continuation = _mm_srli_epi16(chunk, 8);
  // Leads 0xC2 to 0xDF: lead - 0xC2 below 0x1E; continuations 0x80 to 0xBF: top bits 10.
  const __m128i leadOffset = _mm_sub_epi16(lead, _mm_set1_epi16(0xC2));
  const __m128i badLead = _mm_cmpgt_epi16(leadOffset, _mm_set1_epi16(0x1D));
  const __m128i negativeLead = _mm_cmplt_epi16(leadOffset, _mm_setzero_si128());
  const __m128i continuationTop = _mm_and_si128(continuation, _mm_set1_epi16(0xC0));
  const __m128i goodContinuation = _mm_cmpeq_epi16(continuationTop, _mm_set1_epi16(0x80));
  const __m128i badLeadAny = _mm_or_si128(badLead, negativeLead);
  if (_mm_movemask_epi8(badLeadAny) != 0 || _mm_movemask_epi8(goodContinuation) != 0xFFFF)
    return false;
  const __m128i value = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(lead, _mm_set1_epi16(0x1F)), 6),
                                     _mm_and_si128(continuation, _mm_set1_epi16(0x3F)));
  _mm_storeu_si128(reinterpret_cast<__m128i *>(out), value);
  return true;
}
#endif

bool isTwoByteSequence(const uint8_t *data, size_t at, size_t size) {
  return size - at >= 2 && data[at] >= 0xC2 && data[at] <= 0xDF && (data[at + 1] & 0xC0) == 0x80;
}

// Strict UTF-8: a byte that does not begin a valid sequence becomes U+FFFD, and decoding goes on
// after it. A block of bytes is decoded straight into units of room: no byte gives more than one
// unit, but for a sequence of four that begins at a block's last byte and gives two. Where the
// processor has AVX-512, blocks of sixteen bytes of ASCII, two- and three-byte sequences go in one
// step each; else runs of ASCII go sixteen bytes at a time, and so do the runs of two-byte
// sequences of the alphabets after Latin (Greek, Cyrillic, Hebrew, Arabic), eight characters at a
// time.
UnitBuffer decodeUtf8(std::string_view bytes) {
  UnitBuffer units;
  // No byte gives more than one unit (a sequence of four gives two), so that at any point the
  // units written are at most the bytes read, and sixteen units fit wherever sixteen bytes are
  // left.
  char16_t *const start = units.room(bytes.size());
  char16_t *out = start;
  const auto *data = reinterpret_cast<const uint8_t *>(bytes.data());
  const size_t size = bytes.size();
  size_t at = 0;
  const bool inBlocks = utf8BlockDecoderAvailable();
  while (at < size) {
    if (inBlocks) {
      decodeUtf8Blocks(data, size, at, out);
      if (at == size)
        break;
    }
#if defined(__SSE2__)
    if (size - at >= 16) {
      const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + at));
      const unsigned high = static_cast<unsigned>(_mm_movemask_epi8(chunk));
      if (high != 0xFFFF) {
        // The ASCII bytes before the first other one, widened all sixteen at once.
        const __m128i zero = _mm_setzero_si128();
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi8(chunk, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 8), _mm_unpackhi_epi8(chunk, zero));
        const unsigned ascii = high == 0 ? 16 : static_cast<unsigned>(std::countr_zero(high));
        out += ascii;
        at += ascii;
        if (ascii != 0)
          continue;
      } else if (decodeTwoByteRun(chunk, out)) {
        out += 8;
        at += 16;
        continue;
      }
    }
#endif
    const uint8_t lead = data[at];
    if (lead < 0x80) {
      *out++ = lead;
      ++at;
      continue;
    }
    // A run of two-byte sequences, as words of an alphabet after Latin are.
    if (isTwoByteSequence(data, at, size)) {
      do {
        *out++ = static_cast<char16_t>(((data[at] & 0x1F) << 6) | (data[at + 1] & 0x3F));
        at += 2;
      } while (isTwoByteSequence(data, at, size));
      continue;
    }
    size_t unitCount = 0;
    const size_t length = readUtf8Sequence(data, at, size, out, unitCount);
    if (length == 0) {
      *out++ = replacementCharacter;
      ++at;
    } else {
      out += unitCount;
      at += length;
    }
  }
  units.commit(static_cast<size_t>(out - start));
  return units;
}

UnitBuffer decodeWithTable(const EncodingConverter &converter, std::string_view bytes) {
  const ByteTable &table = byteTableFor(converter);
  const std::span<const MacByteSequence> sequences = byteSequences(converter.ownTable);
  // A unit a byte, straight into the text's room; a byte that stands for a sequence gives up to
  // three (room only reserved costs no memory).
  UnitBuffer units;
  char16_t *const start = units.room(sequences.empty() ? bytes.size() : 3 * bytes.size());
  char16_t *out = start;
  for (char byte : bytes) {
    const auto value = static_cast<uint8_t>(byte);
    if (value >= 0x80 && !sequences.empty()) {
      auto sequence =
          std::find_if(sequences.begin(), sequences.end(),
                       [&](const MacByteSequence &entry) { return entry.byte == value; });
      if (sequence != sequences.end()) {
        for (const char16_t *unit = sequence->units; *unit != 0; ++unit)
          *out++ = *unit;
        continue;
      }
    }
    *out++ = table.characters[value];
  }
  units.commit(static_cast<size_t>(out - start));
  return units;
}

// Decodes through iconv; an undecodable byte becomes U+FFFD and decoding goes on after it.
UnitBuffer decodeWithIconv(const char *name, std::string_view bytes) {
  Iconv converter(kUtf16Name, name);
  UnitBuffer units;
  char16_t buffer[8192];
  auto appendOutput = [&](const char *end) {
    units.append(buffer, static_cast<size_t>(end - reinterpret_cast<const char *>(buffer)) / 2);
  };
  // Stateful converters (Windows-1255 composes letters with their marks) hold back the last
  // character until they are flushed with a null input.
  auto flush = [&] {
    char *output = reinterpret_cast<char *>(buffer);
    size_t outputLeft = sizeof buffer;
    iconv(converter.get(), nullptr, nullptr, &output, &outputLeft);
    appendOutput(output);
  };
  char *input = const_cast<char *>(bytes.data());
  size_t inputLeft = bytes.size();
  while (inputLeft > 0) {
    char *output = reinterpret_cast<char *>(buffer);
    size_t outputLeft = sizeof buffer;
    size_t converted = iconv(converter.get(), &input, &inputLeft, &output, &outputLeft);
    int failure = converted == static_cast<size_t>(-1) ? errno : 0;
    appendOutput(output);
    if (failure == EILSEQ || failure == EINVAL) {
      flush();
      units.append(&replacementCharacter, 1);
      ++input;
      --inputLeft;
    } else if (failure != 0 && failure != E2BIG) {
      throw EntryFailure(std::string("iconv failed decoding ") + name);
    }
  }
  flush();
  return units;
}

// Encodes units into a bounded output, as many whole characters as fit: a character the encoding
// lacks, and a lone surrogate, becomes "?".
class UnitEncoder {
public:
  explicit UnitEncoder(const EncodingConverter &converter) : converter_(converter) {
    if (converter.method == Method::iconv)
      iconv_ = std::make_unique<Iconv>(converter.iconvName, kUtf16Name);
    else if (converter.method != Method::utf8)
      table_ = &byteTableFor(converter);
  }

  // Encodes from units[position] on into [out, end); moves both past what was done and stops
  // before the first character that does not fit.
  void encode(std::u16string_view units, size_t &position, char *&out, char *end) {
    switch (converter_.method) {
    case Method::utf8:
      encodeUtf8(units, position, out, end);
      return;
    case Method::ownTable:
    case Method::singleByte:
      encodeWithTable(units, position, out, end);
      return;
    case Method::iconv:
      encodeWithIconv(units, position, out, end);
      return;
    }
  }

private:
  static void encodeUtf8(std::u16string_view units, size_t &position, char *&out, char *end) {
    while (position < units.size()) {
      // A run of ASCII, a byte each.
      const size_t run = std::min(units.size() - position, static_cast<size_t>(end - out));
      const size_t index = narrowAscii(units.data() + position, run, out);
      out += index;
      position += index;
      if (position == units.size() || out == end)
        return;
      const char16_t unit = units[position];
      char32_t codePoint = unit;
      size_t length = 1;
      if (isHighSurrogate(unit) && position + 1 < units.size() &&
          isLowSurrogate(units[position + 1])) {
        codePoint = 0x10000 + ((unit - 0xD800) << 10) + (units[position + 1] - 0xDC00);
        length = 2;
      }
      const size_t byteCount = (isHighSurrogate(unit) || isLowSurrogate(unit)) && length == 1 ? 1
                               : codePoint < 0x800                                            ? 2
                               : codePoint < 0x10000                                          ? 3
                                                                                              : 4;
      if (static_cast<size_t>(end - out) < byteCount)
        return;
      if (byteCount == 1) {
        *out++ = missingCharacter;
      } else if (byteCount == 2) {
        *out++ = static_cast<char>(0xC0 | (codePoint >> 6));
        *out++ = static_cast<char>(0x80 | (codePoint & 0x3F));
      } else if (byteCount == 3) {
        *out++ = static_cast<char>(0xE0 | (codePoint >> 12));
        *out++ = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (codePoint & 0x3F));
      } else {
        *out++ = static_cast<char>(0xF0 | (codePoint >> 18));
        *out++ = static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (codePoint & 0x3F));
      }
      position += length;
    }
  }

  // The sequence of characters (Mac OS Hebrew) that starts the units, by its byte and length.
  bool findSequence(std::u16string_view units, char &byte, size_t &length) const {
    for (const MacByteSequence &sequence : byteSequences(converter_.ownTable)) {
      std::u16string_view candidate(sequence.units);
      if (units.substr(0, candidate.size()) == candidate) {
        byte = static_cast<char>(sequence.byte);
        length = candidate.size();
        return true;
      }
    }
    return false;
  }

  void encodeWithTable(std::u16string_view units, size_t &position, char *&out, char *end) const {
    const bool hasSequences = !byteSequences(converter_.ownTable).empty();
    while (position < units.size() && out != end) {
      if (!hasSequences) {
        const size_t run = std::min(units.size() - position, static_cast<size_t>(end - out));
        const size_t index = encodeRunWithTable(*table_, units.data() + position, run, out);
        out += index;
        position += index;
        if (position == units.size() || out == end)
          return;
      }
      const char16_t unit = units[position];
      if (unit < 0x80) {
        *out++ = static_cast<char>(unit);
        ++position;
        continue;
      }
      char sequenceByte = 0;
      size_t sequenceLength = 0;
      if (hasSequences && findSequence(units.substr(position), sequenceByte, sequenceLength)) {
        *out++ = sequenceByte;
        position += sequenceLength;
      } else if (isHighSurrogate(unit) && position + 1 < units.size() &&
                 isLowSurrogate(units[position + 1])) {
        // No single-byte set holds a character beyond the BMP; the tag characters (U+E0000 to
        // U+E007F, a high surrogate of 0xDB40) are left out, as iconv leaves them out.
        if (!isTagCharacter(unit, units[position + 1]))
          *out++ = missingCharacter;
        position += 2;
      } else {
        const uint8_t byte = table_->bytes[unit];
        *out++ = byte != 0 ? static_cast<char>(byte) : missingCharacter;
        ++position;
      }
    }
  }

  // One iconv call over units [from, to): answers what the call returned and leaves `in` and
  // `out` past what it converted.
  size_t convertRun(const char16_t *&in, const char16_t *to, char *&out, char *end, int &failure) {
    char *input = reinterpret_cast<char *>(const_cast<char16_t *>(in));
    size_t inputLeft = static_cast<size_t>(to - in) * sizeof(char16_t);
    size_t outputLeft = static_cast<size_t>(end - out);
    const size_t result = iconv(iconv_->get(), &input, &inputLeft, &out, &outputLeft);
    failure = result == static_cast<size_t>(-1) ? errno : 0;
    in = reinterpret_cast<const char16_t *>(input);
    return result;
  }

  // One character through iconv by itself: false when it does not fit; "?" when iconv has no
  // exact form for it.
  bool encodeOneWithIconv(std::u16string_view units, size_t &position, char *&out, char *end) {
    const size_t length = isHighSurrogate(units[position]) && position + 1 < units.size() &&
                                  isLowSurrogate(units[position + 1])
                              ? 2
                              : 1;
    const char16_t *in = units.data() + position;
    char bytes[16];
    char *written = bytes;
    int failure = 0;
    size_t result = convertRun(in, in + length, written, bytes + sizeof bytes, failure);
    if (failure == 0) {
      size_t outputLeft = static_cast<size_t>(bytes + sizeof bytes - written);
      result = iconv(iconv_->get(), nullptr, nullptr, &written, &outputLeft);
    }
    const bool exact = failure == 0 && result == 0;
    if (!exact) {
      iconv_->reset();
      written = bytes;
      *written++ = missingCharacter;
    }
    if (written - bytes > end - out)
      return false;
    out = std::copy(bytes, written, out);
    position += length;
    return true;
  }

  // Runs of many characters a call. iconv tells of characters it wrote only by approximation
  // through the result of a call that converted all it was given, so a call that stopped early
  // is made again over what it converted; a run with approximations is then done again a
  // character at a time, and so is the character a call stopped at.
  void encodeWithIconv(std::u16string_view units, size_t &position, char *&out, char *end) {
    while (position < units.size()) {
      size_t runEnd = std::min(units.size(), position + kEncodingRunUnits);
      if (runEnd < units.size() && isHighSurrogate(units[runEnd - 1]))
        --runEnd; // a surrogate pair stays in one run
      const char16_t *const runStart = units.data() + position;
      char *const outStart = out;
      const char16_t *in = runStart;
      int failure = 0;
      size_t approximations = convertRun(in, units.data() + runEnd, out, end, failure);
      if (failure != 0) {
        const char16_t *stop = in;
        out = outStart;
        in = runStart;
        iconv_->reset();
        approximations = stop == runStart ? 0 : convertRun(in, stop, out, end, failure);
      }
      if (approximations != 0) {
        out = outStart;
        iconv_->reset();
        const size_t stop = static_cast<size_t>(in - units.data());
        while (position < stop)
          if (!encodeOneWithIconv(units, position, out, end))
            return;
      } else {
        position = static_cast<size_t>(in - units.data());
      }
      if (position < runEnd && !encodeOneWithIconv(units, position, out, end))
        return;
    }
  }

  const EncodingConverter &converter_;
  const ByteTable *table_ = nullptr;
  std::unique_ptr<Iconv> iconv_;
};

} // namespace

bool knownEncoding(int32_t encoding) {
  return lookupConverter(encoding) != nullptr;
}

UnitBuffer decodeToUnits(int32_t encoding, std::string_view bytes) {
  const EncodingConverter &converter = converterFor(encoding);
  switch (converter.method) {
  case Method::utf8:
    return decodeUtf8(bytes);
  case Method::ownTable:
  case Method::singleByte:
    return decodeWithTable(converter, bytes);
  case Method::iconv:
    break;
  }
  return decodeWithIconv(converter.iconvName, bytes);
}

std::u16string decodeBytes(int32_t encoding, std::string_view bytes) {
  return std::u16string(decodeToUnits(encoding, bytes).view());
}

std::string encodeUnits(int32_t encoding, std::u16string_view units) {
  UnitEncoder encoder(converterFor(encoding));
  std::string bytes;
  bytes.reserve(units.size());
  char buffer[65536];
  size_t position = 0;
  while (position < units.size()) {
    char *out = buffer;
    encoder.encode(units, position, out, buffer + sizeof buffer);
    bytes.append(buffer, out);
  }
  return bytes;
}

size_t encodeUnitsInto(int32_t encoding, std::u16string_view units, char *destination,
                       size_t capacity) {
  UnitEncoder encoder(converterFor(encoding));
  size_t position = 0;
  char *out = destination;
  encoder.encode(units, position, out, destination + capacity);
  return static_cast<size_t>(out - destination);
}

} // namespace tbx_sdk

namespace tbx_host {

bool isKnownEncoding(int32_t encoding) {
  return tbx_sdk::knownEncoding(encoding);
}

std::u16string decodeBytes(int32_t encoding, std::string_view bytes) {
  if (!tbx_sdk::knownEncoding(encoding))
    throw std::invalid_argument("unknown text encoding " + std::to_string(encoding));
  return tbx_sdk::decodeBytes(encoding, bytes);
}

std::string encodeText(int32_t encoding, std::u16string_view units) {
  if (!tbx_sdk::knownEncoding(encoding))
    throw std::invalid_argument("unknown text encoding " + std::to_string(encoding));
  return tbx_sdk::encodeUnits(encoding, units);
}

} // namespace tbx_host
