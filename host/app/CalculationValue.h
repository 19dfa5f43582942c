// A value of the host's calculations: text, number, date, time, timestamp or container data.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tbx_host {

// One typed stream of container data; the type is a four-character code, high byte first.
struct ContainerStream {
  uint32_t type = 0;
  std::vector<uint8_t> bytes;
};

uint32_t fourCharacterCode(const char (&code)[5]);
std::string fourCharacterText(uint32_t code);

class CalculationValue {
public:
  // The numbers are the host's native value types.
  enum class Type { Text = 1, Number = 2, Date = 3, Time = 4, Timestamp = 5, Container = 6 };

  CalculationValue() = default;
  static CalculationValue text(std::string utf8);
  // A text made by `make` the first time it is asked for: a plug-in's text stays in the plug-in
  // interface's object, and is converted only when the host needs it as UTF-8.
  static CalculationValue textMadeOnDemand(std::function<std::string()> make);
  // A number from its decimal text ("-12.50", ".5"); the text is kept in its shortest form.
  static CalculationValue number(const std::string &decimal);
  static CalculationValue number(double value);
  static CalculationValue date(int year, int month, int day);
  // Time of day or a duration, in microseconds.
  static CalculationValue time(int64_t microseconds);
  static CalculationValue timestamp(int year, int month, int day, int64_t microsecondsOfDay);
  static CalculationValue container(std::vector<ContainerStream> streams, std::string textForm);

  Type type() const { return type_; }

  // The value as text, in the forms the host shows: numbers in their shortest decimal form,
  // dates month/day/year ("2/9/2024"), times hours:minutes:seconds ("7:08:09.5"), timestamps
  // both, containers their file name. Copies of a value share this text.
  const std::string &asText() const;
  // The value as a number, as the host reads text as a number: the digits it holds, with the
  // first "." and a "-" before the first digit; empty text is 0.
  double asNumber() const;
  std::string numberText() const;

  // Date parts (dates and timestamps) and the time of day or duration (times and timestamps).
  int year() const { return year_; }
  int month() const { return month_; }
  int day() const { return day_; }
  int64_t microseconds() const { return microseconds_; }

  // The streams of a container the host made itself; one that came from a plug-in keeps its
  // streams in its original object only, so that its bytes are held once.
  const std::vector<ContainerStream> &streams() const { return streams_; }

  // A value that came from a plug-in keeps the plug-in's own object (styled text, containers as
  // built) so that it reaches the next plug-in call unchanged; set and read by the bridge to the
  // plug-in interface.
  std::shared_ptr<const void> original() const { return original_; }
  void setOriginal(std::shared_ptr<const void> original) { original_ = std::move(original); }

private:
  // The text form, shared by a value's copies: given when the value is made, or made once by
  // `make` when first asked for.
  struct TextForm {
    std::string text;
    std::function<std::string()> make;
    std::once_flag made;
  };
  static std::shared_ptr<TextForm> formOf(std::string text);

  Type type_ = Type::Text;
  std::shared_ptr<TextForm> text_ = formOf({}); // text, a number's decimal form, any value's text
  int year_ = 0, month_ = 0, day_ = 0;
  int64_t microseconds_ = 0;
  std::vector<ContainerStream> streams_;
  std::shared_ptr<const void> original_;
};

// The shortest decimal text of a number, without exponent ("0.1", "12", "-3.25").
std::string formatNumber(double value);

} // namespace tbx_host
