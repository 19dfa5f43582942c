// Construction and text and number forms of calculation values.
#include "host/app/CalculationValue.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace tbx_host {

// Builds the values that calculations work with and converts between their text and number forms.
// Each factory sets the type and a text form, at once or, for text made on demand, through a
// function that asText runs on first use. Numbers are kept as decimal text rather than as a
// double, so asText and numberText return their digits unchanged, and asNumber parses them when
// arithmetic form is needed. The four-character helpers pack a code into 32 bits, first character
// in the highest byte, and unpack it again.
uint32_t fourCharacterCode(const char (&code)[5]) {
  return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
         (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3]));
}

// Undoes fourCharacterCode by reading from the highest byte down: 0x54455854 gives "TEXT". The
// result has four characters even when some bytes are zero.
std::string fourCharacterText(uint32_t code) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8)
    text += static_cast<char>((code >> shift) & 0xFF);
  return text;
}

std::string formatNumber(double value) {
  if (!std::isfinite(value))
    return "?";
  // Also catches negative zero, which would otherwise print with a sign.
  if (value == 0)
    return "0";
  char buffer[64];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string shortest(buffer, end);
  // to_chars picks whichever form is shorter, so even 100000 comes out as "1e+05" and is printed
  // again here as "100000".
  if (error != std::errc() || shortest.find('e') != std::string::npos) {
    // Exponent forms are spelled out, as the host never shows an exponent.
    std::snprintf(buffer, sizeof buffer, "%.17f", value);
    shortest = buffer;
    // Trims only behind a decimal point, so the zeros that belong to a whole number stay.
    if (shortest.find('.') != std::string::npos) {
      while (shortest.back() == '0')
        shortest.pop_back();
      if (shortest.back() == '.')
        shortest.pop_back();
    }
  }
  return shortest;
}

std::shared_ptr<CalculationValue::TextForm> CalculationValue::formOf(std::string text) {
  auto form = std::make_shared<TextForm>();
  form->text = std::move(text);
  return form;
}

CalculationValue CalculationValue::text(std::string utf8) {
  CalculationValue value;
  value.type_ = Type::Text;
  value.text_ = formOf(std::move(utf8));
  return value;
}

// The function runs at the first asText, not here. Whatever it captures must stay valid for as
// long as the value may be read.
CalculationValue CalculationValue::textMadeOnDemand(std::function<std::string()> make) {
  CalculationValue value;
  value.type_ = Type::Text;
  value.text_ = formOf({});
  value.text_->make = std::move(make);
  return value;
}

// Expects an optional "-", digits and at most one point, and does not check for other characters.
// "-012.50" splits into "012" and "50", which are trimmed to "12" and "5" and joined as "-12.5";
// ".5" becomes "0.5".
CalculationValue CalculationValue::number(const std::string &decimal) {
  CalculationValue value;
  value.type_ = Type::Number;
  // Shortest form of the literal without passing it through binary floating point.
  std::string digits = decimal;
  bool negative = !digits.empty() && digits[0] == '-';
  if (negative)
    digits.erase(0, 1);
  size_t point = digits.find('.');
  std::string whole = digits.substr(0, point);
  std::string fraction = point == std::string::npos ? "" : digits.substr(point + 1);
  // Leaves one digit standing, so "000" ends as "0".
  while (whole.size() > 1 && whole[0] == '0')
    whole.erase(0, 1);
  while (!fraction.empty() && fraction.back() == '0')
    fraction.pop_back();
  if (whole.empty())
    whole = "0";
  std::string shortest = whole + (fraction.empty() ? "" : "." + fraction);
  // The sign goes back on last, so that "-0.00", already reduced to "0", does not become "-0".
  if (negative && shortest != "0")
    shortest = "-" + shortest;
  value.text_ = formOf(shortest);
  return value;
}

// An infinite or NaN argument is stored as "?", which asNumber then reads back as 0.
CalculationValue CalculationValue::number(double number) {
  CalculationValue value;
  value.type_ = Type::Number;
  value.text_ = formOf(formatNumber(number));
  return value;
}

namespace {

// Hours are not wrapped at 24. For 3723500000 microseconds there are 3723 seconds and a fraction
// of 500000, which gives "1:02:03.5". The sign is taken off first and stands once in front.
std::string timeText(int64_t microseconds) {
  bool negative = microseconds < 0;
  uint64_t magnitude = negative ? uint64_t(-microseconds) : uint64_t(microseconds);
  uint64_t seconds = magnitude / 1000000, fraction = magnitude % 1000000;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%s%llu:%02llu:%02llu", negative ? "-" : "",
                static_cast<unsigned long long>(seconds / 3600),
                static_cast<unsigned long long>(seconds / 60 % 60),
                static_cast<unsigned long long>(seconds % 60));
  std::string text = buffer;
  if (fraction != 0) {
    // The padding to six digits keeps leading zeros: 5000 microseconds become ".005000" and, once
    // trimmed, ".005".
    std::snprintf(buffer, sizeof buffer, ".%06llu", static_cast<unsigned long long>(fraction));
    std::string digits = buffer;
    while (digits.back() == '0')
      digits.pop_back();
    text += digits;
  }
  return text;
}

// Month first, without padding, and the year filled to four digits: 3/7/2024. The parts are not
// checked against the calendar.
std::string dateText(int year, int month, int day) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%d/%d/%04d", month, day, year);
  return buffer;
}

} // namespace

CalculationValue CalculationValue::date(int year, int month, int day) {
  CalculationValue value;
  value.type_ = Type::Date;
  value.year_ = year;
  value.month_ = month;
  value.day_ = day;
  value.text_ = formOf(dateText(year, month, day));
  return value;
}

CalculationValue CalculationValue::time(int64_t microseconds) {
  CalculationValue value;
  value.type_ = Type::Time;
  value.microseconds_ = microseconds;
  value.text_ = formOf(timeText(microseconds));
  return value;
}

CalculationValue CalculationValue::timestamp(int year, int month, int day,
                                             int64_t microsecondsOfDay) {
  // Borrows the date fields from date, then replaces the type and the text, which at this point
  // still lack the time.
  CalculationValue value = date(year, month, day);
  value.type_ = Type::Timestamp;
  value.microseconds_ = microsecondsOfDay;
  value.text_ = formOf(dateText(year, month, day) + " " + timeText(microsecondsOfDay));
  return value;
}

CalculationValue CalculationValue::container(std::vector<ContainerStream> streams,
                                             std::string textForm) {
  CalculationValue value;
  value.type_ = Type::Container;
  value.streams_ = std::move(streams);
  value.text_ = formOf(std::move(textForm));
  return value;
}

const std::string &CalculationValue::asText() const {
  TextForm &form = *text_;
  // The form is not const behind the pointer, which lets this const method fill it in.
  if (form.make)
    std::call_once(form.made, [&form] { form.text = form.make(); });
  return form.text;
}

// A number returns its stored digits, which may be more than a double can hold. Other types go
// through asNumber, so a time of 90 seconds gives "90".
std::string CalculationValue::numberText() const {
  if (type_ == Type::Number)
    return asText();
  return formatNumber(asNumber());
}

double CalculationValue::asNumber() const {
  if (type_ == Type::Number)
    return std::strtod(asText().c_str(), nullptr);
  if (type_ == Type::Time)
    return static_cast<double>(microseconds_) / 1e6;
  // Dates, timestamps and containers count as 0.
  if (type_ != Type::Text)
    return 0;
  // The host reads the digits of a text in order, ignoring everything else.
  std::string digits;
  bool negative = false, seenPoint = false;
  // A minus counts only before the first digit or point, and a second point is skipped:
  // "a-1b2.5c.7" reads as -12.57, and "3-4" as 34.
  for (char character : asText()) {
    if (std::isdigit(static_cast<unsigned char>(character))) {
      digits += character;
    } else if (character == '.' && !seenPoint) {
      seenPoint = true;
      digits += character;
    } else if (character == '-' && digits.empty()) {
      negative = true;
    }
  }
  if (digits.empty() || digits == ".")
    return 0;
  double magnitude = std::strtod(digits.c_str(), nullptr);
  return negative ? -magnitude : magnitude;
}

} // namespace tbx_host
