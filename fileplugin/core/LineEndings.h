// Line-end conversion of host texts (the host keeps CR), text substitution and extension removal.
#pragma once

#include "host/sdk/TbWrapper.h"

#include <cstddef>
#include <cstdint>

namespace varnel {

enum LineEndingMode : int16_t {
  kLineEndingCRtoCRLF = 1,   // an LF after every CR (an existing CR LF becomes CR LF LF)
  kLineEndingCRLFtoCR = 2,   // every CR LF becomes CR
  kLineEndingLFtoCR = 3,     // every LF becomes CR (CR LF becomes CR CR)
  kLineEndingAllToCR = 9,    // every CR LF, LF and CR becomes CR
  kLineEndingAllToCRLF = 10, // every CR LF, LF and CR becomes CR LF
};

// Line-ending options of the functions and script steps.
inline constexpr int32_t kLineEndingOptionFromSwitches = -101;
inline constexpr int32_t kLineEndingOptionUnchanged = 0;

// Converts in place; a mode not listed above inserts an LF after every CR, as mode 1 does.
void convertLineEndings(tbx::Text &text, int16_t mode);
// Every CR LF, LF and CR becomes CR (as mode 9 does) in the bytes of an encoding that writes
// them as single bytes (UTF-8, ASCII), in place; answers the bytes' new length.
std::size_t convertByteLineEndsToCR(char *bytes, std::size_t length);
// Option -101: "-CRtoCRLF" gives mode 1, else "-CRLFtoCR" mode 2; options 1 and 2 give mode 1,
// option 3 mode 3; any other option leaves the text unchanged.
void applyLineEndingOption(const char *switches, int32_t option, tbx::Text &text);
// Replaces every occurrence of the search text, found without regard to case; replacements are
// never searched again.
void replaceAllInText(tbx::Text &text, const tbx::Text &search, const tbx::Text &replacement);
// Deletes from the last "." of the text to its end.
void removeFileExtension(tbx::Text &text);

} // namespace varnel
