// Line ends are converted on the text's units in one pass, so long files cost linear time.
#include "fileplugin/core/LineEndings.h"

#include "fileplugin/core/Switches.h"

#include <bit>
#include <cstring>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace varnel {

namespace {

// Converts line ends by copying a host text's units into a vector, rewriting them and assigning
// the result back, and offers a byte version that works in place. The combined modes are chains of
// the single ones, and their order matters. A text with nothing to convert or replace is not
// assigned again. applyLineEndingOption only maps options and switches to modes.
constexpr uint16_t CR = 0x0D;
constexpr uint16_t LF = 0x0A;

std::vector<uint16_t> convertUnits(const std::vector<uint16_t> &units, int16_t mode) {
  std::vector<uint16_t> converted;
  // Two of the modes never lengthen the text. For the others an eighth is a starting guess for the
  // added LFs, and the vector grows if there are more.
  converted.reserve(units.size() + (mode == kLineEndingCRLFtoCR || mode == kLineEndingLFtoCR
                                        ? 0
                                        : units.size() / 8));
  for (std::size_t index = 0; index < units.size(); ++index) {
    const uint16_t unit = units[index];
    switch (mode) {
    case kLineEndingCRLFtoCR:
      converted.push_back(unit);
      // The CR is already written, so skipping the LF turns "a CR LF b" into "a CR b"; a CR at the
      // very end has no unit after it to test.
      if (unit == CR && index + 1 < units.size() && units[index + 1] == LF)
        ++index;
      break;
    case kLineEndingLFtoCR:
      converted.push_back(unit == LF ? CR : unit);
      break;
    default:
      converted.push_back(unit);
      if (unit == CR)
        converted.push_back(LF);
      break;
    }
  }
  return converted;
}

// Must match the cases in convertUnits: a change it fails to foresee would never be made.
bool needsConversion(const std::vector<uint16_t> &units, int16_t mode) {
  for (std::size_t index = 0; index < units.size(); ++index) {
    if (mode == kLineEndingCRLFtoCR) {
      if (units[index] == CR && index + 1 < units.size() && units[index + 1] == LF)
        return true;
    } else if (mode == kLineEndingLFtoCR ? units[index] == LF : units[index] == CR) {
      return true;
    }
  }
  return false;
}

void convertOnePass(tbx::Text &text, int16_t mode) {
  const uint32_t size = text.GetSize();
  if (size == 0)
    return;
  std::vector<uint16_t> units(size);
  text.GetUnicode(units.data(), 0, size);
  if (!needsConversion(units, mode))
    return;
  const std::vector<uint16_t> converted = convertUnits(units, mode);
  // Adding an LF after every CR can double the length, while a host text's length is 32 bits wide.
  if (converted.size() > UINT32_MAX)
    throw std::length_error("line-end conversion would make a text longer than a host text holds");
  text.AssignUnicodeWithLength(converted.data(), static_cast<uint32_t>(converted.size()));
}

} // namespace

void convertLineEndings(tbx::Text &text, int16_t mode) {
  switch (mode) {
  case kLineEndingAllToCR:
    // CR LF has to go first. Were LF converted first, CR LF would become CR CR, two line ends
    // instead of one.
    convertOnePass(text, kLineEndingCRLFtoCR);
    convertOnePass(text, kLineEndingLFtoCR);
    break;
  case kLineEndingAllToCRLF:
    // After the first two passes only CRs remain, so the third cannot turn an existing CR LF into
    // CR LF LF.
    convertOnePass(text, kLineEndingCRLFtoCR);
    convertOnePass(text, kLineEndingLFtoCR);
    convertOnePass(text, kLineEndingCRtoCRLF);
    break;
  default:
    convertOnePass(text, mode);
    break;
  }
}

// kept never gets ahead of index, so writing in place does not overwrite bytes still to be read.
std::size_t convertByteLineEndsToCR(char *bytes, std::size_t length) {
  std::size_t kept = 0;
  std::size_t index = 0;
  while (index < length) {
#if defined(__SSE2__)
    // Sixteen bytes without a line end at a time: moved only once a CR LF has shortened the text.
    if (length - index >= 16) {
      const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + index));
      const unsigned lineEnds = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
          _mm_cmpeq_epi8(chunk, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(chunk, _mm_set1_epi8('\n')))));
      // Bit n of the mask stands for byte n, so the lowest set bit counts the plain bytes before
      // the first line end: "abc" followed by CR sets bit 3 and gives 3.
      const std::size_t plain =
          lineEnds == 0 ? 16 : static_cast<std::size_t>(std::countr_zero(lineEnds));
      // The two ranges can overlap when few bytes have been dropped, hence memmove.
      if (kept != index)
        std::memmove(bytes + kept, bytes + index, plain);
      kept += plain;
      index += plain;
      // With fewer than 16 plain bytes, index now stands on a line end, which the single-byte code
      // below handles.
      if (plain == 16)
        continue;
    }
#endif
    const char byte = bytes[index];
    // Looks at the whole buffer rather than the chunk, so a CR LF split between two chunks still
    // counts as one. Only index moves; byte keeps the CR that is written.
    if (byte == '\r' && index + 1 < length && bytes[index + 1] == '\n')
      ++index;
    bytes[kept++] = byte == '\n' ? '\r' : byte;
    ++index;
  }
  return kept;
}

void applyLineEndingOption(const char *switches, int32_t option, tbx::Text &text) {
  switch (option) {
  case kLineEndingOptionFromSwitches:
    // When both switches are given, "-CRtoCRLF" wins.
    if (hasSwitch(switches, "-CRtoCRLF"))
      convertLineEndings(text, kLineEndingCRtoCRLF);
    else if (hasSwitch(switches, "-CRLFtoCR"))
      convertLineEndings(text, kLineEndingCRLFtoCR);
    break;
  case 1:
  case 2:
    convertLineEndings(text, kLineEndingCRtoCRLF);
    break;
  case 3:
    convertLineEndings(text, kLineEndingLFtoCR);
    break;
  default:
    break;
  }
}

void replaceAllInText(tbx::Text &text, const tbx::Text &search, const tbx::Text &replacement) {
  const uint32_t size = text.GetSize();
  const uint32_t searchLength = search.GetSize();
  if (size == 0 || searchLength == 0)
    return;
  // The result is built from the pieces between matches, which is the same as deleting each match
  // and inserting the replacement in its place, without moving the rest of the text every time.
  tbx::TextUniquePtr result;
  uint32_t position = 0;
  bool replaced = false;
  while (position < size) {
    const uint32_t hit = text.FindIgnoringCase(search, position);
    if (hit == tbx::Text::npos)
      break;
    result->AppendText(text, position, hit - position);
    result->AppendText(replacement, 0, tbx::Text::npos);
    // Continues behind the match in the source, which is why replacing "a" with "aa" comes to an
    // end.
    position = hit + searchLength;
    replaced = true;
  }
  if (!replaced)
    return;
  if (position < size)
    result->AppendText(text, position, tbx::Text::npos);
  text.SetText(*result, 0, tbx::Text::npos);
}

void removeFileExtension(tbx::Text &text) {
  tbx::TextUniquePtr dot;
  dot->Assign(".", 4);
  // Searches backwards from the end: "a.b.txt" becomes "a.b", and a text without a dot stays as it
  // is.
  const uint32_t found = text.FindPrev(*dot, tbx::Text::npos);
  if (found != tbx::Text::npos)
    text.DeleteText(found, tbx::Text::npos);
}

} // namespace varnel
