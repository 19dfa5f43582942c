// Decimal conversions with the standard library's semantics, always in the "C" locale.
#pragma once

#include <cstddef>
#include <cstdint>

namespace varnel {

// strtol(text, end, 10) as the "C" locale reads it: leading blanks, a sign, digits; saturates.
long decimalToLong(const char *text, const char **end = nullptr);
// strtoul(text, end, 10) in the "C" locale: a leading "-" negates the value modulo 2^64.
unsigned long decimalToUnsignedLong(const char *text, const char **end = nullptr);
// strtof(text, nullptr) in the "C" locale: the longest valid prefix.
float decimalToFloat(const char *text);
// strtod(text, end) in the "C" locale.
double decimalToDouble(const char *text, const char **end = nullptr);
// snprintf(buffer, size, "%g", value) in the "C" locale; returns the length of the full form.
int formatGeneral(char *buffer, std::size_t size, double value);

} // namespace varnel
