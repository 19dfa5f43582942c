// Decimal conversions pinned to the "C" locale so that the user's locale never changes a number.
#include "fileplugin/core/StandardConversions.h"

#include <charconv>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace varnel {

namespace {

// Created once and kept for the life of the process: the conversions below read it concurrently.
locale_t cLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

} // namespace

long decimalToLong(const char *text, const char **end) {
  char *stop = nullptr;
  const long value = strtol_l(text, &stop, 10, cLocale());
  if (end != nullptr)
    *end = stop;
  return value;
}

unsigned long decimalToUnsignedLong(const char *text, const char **end) {
  char *stop = nullptr;
  const unsigned long value = strtoul_l(text, &stop, 10, cLocale());
  if (end != nullptr)
    *end = stop;
  return value;
}

float decimalToFloat(const char *text) {
  return strtof_l(text, nullptr, cLocale());
}

double decimalToDouble(const char *text, const char **end) {
  char *stop = nullptr;
  const double value = strtod_l(text, &stop, cLocale());
  if (end != nullptr)
    *end = stop;
  return value;
}

int formatGeneral(char *buffer, std::size_t size, double value) {
  // std::to_chars with the general format and precision 6 is defined as printf's "%g" in "C".
  char digits[64];
  const auto result =
      std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, 6);
  const std::size_t length = static_cast<std::size_t>(result.ptr - digits);
  if (size > 0) {
    const std::size_t copied = length < size - 1 ? length : size - 1;
    std::memcpy(buffer, digits, copied);
    buffer[copied] = '\0';
  }
  return static_cast<int>(length);
}

} // namespace varnel
