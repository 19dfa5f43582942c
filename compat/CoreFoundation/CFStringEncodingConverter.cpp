// Text encodings: UTF-8/16/32, ASCII, Latin-1 and Mac OS Roman directly, the rest through iconv.
#include "CFStringEncodingConverter.h"

#include "CFSharedText.h"

#include "CFInternal.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <strings.h>

namespace cfinternal {

// Converts between UTF-16 units and bytes, in both directions. The rows of encodingNames choose
// the path: one without an iconv name is converted by the code here, one with a name goes to
// iconv, and an encoding without a row is refused. decodeBytes is strict, so one invalid sequence
// fails the call, while encodeUnits goes character by character and can stop early at the size
// limit or at a character the encoding cannot carry. Both append to the caller's string. This
// table serves both directions for bytes from 0x80 up, its index being the byte minus 0x80.
const char16_t macRomanHighHalf[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3,
    0x00E5, 0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3,
    0x00A7, 0x2022, 0x00B6, 0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA,
    0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D,
    0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1, 0x00CB, 0x00C8, 0x00CD, 0x00CE,
    0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

// Writes the shortest form. The code point must be at most 0x10FFFF and no surrogate, which is not
// checked here; encodeDirect turns surrogates away first. U+20AC takes the three-byte branch: 0xE0
// | 0x02, 0x80 | 0x02 and 0x80 | 0x2C give E2 82 AC.
void appendUTF8(std::string &bytes, char32_t codePoint) {
  if (codePoint < 0x80) {
    bytes.push_back(static_cast<char>(codePoint));
  } else if (codePoint < 0x800) {
    bytes.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
    bytes.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else if (codePoint < 0x10000) {
    bytes.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
    bytes.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    bytes.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else {
    bytes.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
    bytes.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
    bytes.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    bytes.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  }
}

namespace {

struct EncodingName {
  CFStringEncoding encoding;
  const char *iana;  // the name CFStringConvertEncodingToIANACharSetName gives
  const char *iconv; // the converter's name; null for the encodings converted here
};

// A null converter name promises that both encodeDirect and decodeBytes have a case for the
// encoding, so a new row without one needs code in both. Two rows may share a converter, as Mac
// Japanese and Shift JIS do. A constant without a row, such as kCFStringEncodingMacArabic, counts
// as unavailable.
const EncodingName encodingNames[] = {
    {kCFStringEncodingUTF8, "utf-8", nullptr},
    {kCFStringEncodingASCII, "us-ascii", nullptr},
    {kCFStringEncodingISOLatin1, "iso-8859-1", nullptr},
    {kCFStringEncodingMacRoman, "macintosh", nullptr},
    {kCFStringEncodingUTF16, "utf-16", nullptr},
    {kCFStringEncodingUTF16BE, "utf-16be", nullptr},
    {kCFStringEncodingUTF16LE, "utf-16le", nullptr},
    {kCFStringEncodingUTF32, "utf-32", nullptr},
    {kCFStringEncodingUTF32BE, "utf-32be", nullptr},
    {kCFStringEncodingUTF32LE, "utf-32le", nullptr},
    {kCFStringEncodingWindowsLatin1, "windows-1252", "CP1252"},
    {kCFStringEncodingWindowsLatin2, "windows-1250", "CP1250"},
    {kCFStringEncodingWindowsCyrillic, "windows-1251", "CP1251"},
    {kCFStringEncodingWindowsGreek, "windows-1253", "CP1253"},
    {kCFStringEncodingWindowsLatin5, "windows-1254", "CP1254"},
    {kCFStringEncodingWindowsHebrew, "windows-1255", "CP1255"},
    {kCFStringEncodingWindowsArabic, "windows-1256", "CP1256"},
    {kCFStringEncodingWindowsBalticRim, "windows-1257", "CP1257"},
    {kCFStringEncodingWindowsVietnamese, "windows-1258", "CP1258"},
    {kCFStringEncodingWindowsKoreanJohab, "johab", "JOHAB"},
    {kCFStringEncodingISOLatin2, "iso-8859-2", "ISO-8859-2"},
    {kCFStringEncodingISOLatin3, "iso-8859-3", "ISO-8859-3"},
    {kCFStringEncodingISOLatin4, "iso-8859-4", "ISO-8859-4"},
    {kCFStringEncodingISOLatinCyrillic, "iso-8859-5", "ISO-8859-5"},
    {kCFStringEncodingISOLatinArabic, "iso-8859-6", "ISO-8859-6"},
    {kCFStringEncodingISOLatinGreek, "iso-8859-7", "ISO-8859-7"},
    {kCFStringEncodingISOLatinHebrew, "iso-8859-8", "ISO-8859-8"},
    {kCFStringEncodingISOLatin5, "iso-8859-9", "ISO-8859-9"},
    {kCFStringEncodingISOLatin6, "iso-8859-10", "ISO-8859-10"},
    {kCFStringEncodingISOLatinThai, "iso-8859-11", "ISO-8859-11"},
    {kCFStringEncodingISOLatin7, "iso-8859-13", "ISO-8859-13"},
    {kCFStringEncodingISOLatin8, "iso-8859-14", "ISO-8859-14"},
    {kCFStringEncodingISOLatin9, "iso-8859-15", "ISO-8859-15"},
    {kCFStringEncodingISOLatin10, "iso-8859-16", "ISO-8859-16"},
    {kCFStringEncodingDOSLatinUS, "cp437", "CP437"},
    {kCFStringEncodingDOSGreek, "cp737", "CP737"},
    {kCFStringEncodingDOSBalticRim, "cp775", "CP775"},
    {kCFStringEncodingDOSLatin1, "cp850", "CP850"},
    {kCFStringEncodingDOSLatin2, "cp852", "CP852"},
    {kCFStringEncodingDOSCyrillic, "cp855", "CP855"},
    {kCFStringEncodingDOSRussian, "cp866", "CP866"},
    {kCFStringEncodingDOSThai, "cp874", "CP874"},
    {kCFStringEncodingDOSJapanese, "cp932", "CP932"},
    {kCFStringEncodingDOSChineseSimplif, "gbk", "CP936"},
    {kCFStringEncodingDOSKorean, "cp949", "CP949"},
    {kCFStringEncodingDOSChineseTrad, "cp950", "CP950"},
    {kCFStringEncodingMacCentralEurRoman, "x-mac-ce", "MAC-CENTRALEUROPE"},
    {kCFStringEncodingMacCyrillic, "x-mac-cyrillic", "MAC-CYRILLIC"},
    {kCFStringEncodingMacUkrainian, "x-mac-ukrainian", "MAC-UK"},
    {kCFStringEncodingMacIcelandic, "x-mac-icelandic", "MAC-IS"},
    {kCFStringEncodingMacJapanese, "x-mac-japanese", "SHIFT_JIS"},
    {kCFStringEncodingMacChineseTrad, "x-mac-trad-chinese", "BIG5"},
    {kCFStringEncodingMacKorean, "x-mac-korean", "EUC-KR"},
    {kCFStringEncodingMacChineseSimp, "x-mac-simp-chinese", "EUC-CN"},
    {kCFStringEncodingGB_2312_80, "gb_2312-80", "EUC-CN"},
    {kCFStringEncodingGBK_95, "x-gbk", "GBK"},
    {kCFStringEncodingGB_18030_2000, "gb18030", "GB18030"},
    {kCFStringEncodingISO_2022_JP, "iso-2022-jp", "ISO-2022-JP"},
    {kCFStringEncodingISO_2022_CN, "iso-2022-cn", "ISO-2022-CN"},
    {kCFStringEncodingISO_2022_KR, "iso-2022-kr", "ISO-2022-KR"},
    {kCFStringEncodingEUC_JP, "euc-jp", "EUC-JP"},
    {kCFStringEncodingEUC_CN, "gb2312", "EUC-CN"},
    {kCFStringEncodingEUC_TW, "x-euc-tw", "EUC-TW"},
    {kCFStringEncodingEUC_KR, "euc-kr", "EUC-KR"},
    {kCFStringEncodingShiftJIS, "shift_jis", "SHIFT_JIS"},
    {kCFStringEncodingKOI8_R, "koi8-r", "KOI8-R"},
    {kCFStringEncodingKOI8_U, "koi8-u", "KOI8-U"},
    {kCFStringEncodingBig5, "big5", "BIG5"},
    {kCFStringEncodingBig5_HKSCS_1999, "big5-hkscs", "BIG5-HKSCS"},
    {kCFStringEncodingUTF7, "utf-7", "UTF-7"},
};

// Names other programs use for the same encodings.
const std::pair<const char *, CFStringEncoding> encodingAliases[] = {
    {"utf8", kCFStringEncodingUTF8},
    {"ascii", kCFStringEncodingASCII},
    {"us_ascii", kCFStringEncodingASCII},
    {"iso_8859-1", kCFStringEncodingISOLatin1},
    {"iso8859-1", kCFStringEncodingISOLatin1},
    {"latin1", kCFStringEncodingISOLatin1},
    {"mac", kCFStringEncodingMacRoman},
    {"x-mac-roman", kCFStringEncodingMacRoman},
    {"macroman", kCFStringEncodingMacRoman},
    {"cp1252", kCFStringEncodingWindowsLatin1},
    {"cp1250", kCFStringEncodingWindowsLatin2},
    {"cp1251", kCFStringEncodingWindowsCyrillic},
    {"sjis", kCFStringEncodingShiftJIS},
    {"x-sjis", kCFStringEncodingShiftJIS},
    {"shift-jis", kCFStringEncodingShiftJIS},
    {"ibm437", kCFStringEncodingDOSLatinUS},
    {"ibm850", kCFStringEncodingDOSLatin1},
    {"ibm866", kCFStringEncodingDOSRussian},
    {"iso-8859-8-i", kCFStringEncodingISOLatinHebrew},
    {"euc-cn", kCFStringEncodingEUC_CN},
    {"cp936", kCFStringEncodingDOSChineseSimplif},
};

const EncodingName *findEncoding(CFStringEncoding encoding) {
  for (const EncodingName &name : encodingNames)
    if (name.encoding == encoding)
      return &name;
  return nullptr;
}

bool isHighSurrogate(char16_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
bool isLowSurrogate(char16_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Expects a code point of at most 0x10FFFF. U+1F600 less 0x10000 is 0xF600; its upper bits 0x3D
// give 0xD83D and its lower ten bits 0x200 give 0xDE00.
void appendCodePoint(std::u16string &units, char32_t codePoint) {
  if (codePoint < 0x10000) {
    units.push_back(static_cast<char16_t>(codePoint));
  } else {
    codePoint -= 0x10000;
    units.push_back(static_cast<char16_t>(0xD800 + (codePoint >> 10)));
    units.push_back(static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF)));
  }
}

// The length of the character at position (2 for a surrogate pair) and its code point; a lone
// surrogate comes back as itself.
size_t characterAt(std::u16string_view units, size_t position, char32_t &codePoint) {
  char16_t unit = units[position];
  if (isHighSurrogate(unit) && position + 1 < units.size() && isLowSurrogate(units[position + 1])) {
    // Undoes appendCodePoint: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200, which is U+1F600.
    codePoint = 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (units[position + 1] - 0xDC00);
    return 2;
  }
  codePoint = unit;
  return 1;
}

// Fails on a length that is not a multiple of 4 or on a value that is no character. Units decoded
// before the bad value stay in the output, so a caller must discard it on failure.
bool decodeUTF32(const UInt8 *bytes, CFIndex length, bool bigEndian, std::u16string &units) {
  if (length % 4 != 0)
    return false;
  for (CFIndex i = 0; i < length; i += 4) {
    char32_t codePoint = bigEndian ? (char32_t(bytes[i]) << 24 | char32_t(bytes[i + 1]) << 16 |
                                      char32_t(bytes[i + 2]) << 8 | bytes[i + 3])
                                   : (char32_t(bytes[i + 3]) << 24 | char32_t(bytes[i + 2]) << 16 |
                                      char32_t(bytes[i + 1]) << 8 | bytes[i]);
    // Surrogates are refused because two of them in a row would read back as one different
    // character once stored as units.
    if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
      return false;
    appendCodePoint(units, codePoint);
  }
  return true;
}

bool decodeWithIconv(const char *converterName, const UInt8 *bytes, CFIndex length,
                     std::u16string &units) {
  // UTF-16LE is named with its byte order so that iconv writes no byte order mark, which would
  // otherwise land in the text.
  iconv_t converter = iconv_open("UTF-16LE", converterName);
  if (converter == reinterpret_cast<iconv_t>(-1))
    return false;
  // iconv takes a pointer to non-const input but only moves the pointer along; the bytes are not
  // written to.
  char *input = reinterpret_cast<char *>(const_cast<UInt8 *>(bytes));
  size_t inputLeft = static_cast<size_t>(length);
  std::string output(static_cast<size_t>(length) * 4 + 16, '\0');
  char *outputPointer = output.data();
  size_t outputLeft = output.size();
  bool ok = true;
  while (inputLeft > 0) {
    if (iconv(converter, &input, &inputLeft, &outputPointer, &outputLeft) == size_t(-1)) {
      // A full output buffer is no error: iconv has moved both pointers past what it converted, so
      // the loop resumes there. Resizing may move the storage, so the pointer is rebuilt from the
      // count of bytes used.
      if (errno == E2BIG) {
        size_t used = static_cast<size_t>(outputPointer - output.data());
        output.resize(output.size() * 2);
        outputPointer = output.data() + used;
        outputLeft = output.size() - used;
        continue;
      }
      // Any other error, such as an invalid sequence or one cut off at the end, fails the whole
      // text.
      ok = false;
      break;
    }
  }
  iconv_close(converter);
  if (!ok)
    return false;
  size_t used = static_cast<size_t>(outputPointer - output.data());
  // The units are put together low byte first, whatever the byte order of the machine. The UInt8
  // casts stop a negative char from spreading its sign into the high byte.
  for (size_t i = 0; i + 1 < used; i += 2)
    units.push_back(static_cast<char16_t>(UInt8(output[i]) | UInt8(output[i + 1]) << 8));
  return true;
}

// Encodes one character (code point) in one of the encodings converted here; false when the
// encoding cannot carry it.
bool encodeDirect(CFStringEncoding encoding, std::u16string_view character, char32_t codePoint,
                  std::string &out) {
  switch (encoding) {
  case kCFStringEncodingUTF8:
    // A surrogate arriving here has no partner, since characterAt joins pairs, and UTF-8 has no
    // form for it.
    if (codePoint >= 0xD800 && codePoint <= 0xDFFF)
      return false;
    appendUTF8(out, codePoint);
    return true;
  case kCFStringEncodingASCII:
    if (codePoint >= 0x80)
      return false;
    out.push_back(static_cast<char>(codePoint));
    return true;
  case kCFStringEncodingISOLatin1:
    if (codePoint >= 0x100)
      return false;
    out.push_back(static_cast<char>(codePoint));
    return true;
  case kCFStringEncodingMacRoman: {
    if (codePoint < 0x80) {
      out.push_back(static_cast<char>(codePoint));
      return true;
    }
    // Searches the decoding table in reverse: a match at index 5 means byte 0x85. Characters
    // missing from the table cannot be carried.
    for (int i = 0; i < 128; ++i)
      if (macRomanHighHalf[i] == codePoint) {
        out.push_back(static_cast<char>(0x80 + i));
        return true;
      }
    return false;
  }
  case kCFStringEncodingUTF16:
  case kCFStringEncodingUTF16LE:
  case kCFStringEncodingUTF16BE:
    // UTF-16 carries every unit, lone surrogates included, as CFString does.
    for (char16_t unit : character) {
      if (encoding == kCFStringEncodingUTF16BE) {
        out.push_back(static_cast<char>(unit >> 8));
        out.push_back(static_cast<char>(unit & 0xFF));
      } else {
        out.push_back(static_cast<char>(unit & 0xFF));
        out.push_back(static_cast<char>(unit >> 8));
      }
    }
    return true;
  case kCFStringEncodingUTF32:
  case kCFStringEncodingUTF32LE:
  case kCFStringEncodingUTF32BE: {
    if (codePoint >= 0xD800 && codePoint <= 0xDFFF)
      return false;
    // Held high byte first, then written backwards for the little-endian forms: U+1F600 is 00 01
    // F6 00 here and goes out as 00 F6 01 00.
    UInt8 b[4] = {UInt8(codePoint >> 24), UInt8(codePoint >> 16), UInt8(codePoint >> 8),
                  UInt8(codePoint)};
    if (encoding == kCFStringEncodingUTF32BE)
      out.append(reinterpret_cast<char *>(b), 4);
    else
      for (int i = 3; i >= 0; --i)
        out.push_back(static_cast<char>(b[i]));
    return true;
  }
  default:
    return false;
  }
}

// False for an unknown encoding as well as for an iconv one, so encodeUnits still has to check for
// a missing row afterwards.
bool isDirectEncoding(CFStringEncoding encoding) {
  const EncodingName *name = findEncoding(encoding);
  return name && !name->iconv;
}

} // namespace

// With replaceInvalid each bad sequence becomes one U+FFFD and the result is always true. Without
// it the first bad sequence returns false, and the units before it remain appended.
bool unitsFromUTF8(std::string_view utf8, std::u16string &units, bool replaceInvalid) {
  const auto *bytes = reinterpret_cast<const UInt8 *>(utf8.data());
  size_t length = utf8.size();
  // Never more units than bytes.
  units.reserve(units.size() + length);
  size_t i = 0;
  while (i < length) {
    // Nearly every text made from UTF-8 (Info.plist keys and values, names, messages) is ASCII:
    // a run of it is widened in one pass that the compiler turns into vector instructions.
    size_t asciiEnd = i;
    while (asciiEnd < length && bytes[asciiEnd] < 0x80)
      ++asciiEnd;
    if (asciiEnd > i) {
      const size_t written = units.size();
      units.resize(written + (asciiEnd - i));
      std::copy(bytes + i, bytes + asciiEnd, units.begin() + static_cast<std::ptrdiff_t>(written));
      i = asciiEnd;
      if (i == length)
        break;
    }
    UInt8 lead = bytes[i];
    char32_t codePoint = 0;
    size_t count = 0;
    char32_t minimum = 0;
    // The lead byte tells how many continuation bytes follow and carries the top bits of the code
    // point. minimum is the smallest value that needs this length, used below to refuse overlong
    // forms: C0 80 decodes to 0, which is under 0x80.
    if ((lead & 0xE0) == 0xC0) {
      codePoint = lead & 0x1F;
      count = 1;
      minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      codePoint = lead & 0x0F;
      count = 2;
      minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      codePoint = lead & 0x07;
      count = 3;
      minimum = 0x10000;
    } else {
      // A continuation byte without a lead, or a byte from 0xF8 up, is skipped alone, so decoding
      // picks up again at the next byte.
      if (!replaceInvalid)
        return false;
      units.push_back(0xFFFD);
      ++i;
      continue;
    }
    // j counts the bytes taken, lead included, and stops before the first one that is no
    // continuation. For E2 82 41 it stops at 2: one U+FFFD stands for E2 82, and 41 is then read
    // as the letter A rather than swallowed.
    size_t j = 1;
    for (; j <= count && i + j < length && (bytes[i + j] & 0xC0) == 0x80; ++j)
      codePoint = (codePoint << 6) | (bytes[i + j] & 0x3F);
    // A sequence of full length can still be bad: ED A0 80 decodes to the surrogate 0xD800, and F4
    // 90 80 80 lies above 0x10FFFF.
    bool valid = j == count + 1 && codePoint >= minimum && codePoint <= 0x10FFFF &&
                 !(codePoint >= 0xD800 && codePoint <= 0xDFFF);
    if (!valid) {
      if (!replaceInvalid)
        return false;
      units.push_back(0xFFFD);
      i += j;
      continue;
    }
    appendCodePoint(units, codePoint);
    i += j;
  }
  return true;
}

// Always gives valid UTF-8, at the price of turning lone surrogates into U+FFFD; text holding them
// does not survive a round trip.
std::string utf8FromUnits(std::u16string_view units) {
  std::string out;
  out.reserve(units.size());
  for (size_t i = 0; i < units.size();) {
    if (units[i] < 0x80) {
      out.push_back(static_cast<char>(units[i++]));
      continue;
    }
    char32_t codePoint;
    size_t length = characterAt(units, i, codePoint);
    if (codePoint >= 0xD800 && codePoint <= 0xDFFF)
      codePoint = 0xFFFD;
    // The result can be ignored, because surrogates, the one thing the UTF-8 case refuses, were
    // replaced just above.
    encodeDirect(kCFStringEncodingUTF8, units.substr(i, length), codePoint, out);
    i += length;
  }
  return out;
}

// Appends to units and may leave a partial text there when it returns false, so callers pass a
// fresh string and use it only on success. Null bytes are accepted only with a length of zero.
bool decodeBytes(const UInt8 *bytes, CFIndex length, CFStringEncoding encoding,
                 bool isExternalRepresentation, std::u16string &units) {
  if (length < 0 || (!bytes && length > 0))
    return false;
  switch (encoding) {
  case kCFStringEncodingUTF8: {
    std::string_view text(reinterpret_cast<const char *>(bytes), static_cast<size_t>(length));
    // Only an external representation loses its mark; otherwise these three bytes decode to U+FEFF
    // and stay in the text.
    if (isExternalRepresentation && text.substr(0, 3) == "\xEF\xBB\xBF")
      text.remove_prefix(3);
    return unitsFromUTF8(text, units, false);
  }
  case kCFStringEncodingASCII:
    for (CFIndex i = 0; i < length; ++i) {
      if (bytes[i] >= 0x80)
        return false;
      units.push_back(bytes[i]);
    }
    return true;
  case kCFStringEncodingISOLatin1:
    for (CFIndex i = 0; i < length; ++i)
      units.push_back(bytes[i]);
    return true;
  case kCFStringEncodingMacRoman:
    for (CFIndex i = 0; i < length; ++i)
      units.push_back(bytes[i] < 0x80 ? bytes[i] : macRomanHighHalf[bytes[i] - 0x80]);
    return true;
  case kCFStringEncodingUTF16:
  case kCFStringEncodingUTF16BE:
  case kCFStringEncodingUTF16LE: {
    if (length % 2 != 0)
      return false;
    bool bigEndian = encoding == kCFStringEncodingUTF16BE;
    CFIndex start = 0;
    // Only plain UTF-16 looks for a byte order mark, which decides the order and is skipped.
    // Without one, external text is read as big-endian and internal text as little-endian. With an
    // explicit order, a leading mark stays in the text as U+FEFF.
    if (encoding == kCFStringEncodingUTF16) {
      bigEndian = isExternalRepresentation;
      if (length >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
        bigEndian = true;
        start = 2;
      } else if (length >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        bigEndian = false;
        start = 2;
      }
    }
    for (CFIndex i = start; i < length; i += 2)
      units.push_back(bigEndian ? char16_t(bytes[i] << 8 | bytes[i + 1])
                                : char16_t(bytes[i + 1] << 8 | bytes[i]));
    return true;
  }
  case kCFStringEncodingUTF32:
  case kCFStringEncodingUTF32BE:
  case kCFStringEncodingUTF32LE: {
    bool bigEndian = encoding == kCFStringEncodingUTF32BE;
    if (encoding == kCFStringEncodingUTF32) {
      bigEndian = isExternalRepresentation;
      // The same rule as for plain UTF-16, with a four-byte mark. The remaining length still has
      // to be a multiple of 4.
      if (length >= 4 && bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 0xFE && bytes[3] == 0xFF)
        return decodeUTF32(bytes + 4, length - 4, true, units);
      if (length >= 4 && bytes[0] == 0xFF && bytes[1] == 0xFE && bytes[2] == 0 && bytes[3] == 0)
        return decodeUTF32(bytes + 4, length - 4, false, units);
    }
    return decodeUTF32(bytes, length, bigEndian, units);
  }
  default: {
    const EncodingName *name = findEncoding(encoding);
    if (!name || !name->iconv)
      return false;
    return decodeWithIconv(name->iconv, bytes, length, units);
  }
  }
}

// Counts progress in UTF-16 units and stops only between characters, so a surrogate pair is never
// split. A lossByte of 0 means stop at a character the encoding cannot carry; any other value is
// written in its place. A negative maxBytes means no limit.
EncodeResult encodeUnits(std::u16string_view units, CFStringEncoding encoding, UInt8 lossByte,
                         bool isExternalRepresentation, CFIndex maxBytes, std::string &bytes) {
  EncodeResult result;
  // Measures everything already in bytes, the byte order mark included, against the limit.
  auto fits = [&](size_t extra) {
    return maxBytes < 0 || bytes.size() + extra <= static_cast<size_t>(maxBytes);
  };
  if (isExternalRepresentation &&
      (encoding == kCFStringEncodingUTF16 || encoding == kCFStringEncodingUTF32)) {
    // The lengths are given explicitly because the UTF-32 mark contains zero bytes, at which a
    // plain C string would end.
    std::string bom = encoding == kCFStringEncodingUTF16 ? std::string("\xFF\xFE", 2)
                                                         : std::string("\xFF\xFE\0\0", 4);
    if (!fits(bom.size()))
      return result;
    bytes += bom;
  }
  // Has to follow the mark, which is written only for the plain constants. From here on both are
  // little-endian, matching the FF FE just written.
  if (encoding == kCFStringEncodingUTF16)
    encoding = kCFStringEncodingUTF16LE;
  if (encoding == kCFStringEncodingUTF32)
    encoding = kCFStringEncodingUTF32LE;

  if (isDirectEncoding(encoding)) {
    // Paths, names and keys are mostly ASCII, which these encodings write as it is: a run of it
    // is copied at once, as far as the limit lets it.
    const bool asciiAsItself =
        encoding == kCFStringEncodingUTF8 || encoding == kCFStringEncodingASCII ||
        encoding == kCFStringEncodingISOLatin1 || encoding == kCFStringEncodingMacRoman;
    size_t i = 0;
    std::string character;
    while (i < units.size()) {
      if (asciiAsItself && units[i] < 0x80) {
        size_t room = units.size() - i;
        // Caps the run at the bytes left: with a limit of 4 and 3 bytes written, room is 1. The
        // inner min keeps the unsigned subtraction from wrapping around.
        if (maxBytes >= 0)
          room = std::min(room, static_cast<size_t>(maxBytes) -
                                    std::min(bytes.size(), static_cast<size_t>(maxBytes)));
        size_t end = i;
        while (end < units.size() && end - i < room && units[end] < 0x80)
          ++end;
        // No room is left. Without this exit the loop would come round forever with i unchanged.
        if (end == i)
          break;
        const size_t start = bytes.size();
        bytes.resize(start + (end - i));
        for (size_t unit = i; unit < end; ++unit)
          bytes[start + (unit - i)] = static_cast<char>(units[unit]);
        i = end;
        continue;
      }
      char32_t codePoint;
      size_t length = characterAt(units, i, codePoint);
      character.clear();
      if (!encodeDirect(encoding, units.substr(i, length), codePoint, character)) {
        if (lossByte == 0)
          break;
        // One byte stands for the whole character, even when it is a surrogate pair and i moves on
        // by 2.
        character.assign(1, static_cast<char>(lossByte));
      }
      // A character goes in whole or not at all: U+20AC needs 3 bytes in UTF-8, so with 2 left the
      // conversion ends before it.
      if (!fits(character.size()))
        break;
      bytes += character;
      i += length;
    }
    result.charactersConverted = static_cast<CFIndex>(i);
    result.complete = i == units.size();
    return result;
  }

  const EncodingName *name = findEncoding(encoding);
  if (!name)
    return result;
  // The name cannot be null here, since encodings without one were handled by the direct branch
  // above.
  iconv_t converter = iconv_open(name->iconv, "UTF-16LE");
  if (converter == reinterpret_cast<iconv_t>(-1))
    return result;
  // Character by character, so that a lost character and the output limit stop exactly
  // between characters; stateful encodings keep their state in the converter.
  size_t i = 0;
  char buffer[64];
  while (i < units.size()) {
    char32_t codePoint;
    size_t length = characterAt(units, i, codePoint);
    char input[4];
    for (size_t k = 0; k < length; ++k) {
      // Low byte first, to match the UTF-16LE the converter was opened with; four bytes hold the
      // longest case, a surrogate pair.
      input[2 * k] = static_cast<char>(units[i + k] & 0xFF);
      input[2 * k + 1] = static_cast<char>(units[i + k] >> 8);
    }
    char *inputPointer = input;
    size_t inputLeft = length * 2;
    char *outputPointer = buffer;
    size_t outputLeft = sizeof buffer;
    std::string character;
    if (iconv(converter, &inputPointer, &inputLeft, &outputPointer, &outputLeft) == size_t(-1)) {
      // Leaves the loop instead of returning, so that the converter is still reset and closed
      // below.
      if (lossByte == 0)
        break;
      character.assign(1, static_cast<char>(lossByte));
    } else {
      character.assign(buffer, static_cast<size_t>(outputPointer - buffer));
    }
    if (!fits(character.size()))
      break;
    bytes += character;
    i += length;
  }
  // Returns a stateful encoding (ISO-2022) to its initial state at the end of the text.
  char *outputPointer = buffer;
  size_t outputLeft = sizeof buffer;
  // With a null input iconv writes only what is needed to get back to the initial state;
  // ISO-2022-JP ending in Japanese text gets an escape sequence back to ASCII. These bytes count
  // against the limit too.
  if (iconv(converter, nullptr, nullptr, &outputPointer, &outputLeft) != size_t(-1)) {
    size_t tail = static_cast<size_t>(outputPointer - buffer);
    if (fits(tail))
      bytes.append(buffer, tail);
  }
  iconv_close(converter);
  result.charactersConverted = static_cast<CFIndex>(i);
  result.complete = i == units.size();
  return result;
}

bool encodingIsAvailable(CFStringEncoding encoding) {
  const EncodingName *name = findEncoding(encoding);
  if (!name)
    return false;
  if (!name->iconv)
    return true;
  // Having a row is not enough, because the installed iconv may lack the converter, so one is
  // opened as a test and closed again.
  iconv_t converter = iconv_open("UTF-16LE", name->iconv);
  if (converter == reinterpret_cast<iconv_t>(-1))
    return false;
  iconv_close(converter);
  return true;
}

// The text belongs to the static table and must not be freed.
const char *ianaNameOfEncoding(CFStringEncoding encoding) {
  const EncodingName *name = findEncoding(encoding);
  return name ? name->iana : nullptr;
}

CFStringEncoding encodingOfIANAName(std::string_view name) {
  // Copied because strcasecmp needs a terminating zero, which a string_view does not promise.
  std::string text(name);
  // The table's own names are tried before the aliases, so an alias cannot override one. SHIFT-JIS
  // matches no row, whose spelling is shift_jis, and is then found among the aliases.
  for (const EncodingName &entry : encodingNames)
    if (strcasecmp(entry.iana, text.c_str()) == 0)
      return entry.encoding;
  for (const auto &[alias, encoding] : encodingAliases)
    if (strcasecmp(alias, text.c_str()) == 0)
      return encoding;
  return kCFStringEncodingInvalidId;
}

} // namespace cfinternal
