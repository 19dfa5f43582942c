// The functions that work on texts only: VnFile_ConvertFromTbText, VnFile_ConvertToTbText and
// VnFile_AsciiValueToText.
#pragma once

#include "host/sdk/TbWrapper.h"

#include <cstdint>

namespace varnel {

// VnFile_ConvertFromTbText and VnFile_ConvertToTbText: the text unchanged (the host's and the
// system's line ends are the same here).
int32_t convertTbTextImpl(int16_t id, const tbx::ExprEnv &environment,
                          const tbx::DataVect &parameters, tbx::Data &result);
// VnFile_AsciiValueToText: the characters of a list of numbers.
int32_t asciiValueToTextImpl(int16_t id, const tbx::ExprEnv &environment,
                             const tbx::DataVect &parameters, tbx::Data &result);
// Takes the next item off the front of the values: up to the first "|" or the first occurrence
// of the separator (case ignored), which is removed with it. False when nothing is left.
bool nextAsciiValueItem(tbx::Text &values, const tbx::Text &separator, char *buffer,
                        uint32_t bufferSize);

} // namespace varnel
