// Calculation values to and from the plug-in interface's texts, values and containers.
#include "host/app/HostValueBridge.h"

#include <CoreFoundation/CFSharedText.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace tbx_host {
namespace {

// Values move here between the host's CalculationValue, the plug-in interface's tbx::Data and the
// database's DatabaseValue. valueFromData attaches a copy of the plug-in's object to the value it
// makes, and writeValueToData prefers that copy to rebuilding from the type, so what the host does
// not model itself survives the way from one plug-in to the next. The database conversions are
// built on those two functions. Text changes between UTF-8 and UTF-16 on the way, and a unit that
// cannot be decoded becomes U+FFFD instead of stopping the conversion.
constexpr char16_t kReplacementCharacter = 0xFFFD;

// A value that came from a plug-in carries its own object; it is shared, never changed.
std::shared_ptr<const tbx::Data> copyOfData(const tbx::Data &data) {
  tbx::DataUniquePtr copy;
  *copy = data;
  // Ownership passes from the unique holder to the shared pointer: release() empties the holder,
  // so the object is deleted once, by the lambda, when the last value sharing it goes.
  return std::shared_ptr<const tbx::Data>(
      copy.release(), [](const tbx::Data *object) { delete const_cast<tbx::Data *>(object); });
}

// The bytes of a container's file: its first stream that is neither a reference nor a size.
std::optional<std::vector<uint8_t>> fileBytesOf(const tbx::BinaryData &container) {
  // Streams are tried in index order and the first match wins, even an empty one. No match gives
  // nullopt, which databaseValueFromData answers with the container's text instead.
  const int32_t count = container.GetCount();
  tbx::QuadCharUniquePtr type;
  for (int32_t index = 0; index < count; ++index) {
    container.GetType(index, *type);
    const uint32_t code = type->GetMacType();
    if (code == fourCharacterCode("FNAM") || code == fourCharacterCode("SIZE"))
      continue;
    std::vector<uint8_t> bytes(container.GetSize(index));
    if (!bytes.empty())
      container.GetData(index, 0, static_cast<uint32_t>(bytes.size()), bytes.data());
    return bytes;
  }
  return std::nullopt;
}

} // namespace

// A byte that starts no complete sequence costs one U+FFFD, and decoding resumes at the very next
// byte. The cut-off sequence E2 82 at the end of a text therefore gives two replacement
// characters.
std::u16string utf16FromUtf8(const std::string &utf8) {
  std::u16string units;
  size_t at = 0;
  while (at < utf8.size()) {
    auto lead = static_cast<unsigned char>(utf8[at]);
    // The leading bits of the first byte tell the length: E2 shifted right by four is 14, so three
    // bytes. Zero marks a byte that cannot start a sequence, such as a continuation byte.
    int length = lead < 0x80         ? 1
                 : (lead >> 5) == 6  ? 2
                 : (lead >> 4) == 14 ? 3
                 : (lead >> 3) == 30 ? 4
                                     : 0;
    uint32_t codePoint = length == 1   ? lead
                         : length == 2 ? lead & 0x1F
                         : length == 3 ? lead & 0x0F
                                       : lead & 0x07;
    // The whole sequence must fit in the text before the loop may read its later bytes.
    bool valid = length > 0 && at + length <= utf8.size();
    for (int index = 1; valid && index < length; ++index) {
      auto next = static_cast<unsigned char>(utf8[at + index]);
      valid = (next & 0xC0) == 0x80;
      // Each continuation byte adds six bits: E2 82 AC grows from 0x2 through 0x82 to 0x20AC.
      codePoint = (codePoint << 6) | (next & 0x3F);
    }
    if (!valid || (codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint > 0x10FFFF) {
      units += kReplacementCharacter;
      ++at;
      continue;
    }
    at += length;
    if (codePoint >= 0x10000) {
      // Beyond the 16-bit range a pair is needed: 0x1F600 leaves 0xF600, whose upper ten bits give
      // D83D and lower ten DE00.
      codePoint -= 0x10000;
      units += static_cast<char16_t>(0xD800 + (codePoint >> 10));
      units += static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF));
    } else {
      units += static_cast<char16_t>(codePoint);
    }
  }
  return units;
}

void appendUtf8FromUtf16(std::u16string_view utf16, std::string &utf8) {
  // Every text a plug-in registers (names, prototypes, descriptions, step definitions) passes
  // through here at start-up, and nearly all of it is ASCII: such a text is found so and copied
  // in passes over the whole text, which the compiler turns into vector instructions.
  char16_t allUnits = 0;
  for (const char16_t unit : utf16)
    allUnits |= unit;
  // The combined bits stay below 0x80 only if each unit does. An empty text passes too and appends
  // nothing.
  if (allUnits < 0x80) {
    const size_t written = utf8.size();
    utf8.resize(written + utf16.size());
    std::copy(utf16.begin(), utf16.end(), utf8.begin() + static_cast<std::ptrdiff_t>(written));
    return;
  }
  // Only a lower bound, since a unit outside ASCII takes more than one byte.
  utf8.reserve(utf8.size() + utf16.size());
  for (size_t at = 0; at < utf16.size(); ++at) {
    size_t asciiEnd = at;
    while (asciiEnd < utf16.size() && utf16[asciiEnd] < 0x80)
      ++asciiEnd;
    if (asciiEnd > at) {
      const size_t written = utf8.size();
      utf8.resize(written + (asciiEnd - at));
      std::copy(utf16.begin() + static_cast<std::ptrdiff_t>(at),
                utf16.begin() + static_cast<std::ptrdiff_t>(asciiEnd), utf8.begin() + written);
      at = asciiEnd;
      // A run that reaches the end must leave here, or the next line would read past the text.
      if (at == utf16.size())
        break;
    }
    uint32_t codePoint = utf16[at];
    if (codePoint >= 0xD800 && codePoint <= 0xDBFF && at + 1 < utf16.size() &&
        utf16[at + 1] >= 0xDC00 && utf16[at + 1] <= 0xDFFF) {
      // The increment consumes the low half, and the loop's own increment then steps past the
      // pair. D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (utf16[++at] - 0xDC00);
    } else if (codePoint >= 0xD800 && codePoint <= 0xDFFF) {
      codePoint = kReplacementCharacter;
    }
    cfinternal::appendUTF8(utf8, codePoint);
  }
}

std::string utf8FromUtf16(std::u16string_view utf16) {
  std::string utf8;
  appendUtf8FromUtf16(utf16, utf8);
  return utf8;
}

void writeValueToData(const CalculationValue &value, tbx::Data &data) {
  // The cast is unchecked: it relies on original() holding a tbx::Data, as valueFromData stores
  // it. With an original present, the value's type and fields are not looked at.
  if (auto original = std::static_pointer_cast<const tbx::Data>(value.original())) {
    data = *original;
    return;
  }
  tbx::LocaleUniquePtr locale(tbx::Locale::kCurrent);
  switch (value.type()) {
  case CalculationValue::Type::Text: {
    tbx::TextUniquePtr text;
    assignUtf8(*text, value.asText());
    data.SetAsText(*text, *locale);
    return;
  }
  case CalculationValue::Type::Number: {
    // Through the number's decimal text, so that no digit is lost to binary floating point.
    tbx::TextUniquePtr text;
    assignUtf8(*text, value.numberText());
    data.SetAsText(*text, *locale, tbx::Data::kTypeNumber);
    return;
  }
  case CalculationValue::Type::Date: {
    tbx::DateTimeUniquePtr date;
    date->SetNormalizedDate(static_cast<int16_t>(value.month()), static_cast<int16_t>(value.day()),
                            static_cast<int16_t>(value.year()));
    data.SetAsDate(*date);
    return;
  }
  case CalculationValue::Type::Time:
  case CalculationValue::Type::Timestamp: {
    tbx::DateTimeUniquePtr moment;
    if (value.type() == CalculationValue::Type::Timestamp)
      moment->SetNormalizedDate(static_cast<int16_t>(value.month()),
                                static_cast<int16_t>(value.day()),
                                static_cast<int16_t>(value.year()));
    int64_t microseconds = value.microseconds();
    // Hours are not reduced to a day. 3,723,000,500 microseconds split into 1 hour, 2 minutes, 3
    // seconds and 500 microseconds.
    int64_t seconds = microseconds / 1000000;
    moment->SetNormalizedTime(seconds / 3600, static_cast<int16_t>(seconds / 60 % 60),
                              static_cast<int16_t>(seconds % 60),
                              static_cast<int32_t>(microseconds % 1000000));
    if (value.type() == CalculationValue::Type::Time)
      data.SetAsTime(*moment);
    else
      data.SetAsTimeStamp(*moment);
    return;
  }
  case CalculationValue::Type::Container: {
    tbx::BinaryDataUniquePtr container;
    for (const auto &stream : value.streams()) {
      std::string code = fourCharacterText(stream.type);
      tbx::QuadCharUniquePtr type(code[0], code[1], code[2], code[3]);
      container->Add(*type, static_cast<uint32_t>(stream.bytes.size()), stream.bytes.data());
    }
    data.SetBinaryData(*container);
    return;
  }
  }
}

CalculationValue valueFromData(const tbx::Data &data) {
  std::shared_ptr<const tbx::Data> original = copyOfData(data);
  CalculationValue value;
  switch (data.GetNativeType()) {
  case tbx::Data::kTypeNumber:
  case tbx::Data::kTypeInteger:
    // The host sees the number as a double; a plug-in that receives the value later gets the
    // original object, not this double.
    value = CalculationValue::number(data.GetAsNumber().AsFloat());
    break;
  case tbx::Data::kTypeDate: {
    const tbx::DateTime &date = data.GetAsDate();
    value = CalculationValue::date(date.GetYear(), date.GetMonth(), date.GetDay());
    break;
  }
  case tbx::Data::kTypeTime:
  case tbx::Data::kTypeTimeStamp: {
    bool isTime = data.GetNativeType() == tbx::Data::kTypeTime;
    const tbx::DateTime &moment = isTime ? data.GetAsTime() : data.GetAsTimeStamp();
    // The cast makes the whole sum 64-bit, as a single day already has 86,400,000,000
    // microseconds. 1:02:03 gives 3,723 seconds, then 3,723,000,000.
    int64_t microseconds =
        ((int64_t(moment.GetHour()) * 60 + moment.GetMinute()) * 60 + moment.GetSec()) * 1000000 +
        moment.GetUSec();
    value = isTime ? CalculationValue::time(microseconds)
                   : CalculationValue::timestamp(moment.GetYear(), moment.GetMonth(),
                                                 moment.GetDay(), microseconds);
    break;
  }
  case tbx::Data::kTypeContainer:
    // The streams stay in the original alone: a container is not held twice.
    value = CalculationValue::container({}, textToUtf8(data.GetAsText()));
    break;
  default:
    // The text stays in the original (sharing its units with the plug-in's result) until the
    // host needs it as UTF-8; a text only handed on to the next plug-in is never converted.
    value = CalculationValue::textMadeOnDemand([original] {
      return original->IsEmpty() ? std::string() : textToUtf8(original->GetAsText());
    });
    break;
  }
  // The on-demand text above captured its own reference, so moving this one away does not leave it
  // without an object.
  value.setOriginal(std::move(original));
  return value;
}

void writeTextOfValue(const CalculationValue &value,
                      const std::function<void(std::string_view)> &write) {
  auto original = std::static_pointer_cast<const tbx::Data>(value.original());
  // Only a text still held in a plug-in's text object is worth cutting up; any other value is
  // written whole, in one call. An empty plug-in text makes no call at all.
  if (value.type() != CalculationValue::Type::Text || !original ||
      original->GetNativeType() != tbx::Data::kTypeText) {
    write(value.asText());
    return;
  }
  constexpr size_t kPieceUnits = 65536;
  const std::u16string_view units = textUnits(original->GetAsText());
  for (size_t start = 0; start < units.size();) {
    // When the cut would fall after a high surrogate, the piece shrinks from 65536 to 65535 units
    // and the next one starts with the whole pair. The loop still advances each time.
    size_t count = std::min(kPieceUnits, units.size() - start);
    // A surrogate pair stays in one piece.
    if (start + count < units.size() && units[start + count - 1] >= 0xD800 &&
        units[start + count - 1] <= 0xDBFF)
      --count;
    write(encodeText(tbx::kEncodingUTF8, units.substr(start, count)));
    start += count;
  }
}

CalculationValue containerFromFile(const std::string &fileName, const std::vector<uint8_t> &bytes) {
  tbx::TextUniquePtr name;
  assignUtf8(*name, fileName);
  tbx::BinaryDataUniquePtr container(*name, static_cast<uint32_t>(bytes.size()), bytes.data());
  tbx::DataUniquePtr data;
  data->SetBinaryData(*container);
  // Going through valueFromData makes the finished container the value's original. The value's own
  // stream list stays empty, so the bytes must be fetched from that object.
  return valueFromData(*data);
}

DatabaseValue databaseValueFromData(const tbx::Data &data) {
  switch (data.GetNativeType()) {
  case tbx::Data::kTypeNumber:
  case tbx::Data::kTypeInteger: {
    double number = data.GetAsNumber().AsFloat();
    // Below 9.0e15 a double holds each whole number exactly, so the cast loses nothing: 3.0
    // becomes integer 3, while 3.5 stays real. Infinity passes the first test but fails the
    // second, and NaN fails the first.
    if (std::floor(number) == number && std::fabs(number) < 9.0e15)
      return DatabaseValue::ofInteger(static_cast<int64_t>(number));
    return DatabaseValue::ofReal(number);
  }
  case tbx::Data::kTypeContainer: {
    if (std::optional<std::vector<uint8_t>> bytes = fileBytesOf(data.GetBinaryData()))
      return DatabaseValue::ofBlob(std::move(*bytes));
    return DatabaseValue::ofText(textToUtf8(data.GetAsText()));
  }
  case tbx::Data::kTypeDate:
  case tbx::Data::kTypeTime:
  case tbx::Data::kTypeTimeStamp: {
    // The result is YYYY-MM-DD, HH:MM:SS or both with a space between. Fractions of a second are
    // dropped: 3,723,500,000 microseconds give 01:02:03.
    CalculationValue value = valueFromData(data);
    char buffer[64];
    int64_t seconds = value.microseconds() / 1000000;
    char timeText[32];
    std::snprintf(timeText, sizeof timeText, "%02lld:%02lld:%02lld",
                  static_cast<long long>(seconds / 3600), static_cast<long long>(seconds / 60 % 60),
                  static_cast<long long>(seconds % 60));
    if (value.type() == CalculationValue::Type::Time)
      return DatabaseValue::ofText(timeText);
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", value.year(), value.month(),
                  value.day());
    if (value.type() == CalculationValue::Type::Date)
      return DatabaseValue::ofText(buffer);
    return DatabaseValue::ofText(std::string(buffer) + " " + timeText);
  }
  default:
    if (data.IsEmpty())
      return {};
    return DatabaseValue::ofText(textToUtf8(data.GetAsText()));
  }
}

void writeDatabaseValueToData(const DatabaseValue &cell, tbx::Data &data) {
  switch (cell.type) {
  case DatabaseValue::Type::Integer:
    // The decimal text keeps all digits of a 64-bit integer, which a double could round.
    writeValueToData(CalculationValue::number(std::to_string(cell.integer)), data);
    return;
  case DatabaseValue::Type::Real:
    writeValueToData(CalculationValue::number(cell.real), data);
    return;
  case DatabaseValue::Type::Text:
    writeValueToData(CalculationValue::text(cell.text), data);
    return;
  case DatabaseValue::Type::Blob:
    // A cell has no file name, so the container gets a fixed one.
    writeValueToData(containerFromFile("data", cell.blob), data);
    return;
  case DatabaseValue::Type::Null:
    // Null arrives at the plug-in as an empty text.
    writeValueToData(CalculationValue::text({}), data);
    return;
  }
}

} // namespace tbx_host
