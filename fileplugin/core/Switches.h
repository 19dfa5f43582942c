// Reading the switches text: whether an option occurs, and the number that follows a value option.
#pragma once

#include <cstdint>

namespace varnel {

// Switches are read from parameter 0 into a buffer of this size (the shell command uses 1000).
inline constexpr int kSwitchesBufferSize = 2000;

// True when the word occurs anywhere in the switches; only A to Z are compared without case.
// An empty word is always present; a word longer than the switches never is.
bool hasSwitch(const char *switches, const char *word);

// The number after the first occurrence of the word, up to the next "-" that does not start the
// value and at most 1999 bytes. False with an out value of 0 when the word or a digit is missing.
bool getSwitchLong(const char *switches, const char *word, long *value);
bool getSwitchUnsigned(const char *switches, const char *word, uint32_t *value);
// As getSwitchUnsigned with a decimal point allowed in the number (".5" reads as 5).
bool getSwitchFloat(const char *switches, const char *word, float *value);

} // namespace varnel
