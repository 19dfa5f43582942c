// How a host value reads as another type.
#include "host/sdk/ValueConversion.h"

#include "host/sdk/Calendar.h"
#include "host/sdk/ContainerStreams.h"
#include "host/sdk/NumberText.h"

#include <cmath>
#include <cstdio>

namespace tbx_sdk {
namespace {

// Turns a host value of one type into another: text is scanned into day numbers and microseconds,
// and those are written out as text again. The scanners work on a shared cursor, `position`, and
// answer an empty optional when the text does not fit. The valueAs functions work out a result and
// leave the value alone; the readAs functions hand out a reference into the value, usually to a
// view they fill first; convertValue replaces the value itself. As a number, a timestamp is
// seconds counted from the start of day 1.
std::u16string ascii(const std::string &text) {
  return std::u16string(text.begin(), text.end());
}

// Reads an unsigned decimal number at `position`, moving past it.
std::optional<int64_t> readNumber(std::u16string_view text, size_t &position) {
  size_t start = position;
  int64_t value = 0;
  // Twelve digits at most keep the sum far inside 64 bits; a thirteenth stays in the text, where
  // the caller's next check meets it.
  while (position < text.size() && text[position] >= u'0' && text[position] <= u'9' &&
         position - start < 12)
    value = value * 10 + (text[position++] - u'0');
  // Without a digit the cursor has not moved, and "no number" stays distinct from a zero.
  if (position == start)
    return std::nullopt;
  return value;
}

void skipSpaces(std::u16string_view text, size_t &position) {
  while (position < text.size() && (text[position] == u' ' || text[position] == u'\t'))
    ++position;
}

// Moves only on a match, so a caller can try one separator and then another at the same place.
bool expect(std::u16string_view text, size_t &position, char16_t separator) {
  if (position < text.size() && text[position] == separator) {
    ++position;
    return true;
  }
  return false;
}

bool validCivil(int64_t year, int64_t month, int64_t day) {
  if (year < 1 || year > 4000 || month < 1 || month > 12 || day < 1)
    return false;
  // No table of month lengths is needed: the date goes to a day number and back, and 30 February
  // does not come back as the same month and day.
  CivilDate check = civilFromDayNumber(dayNumberFromCivil(year, month, day));
  return check.month == month && check.day == day;
}

// A date at the start of the text; `position` moves past it.
std::optional<int64_t> readDate(std::u16string_view text, size_t &position) {
  auto first = readNumber(text, position);
  if (!first)
    return std::nullopt;
  // The separator after the first number decides its meaning: in "2024-3-5" it is the year, in
  // "3/5/2024" the month. The second separator must match the first.
  if (expect(text, position, u'-')) {
    auto month = readNumber(text, position);
    if (!month || !expect(text, position, u'-'))
      return std::nullopt;
    auto day = readNumber(text, position);
    if (!day || !validCivil(*first, *month, *day))
      return std::nullopt;
    return dayNumberFromCivil(*first, *month, *day);
  }
  if (!expect(text, position, u'/'))
    return std::nullopt;
  auto day = readNumber(text, position);
  if (!day || !expect(text, position, u'/'))
    return std::nullopt;
  // A short year is taken literally: "3/5/24" is the year 24.
  auto year = readNumber(text, position);
  if (!year || !validCivil(*year, *first, *day))
    return std::nullopt;
  return dayNumberFromCivil(*year, *first, *day);
}

// Answers microseconds. Hours have no upper limit unless AM or PM follows, so "30:15" reads as a
// duration of 30 hours and 15 minutes.
std::optional<int64_t> readTime(std::u16string_view text, size_t &position) {
  auto hours = readNumber(text, position);
  if (!hours || !expect(text, position, u':'))
    return std::nullopt;
  auto minutes = readNumber(text, position);
  if (!minutes || *minutes > 59)
    return std::nullopt;
  int64_t seconds = 0;
  int64_t fraction = 0;
  if (expect(text, position, u':')) {
    auto readSeconds = readNumber(text, position);
    if (!readSeconds || *readSeconds > 59)
      return std::nullopt;
    seconds = *readSeconds;
    if (expect(text, position, u'.')) {
      // The first decimal is worth 100000 microseconds: ".25" gives 200000 + 50000 = 250000. After
      // six digits the scale is 0, so further ones are consumed but add nothing.
      int64_t scale = 100000;
      while (position < text.size() && text[position] >= u'0' && text[position] <= u'9') {
        fraction += (text[position++] - u'0') * scale;
        scale /= 10;
      }
    }
  }
  skipSpaces(text, position);
  // The "M" is tested before the letter in front of it. Anything that is not AM or PM stays
  // unread, and the caller's check for trailing text refuses it.
  if (position + 1 < text.size() && (text[position + 1] == u'M' || text[position + 1] == u'm')) {
    char16_t meridiem = text[position];
    bool afternoon = meridiem == u'P' || meridiem == u'p';
    if (afternoon || meridiem == u'A' || meridiem == u'a') {
      // On the twelve-hour clock 12 counts as 0: 12 AM becomes 0, 12 PM becomes 12 and 1 PM
      // becomes 13. "13:00 PM" is refused.
      if (*hours < 1 || *hours > 12)
        return std::nullopt;
      *hours = *hours % 12 + (afternoon ? 12 : 0);
      position += 2;
    }
  }
  return ((*hours * 60 + *minutes) * 60 + seconds) * microsecondsPerSecond + fraction;
}

// Takes its own copy of the cursor, so the caller's stays in front of the spaces.
bool onlySpacesFrom(std::u16string_view text, size_t position) {
  skipSpaces(text, position);
  return position == text.size();
}

} // namespace

std::u16string formatDate(int64_t dayNumber) {
  CivilDate date = civilFromDayNumber(dayNumber);
  char buffer[48];
  // Only the year is padded, so that year 24 reads "0024".
  std::snprintf(buffer, sizeof buffer, "%d/%d/%04lld", date.month, date.day,
                static_cast<long long>(date.year));
  return ascii(buffer);
}

std::u16string formatTime(int64_t microseconds) {
  bool negative = microseconds < 0;
  // The sign is split off first, since division and remainder of a negative count would put a
  // minus into each part.
  uint64_t magnitude = negative ? uint64_t(-microseconds) : uint64_t(microseconds);
  uint64_t seconds = magnitude / microsecondsPerSecond;
  uint64_t fraction = magnitude % microsecondsPerSecond;
  char buffer[64];
  // Hours do not wrap at a day: 90000 seconds give "25:00:00".
  std::snprintf(buffer, sizeof buffer, "%s%llu:%02llu:%02llu", negative ? "-" : "",
                static_cast<unsigned long long>(seconds / 3600),
                static_cast<unsigned long long>(seconds / 60 % 60),
                static_cast<unsigned long long>(seconds % 60));
  std::string text(buffer);
  if (fraction != 0) {
    std::snprintf(buffer, sizeof buffer, ".%06llu", static_cast<unsigned long long>(fraction));
    std::string digits(buffer);
    // 500000 microseconds give ".500000", cut to ".5". The fraction is not zero here, so the loop
    // meets another digit before the point.
    while (digits.back() == '0')
      digits.pop_back();
    text += digits;
  }
  return ascii(text);
}

std::optional<int64_t> parseDate(std::u16string_view text) {
  size_t position = 0;
  skipSpaces(text, position);
  auto date = readDate(text, position);
  if (!date || !onlySpacesFrom(text, position))
    return std::nullopt;
  return date;
}

std::optional<int64_t> parseTime(std::u16string_view text) {
  size_t position = 0;
  skipSpaces(text, position);
  auto time = readTime(text, position);
  if (!time || !onlySpacesFrom(text, position))
    return std::nullopt;
  return time;
}

std::optional<DateTimeObject> parseTimeStamp(std::u16string_view text) {
  size_t position = 0;
  skipSpaces(text, position);
  auto date = readDate(text, position);
  if (!date)
    return std::nullopt;
  // A date alone is a timestamp at midnight.
  if (onlySpacesFrom(text, position))
    return DateTimeObject{*date, 0};
  // The check above left the cursor in front of the spaces, and readTime does not skip leading
  // ones.
  skipSpaces(text, position);
  auto time = readTime(text, position);
  if (!time || !onlySpacesFrom(text, position))
    return std::nullopt;
  return DateTimeObject{*date, *time};
}

std::u16string containerFileName(const BinaryDataObject &container) {
  for (const Stream &stream : container.streams) {
    if (stream.type != fourCharCode("FNAM"))
      continue;
    try {
      if (auto reference = parseFileReferenceStream(stream.bytes()))
        return reference->fileName;
    } catch (const std::exception &) {
      // A damaged file reference names no file.
    }
    // Only the first "FNAM" stream counts, even when it gave no name.
    break;
  }
  return {};
}

// Text and containers are judged by their contents, the other valid types by the `empty` flag.
// Code that fills a number, date or time must therefore clear that flag.
bool valueIsEmpty(const DataObject &value) {
  switch (value.nativeType) {
  case tbx::Data::kTypeInvalid:
    return true;
  case tbx::Data::kTypeText:
    return value.text.units().empty();
  case tbx::Data::kTypeContainer:
    return value.container.streams.empty() && value.referenceLines.empty();
  default:
    return value.empty;
  }
}

std::u16string valueAsText(const DataObject &value) {
  if (valueIsEmpty(value))
    return {};
  switch (value.nativeType) {
  case tbx::Data::kTypeText:
    return std::u16string(value.text.units());
  case tbx::Data::kTypeNumber:
  case tbx::Data::kTypeInteger:
    return ascii(formatNumber(value.number));
  case tbx::Data::kTypeDate:
    return formatDate(value.dateTime.days);
  case tbx::Data::kTypeTime:
    return formatTime(value.dateTime.microseconds);
  case tbx::Data::kTypeTimeStamp:
    return formatDate(value.dateTime.days) + u" " + formatTime(value.dateTime.microseconds);
  case tbx::Data::kTypeContainer:
    return value.referenceLines.empty() ? containerFileName(value.container) : value.referenceLines;
  default:
    return {};
  }
}

std::optional<long double> valueAsNumber(const DataObject &value) {
  if (valueIsEmpty(value))
    return std::nullopt;
  switch (value.nativeType) {
  case tbx::Data::kTypeNumber:
  case tbx::Data::kTypeInteger:
    return value.number.value;
  case tbx::Data::kTypeDate:
    return static_cast<long double>(value.dateTime.days);
  case tbx::Data::kTypeTime:
    return static_cast<long double>(value.dateTime.microseconds) / microsecondsPerSecond;
  case tbx::Data::kTypeTimeStamp:
    // Day 1 is second 0, so day 2 at 0:00:01 is 86400 + 1 = 86401. valueAsTimeStamp does the
    // reverse and must keep the same origin.
    return static_cast<long double>(value.dateTime.days - 1) * 86400 +
           static_cast<long double>(value.dateTime.microseconds) / microsecondsPerSecond;
  default:
    // Text is parsed as it is, a container through its reference lines or file name.
    return parseNumber(valueAsText(value));
  }
}

std::optional<int64_t> valueAsDate(const DataObject &value) {
  if (valueIsEmpty(value))
    return std::nullopt;
  switch (value.nativeType) {
  case tbx::Data::kTypeDate:
  case tbx::Data::kTypeTimeStamp:
    return value.dateTime.days;
  case tbx::Data::kTypeNumber:
  case tbx::Data::kTypeInteger:
    // A number is a day number; its fraction is dropped toward zero, 45000.9 giving 45000.
    return static_cast<int64_t>(std::trunc(value.number.value));
  case tbx::Data::kTypeTime:
    return std::nullopt;
  default: {
    std::u16string text = valueAsText(value);
    if (auto date = parseDate(text))
      return date;
    if (auto timeStamp = parseTimeStamp(text))
      return timeStamp->days;
    return std::nullopt;
  }
  }
}

std::optional<int64_t> valueAsTime(const DataObject &value) {
  if (valueIsEmpty(value))
    return std::nullopt;
  switch (value.nativeType) {
  case tbx::Data::kTypeTime:
  case tbx::Data::kTypeTimeStamp:
    return value.dateTime.microseconds;
  case tbx::Data::kTypeNumber:
  case tbx::Data::kTypeInteger:
    // A number is a count of seconds: 1.5 gives 1500000 microseconds.
    return static_cast<int64_t>(std::llround(value.number.value * microsecondsPerSecond));
  case tbx::Data::kTypeDate:
    return std::nullopt;
  default: {
    std::u16string text = valueAsText(value);
    if (auto time = parseTime(text))
      return time;
    // A text holding only a date passes here as midnight and gives 0, while a value of the date
    // type has no time.
    if (auto timeStamp = parseTimeStamp(text))
      return timeStamp->microseconds;
    return std::nullopt;
  }
  }
}

std::optional<DateTimeObject> valueAsTimeStamp(const DataObject &value) {
  if (valueIsEmpty(value))
    return std::nullopt;
  switch (value.nativeType) {
  case tbx::Data::kTypeTimeStamp:
    return value.dateTime;
  case tbx::Data::kTypeDate:
    return DateTimeObject{value.dateTime.days, 0};
  case tbx::Data::kTypeTime:
    return std::nullopt;
  case tbx::Data::kTypeNumber:
  case tbx::Data::kTypeInteger: {
    auto total = static_cast<int64_t>(std::llround(value.number.value * microsecondsPerSecond));
    int64_t days = total / microsecondsPerDay;
    int64_t rest = total % microsecondsPerDay;
    // Division rounds toward zero, but the time of day must not be negative. For -1 second the
    // remainder is raised by a day and the day lowered by one, giving day 0 at 23:59:59.
    if (rest < 0) {
      rest += microsecondsPerDay;
      --days;
    }
    return DateTimeObject{days + 1, rest};
  }
  default:
    return parseTimeStamp(valueAsText(value));
  }
}

// For other types the reference leads to the value's own view, which the next call on the same
// value overwrites. The views are written although the value is const.
const TextObject &readAsText(const DataObject &value) {
  if (value.nativeType == tbx::Data::kTypeText)
    return value.text;
  value.textView.assignPlain(valueAsText(value));
  return value.textView;
}

const FixPtObject &readAsNumber(const DataObject &value) {
  value.numberView.precision = value.number.precision;
  // An empty or unreadable value reads as 0, so callers who must tell the difference need
  // valueAsNumber.
  value.numberView.value = valueAsNumber(value).value_or(0);
  return value.numberView;
}

const DateTimeObject &readAsDate(const DataObject &value) {
  value.dateView = DateTimeObject{valueAsDate(value).value_or(0), 0};
  return value.dateView;
}

const DateTimeObject &readAsTime(const DataObject &value) {
  value.timeView = DateTimeObject{0, valueAsTime(value).value_or(0)};
  return value.timeView;
}

const DateTimeObject &readAsTimeStamp(const DataObject &value) {
  value.timeStampView = valueAsTimeStamp(value).value_or(DateTimeObject());
  return value.timeStampView;
}

const BinaryDataObject &readAsContainer(const DataObject &value) {
  if (value.nativeType == tbx::Data::kTypeContainer)
    return value.container;
  // Nothing is converted to a container here, unlike in convertValue; other types read as an empty
  // one.
  value.containerView = BinaryDataObject();
  return value.containerView;
}

tbx::errcode convertValue(DataObject &value, int32_t nativeType) {
  if (nativeType == value.nativeType)
    return tbx::kErrorNone;
  // Relies on the type numbers running without gaps from kTypeInvalid to kTypeInteger.
  if (nativeType < tbx::Data::kTypeInvalid || nativeType > tbx::Data::kTypeInteger)
    return tbx::kErrorCannotEvaluateNumber;
  // The result is built apart, so an early return on failure leaves the value untouched.
  DataObject converted;
  converted.locale = value.locale;
  converted.clear(nativeType);
  converted.number.precision = value.number.precision;
  bool empty = valueIsEmpty(value);
  switch (nativeType) {
  case tbx::Data::kTypeInvalid:
    break;
  case tbx::Data::kTypeText:
    converted.text.assignPlain(valueAsText(value));
    break;
  case tbx::Data::kTypeNumber:
  case tbx::Data::kTypeInteger: {
    auto number = valueAsNumber(value);
    // Text without a number is no error, unlike with dates and times: the result stays as clear
    // left it.
    if (number) {
      converted.number.value =
          nativeType == tbx::Data::kTypeInteger ? std::trunc(*number) : *number;
      converted.empty = false;
    }
    break;
  }
  case tbx::Data::kTypeDate: {
    auto date = valueAsDate(value);
    // Only a value with contents can fail; an empty one becomes an empty date.
    if (!date && !empty)
      return tbx::kErrorCannotEvaluateNumber;
    if (date) {
      converted.dateTime.days = *date;
      converted.empty = false;
    }
    break;
  }
  case tbx::Data::kTypeTime: {
    auto time = valueAsTime(value);
    if (!time && !empty)
      return tbx::kErrorCannotEvaluateNumber;
    if (time) {
      converted.dateTime.microseconds = *time;
      converted.empty = false;
    }
    break;
  }
  case tbx::Data::kTypeTimeStamp: {
    auto timeStamp = valueAsTimeStamp(value);
    if (!timeStamp && !empty)
      return tbx::kErrorCannotEvaluateNumber;
    if (timeStamp) {
      converted.dateTime = *timeStamp;
      converted.empty = false;
    }
    break;
  }
  case tbx::Data::kTypeContainer:
    // The text form is kept as reference lines, so numbers and dates convert too.
    converted.referenceLines = valueAsText(value);
    break;
  }
  value = converted;
  return tbx::kErrorNone;
}

} // namespace tbx_sdk
