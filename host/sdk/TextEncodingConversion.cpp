// Host text encodings: UTF-8 and the Mac OS single-byte sets are converted here (glibc lacks
// some and has older tables for others: its MACINTOSH differs at 0xC6 and 0xF0, its
// MAC-CYRILLIC at 0xFF), every other encoding through iconv.
#include "host/sdk/TextEncodingConversion.h"

#include "host/sdk/EntryPoint.h"
#include "host/sdk/HostValues.h"
#include "host/sdk/MacEncodingTables.h"

#include <CoreFoundation/CFSharedText.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <iconv.h>
#include <memory>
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

struct EncodingConverter {
  const char *iconvName;    // null for the encodings converted here
  const char16_t *ownTable; // bytes 0x80 to 0xFF of an own single-byte table
  bool asciiUnchanged;      // bytes 0x00 to 0x7F are ASCII
};

// Host encoding numbers 0 to 36; 0 (native) is the encoding the host is set to use for
// unspecified text, Mac OS Roman unless TBX_NATIVE_TEXT_ENCODING names another. The Mac encodings
// without a glibc converter use the nearest standard set of the same script: Mac Japanese is
// Shift_JIS, Mac Korean EUC-KR, Mac Traditional Chinese Big5 and Mac Simplified Chinese GB 2312.
bool lookupConverter(int32_t encoding, EncodingConverter &converter) {
  if (encoding == 0)
    encoding = nativeTextEncoding();
  static const EncodingConverter converters[] = {
      {nullptr, nullptr, true},                      // 0 native: resolved by nativeTextEncoding()
      {nullptr, nullptr, true},                      // 1 UTF-8
      {"CP850", nullptr, true},                      // 2 DOS Latin
      {"CP1252", nullptr, true},                     // 3 Windows Latin 1
      {nullptr, cfinternal::macRomanHighHalf, true}, // 4 Mac OS Roman
      {"ISO-8859-1", nullptr, true},                 // 5
      {"SHIFT_JIS", nullptr, false},                 // 6 Japanese, Mac
      {"CP932", nullptr, true},                      // 7 Japanese, Windows
      {"EUC-KR", nullptr, true},                     // 8 Korean, Mac
      {"CP949", nullptr, true},                      // 9 Korean, Windows
      {"JOHAB", nullptr, false},                     // 10 Korean Johab
      {"BIG5", nullptr, true},                       // 11 Traditional Chinese, Mac
      {"CP950", nullptr, true},                      // 12 Traditional Chinese, Windows
      {"GB2312", nullptr, true},                     // 13 Simplified Chinese, Mac
      {"CP936", nullptr, true},                      // 14 Simplified Chinese, Windows
      {nullptr, macCyrillicTable, true},             // 15 Cyrillic, Mac
      {"CP1251", nullptr, true},                     // 16 Cyrillic, Windows
      {"ISO-8859-5", nullptr, true},                 // 17
      {"MAC-CENTRALEUROPE", nullptr, true},          // 18 Central European, Mac
      {"CP1250", nullptr, true},                     // 19 Central and Eastern European, Windows
      {"ISO-8859-2", nullptr, true},                 // 20
      {nullptr, macTurkishTable, true},              // 21 Turkish, Mac
      {"CP1254", nullptr, true},                     // 22 Turkish, Windows
      {"ISO-8859-3", nullptr, true},                 // 23
      {"ISO-8859-9", nullptr, true},                 // 24
      {"CP1257", nullptr, true},                     // 25 Baltic, Windows
      {"ISO-8859-4", nullptr, true},                 // 26
      {nullptr, macArabicTable, true},               // 27 Arabic, Mac
      {"CP1256", nullptr, true},                     // 28 Arabic, Windows
      {"ISO-8859-6", nullptr, true},                 // 29
      {nullptr, macGreekTable, true},                // 30 Greek, Mac
      {"CP1253", nullptr, true},                     // 31 Greek, Windows
      {"ISO-8859-7", nullptr, true},                 // 32
      {nullptr, macHebrewTable, true},               // 33 Hebrew, Mac
      {"CP1255", nullptr, true},                     // 34 Hebrew, Windows
      {"ISO-8859-8", nullptr, true},                 // 35
      {"ISO-8859-15", nullptr, true},                // 36
  };
  if (encoding < 0 || encoding >= static_cast<int32_t>(std::size(converters)))
    return false;
  converter = converters[encoding];
  return converter.iconvName != nullptr || converter.ownTable != nullptr || encoding == 1;
}

EncodingConverter converterFor(int32_t encoding) {
  EncodingConverter converter{};
  if (!lookupConverter(encoding, converter))
    throw EntryFailure("text encoding " + std::to_string(encoding) +
                       " has no converter on this system");
  return converter;
}

// The bytes of an own table that stand for a sequence of characters.
std::span<const MacByteSequence> byteSequences(const char16_t *table) {
  if (table == macHebrewTable)
    return macHebrewSequences;
  return {};
}

// The byte whose sequence starts the units, and the sequence's length.
bool findSequence(std::span<const MacByteSequence> sequences, std::u16string_view units, char &byte,
                  size_t &length) {
  for (const MacByteSequence &sequence : sequences) {
    std::u16string_view candidate(sequence.units);
    if (units.substr(0, candidate.size()) == candidate) {
      byte = static_cast<char>(sequence.byte);
      length = candidate.size();
      return true;
    }
  }
  return false;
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

// Decodes through iconv; an undecodable byte becomes U+FFFD and decoding goes on after it.
std::u16string decodeWithIconv(const char *name, std::string_view bytes) {
  Iconv converter("UTF-16LE", name);
  std::u16string units;
  char buffer[4096];
  auto appendOutput = [&](const char *end) {
    for (const char *unit = buffer; unit + 1 < end; unit += 2)
      units += static_cast<char16_t>(static_cast<uint8_t>(unit[0]) |
                                     (static_cast<uint8_t>(unit[1]) << 8));
  };
  // Stateful converters (Windows-1255 composes letters with their marks) hold back the last
  // character until they are flushed with a null input.
  auto flush = [&] {
    char *output = buffer;
    size_t outputLeft = sizeof buffer;
    iconv(converter.get(), nullptr, nullptr, &output, &outputLeft);
    appendOutput(output);
  };
  char *input = const_cast<char *>(bytes.data());
  size_t inputLeft = bytes.size();
  while (inputLeft > 0) {
    char *output = buffer;
    size_t outputLeft = sizeof buffer;
    size_t converted = iconv(converter.get(), &input, &inputLeft, &output, &outputLeft);
    int failure = converted == static_cast<size_t>(-1) ? errno : 0;
    appendOutput(output);
    if (failure == EILSEQ || failure == EINVAL) {
      flush();
      units += replacementCharacter;
      ++input;
      --inputLeft;
    } else if (failure != 0 && failure != E2BIG) {
      throw EntryFailure(std::string("iconv failed decoding ") + name);
    }
  }
  flush();
  return units;
}

std::u16string decodeUtf8(std::string_view bytes) {
  return decodeWithIconv("UTF-8", bytes);
}

} // namespace

bool knownEncoding(int32_t encoding) {
  EncodingConverter converter{};
  return lookupConverter(encoding, converter);
}

std::u16string decodeBytes(int32_t encoding, std::string_view bytes) {
  EncodingConverter converter = converterFor(encoding);
  if (converter.ownTable != nullptr) {
    std::u16string units;
    units.reserve(bytes.size());
    std::span<const MacByteSequence> sequences = byteSequences(converter.ownTable);
    for (char byte : bytes) {
      auto value = static_cast<uint8_t>(byte);
      if (value < 0x80) {
        units += static_cast<char16_t>(value);
        continue;
      }
      auto sequence =
          std::find_if(sequences.begin(), sequences.end(),
                       [&](const MacByteSequence &entry) { return entry.byte == value; });
      if (sequence != sequences.end())
        units += sequence->units;
      else
        units += converter.ownTable[value - 0x80];
    }
    return units;
  }
  if (converter.iconvName == nullptr)
    return decodeUtf8(bytes);
  return decodeWithIconv(converter.iconvName, bytes);
}

std::string encodeUnits(int32_t encoding, std::u16string_view units,
                        std::vector<size_t> *characterEnds, size_t byteLimit) {
  EncodingConverter converter = converterFor(encoding);
  std::unique_ptr<Iconv> iconvConverter;
  if (converter.iconvName != nullptr)
    iconvConverter = std::make_unique<Iconv>(converter.iconvName, "UTF-16LE");
  std::span<const MacByteSequence> sequences = byteSequences(converter.ownTable);
  std::string bytes;
  bytes.reserve(units.size());
  for (size_t position = 0; position < units.size();) {
    char sequenceByte = 0;
    size_t sequenceLength = 0;
    if (findSequence(sequences, units.substr(position), sequenceByte, sequenceLength)) {
      bytes += sequenceByte;
      if (characterEnds != nullptr)
        characterEnds->push_back(bytes.size());
      position += sequenceLength;
      if (bytes.size() > byteLimit)
        break;
      continue;
    }
    char16_t unit = units[position];
    size_t length = 1;
    char32_t codePoint = unit;
    bool loneSurrogate = false;
    if (unit >= 0xD800 && unit <= 0xDBFF && position + 1 < units.size() &&
        units[position + 1] >= 0xDC00 && units[position + 1] <= 0xDFFF) {
      codePoint = 0x10000 + ((unit - 0xD800) << 10) + (units[position + 1] - 0xDC00);
      length = 2;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      loneSurrogate = true;
    }

    if (loneSurrogate) {
      bytes += '?';
    } else if (codePoint < 0x80 && converter.asciiUnchanged) {
      bytes += static_cast<char>(codePoint);
    } else if (converter.ownTable != nullptr) {
      char replacement = '?';
      for (int index = 0; index < 128; ++index) {
        if (converter.ownTable[index] == codePoint && codePoint != 0) {
          replacement = static_cast<char>(0x80 + index);
          break;
        }
      }
      bytes += replacement;
    } else if (iconvConverter == nullptr) {
      cfinternal::appendUTF8(bytes, codePoint);
    } else {
      char input[4];
      for (size_t index = 0; index < length; ++index) {
        input[2 * index] = static_cast<char>(units[position + index] & 0xFF);
        input[2 * index + 1] = static_cast<char>(units[position + index] >> 8);
      }
      char *inputPointer = input;
      size_t inputLeft = 2 * length;
      char output[16];
      char *outputPointer = output;
      size_t outputLeft = sizeof output;
      size_t converted =
          iconv(iconvConverter->get(), &inputPointer, &inputLeft, &outputPointer, &outputLeft);
      if (converted != static_cast<size_t>(-1))
        converted = iconv(iconvConverter->get(), nullptr, nullptr, &outputPointer, &outputLeft);
      if (converted == static_cast<size_t>(-1) || converted > 0) {
        // Unconvertible, or converted only by approximation: the character is missing.
        bytes += '?';
        iconvConverter->reset();
      } else {
        bytes.append(output, outputPointer);
      }
    }
    if (characterEnds != nullptr)
      characterEnds->push_back(bytes.size());
    position += length;
    if (bytes.size() > byteLimit)
      break;
  }
  return bytes;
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
