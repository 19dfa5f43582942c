// The line layer of HLXStream: lines read and written in a character set and line ending, moves
// to a line number and the byte-order mark at the start.
#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <memory>
#include <new>
#include <vector>

#include "host/sdk/TbWrapper.h"
#include "mailplugin/core/HostVersion.h"
#include "mailplugin/files/HLXStream.h"
#include "mailplugin/text/StrCat.h"

namespace {

constexpr unichar carriageReturn = 13;
constexpr unichar lineFeed = 10;
// Lengths are answered as int32_t, so a line is broken off at the largest value that type holds.
constexpr int32_t longestLine = 2147483647;
// Host conversion works in slices of this many units into at most this many bytes.
constexpr uint32_t hostSliceUnits = 506;
// A set with at most two bytes a unit needs no more than 1012 bytes for 506 units. The work buffer
// has room for this limit and the one byte more that reveals an overflow.
constexpr uint32_t hostSliceBytes = 1020;
constexpr uint32_t hostWorkBufferSize = 1024;

bool isHighSurrogate(unichar unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}

// The length of the incomplete UTF-8 sequence at the end of the bytes (0 when the last sequence
// is complete).
int incompleteUTF8Tail(const uint8_t *bytes, int count) {
  // Steps back over continuation bytes to the last lead byte and compares the length it announces
  // with the bytes present. E2 82 at the end answers 2, as E2 announces three bytes; E2 82 AC
  // answers 0. Three steps are enough, because a sequence of four lacks at least one byte when it
  // is incomplete.
  for (int back = 1; back <= 3 && back <= count; ++back) {
    uint8_t byte = bytes[count - back];
    if ((byte & 0xC0) == 0x80)
      continue;
    int length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    return length > back ? back : 0;
  }
  return 0;
}

// Converts UTF-16 to a character set the host has no number for; a character the set lacks
// becomes "?", as the host does.
bool convertThroughIconv(const ucstring &text, const char *encoding, std::string *bytes) {
  iconv_t converter = iconv_open(encoding, "UTF-16LE");
  if (converter == reinterpret_cast<iconv_t>(-1))
    return false;
  // The bytes are laid out low byte first by hand, so they match "UTF-16LE" on a host of either
  // byte order, and no byte-order mark is involved.
  std::vector<char> source(text.size() * 2);
  for (size_t index = 0; index < text.size(); ++index) {
    source[index * 2] = static_cast<char>(text[index] & 0xFF);
    source[index * 2 + 1] = static_cast<char>(text[index] >> 8);
  }
  char *input = source.data();
  size_t inputLeft = source.size();
  std::vector<char> output(text.size() * 8 + 16);
  bool ok = true;
  while (ok) {
    char *out = output.data();
    size_t outLeft = output.size();
    // iconv moves input and inputLeft past what it has converted, so the next round goes on from
    // there. The output buffer is used afresh each round.
    size_t result = iconv(converter, inputLeft ? &input : nullptr, &inputLeft, &out, &outLeft);
    // Appended before the result is examined, because iconv delivers the characters ahead of a
    // failing one even when it reports an error.
    bytes->append(output.data(), out - output.data());
    if (result != static_cast<size_t>(-1)) {
      if (inputLeft == 0) {
        // Stateful sets end in their initial shift state.
        out = output.data();
        outLeft = output.size();
        iconv(converter, nullptr, nullptr, &out, &outLeft);
        bytes->append(output.data(), out - output.data());
        break;
      }
      continue;
    }
    // The output was full and has just been emptied, so the same call can go on.
    if (errno == E2BIG)
      continue;
    // A character the set lacks is stepped over by hand, since iconv stops in front of it. A
    // surrogate pair counts as one character of four bytes and so gives one question mark, not
    // two.
    if (errno == EILSEQ && inputLeft >= 2) {
      unsigned unit = static_cast<uint8_t>(input[0]) | static_cast<uint8_t>(input[1]) << 8;
      size_t skipped = (isHighSurrogate(static_cast<unichar>(unit)) && inputLeft >= 4) ? 4 : 2;
      input += skipped;
      inputLeft -= skipped;
      char question = '?';
      char *questionInput = &question;
      size_t questionLeft = 1;
      // The question mark is converted to the target set too, in a converter of its own, so that
      // the state of the main one is not disturbed. The main one is then reset before the mark is
      // appended; in a two-byte state of ISO-2022-JP the mark would be read as half a character.
      iconv_t ascii = iconv_open(encoding, "ASCII");
      if (ascii == reinterpret_cast<iconv_t>(-1)) {
        bytes->push_back('?');
      } else {
        char converted[8];
        char *convertedOut = converted;
        size_t convertedLeft = sizeof converted;
        iconv(ascii, &questionInput, &questionLeft, &convertedOut, &convertedLeft);
        iconv_close(ascii);
        // Put a stateful set back in its initial state before the question mark.
        out = output.data();
        outLeft = output.size();
        iconv(converter, nullptr, nullptr, &out, &outLeft);
        bytes->append(output.data(), out - output.data());
        bytes->append(converted, convertedOut - converted);
      }
      continue;
    }
    // Other errors, such as half a surrogate pair at the end of the text, give up. The bytes
    // gathered so far remain in the output, but writeHostEncodedText does not write them.
    ok = false;
  }
  iconv_close(converter);
  return ok;
}

// Converts bytes of a character set the host has no number for to UTF-16.
bool convertFromIconv(const std::string &bytes, const char *encoding, ucstring *text) {
  iconv_t converter = iconv_open("UTF-16LE", encoding);
  if (converter == reinterpret_cast<iconv_t>(-1))
    return false;
  // A copy, because iconv takes a pointer to non-const input.
  std::string source = bytes;
  char *input = source.data();
  size_t inputLeft = source.size();
  // Allows two UTF-16 units for each byte: 100 bytes of KOI8-R give 100 units, which take 200 of
  // the 416 bytes reserved. This lets a single call do the work.
  std::vector<char> output(bytes.size() * 4 + 16);
  char *out = output.data();
  size_t outLeft = output.size();
  // Reading is stricter than writing: one sequence that cannot be converted fails the whole text
  // instead of becoming a question mark.
  const bool ok = iconv(converter, &input, &inputLeft, &out, &outLeft) != static_cast<size_t>(-1);
  iconv_close(converter);
  if (!ok)
    return false;
  const size_t units = (output.size() - outLeft) / 2;
  text->resize(units);
  for (size_t index = 0; index < units; ++index)
    (*text)[index] = static_cast<unichar>(static_cast<uint8_t>(output[index * 2]) |
                                          static_cast<uint8_t>(output[index * 2 + 1]) << 8);
  return true;
}

// Appends UCS-2 units stored in host order. They may lie at an odd address in a stream's
// buffer, where they are copied as bytes rather than read as units.
void appendUnits(const uint8_t *bytes, size_t units, ucstring *line) {
  if (reinterpret_cast<uintptr_t>(bytes) % alignof(unichar) == 0) {
    line->append(reinterpret_cast<const unichar *>(bytes), units);
    return;
  }
  const size_t start = line->size();
  line->resize(start + units);
  std::memcpy(line->data() + start, bytes, units * sizeof(unichar));
}

} // namespace

int32_t hlxStreamHostEncodingForCharSet(StringCharSet charSet) {
  switch (charSet) {
  case charSetUTF8:
  case charSetUTF8Alternate:
    return tbx::kEncodingUTF8;
  case charSetMacRoman:
    return tbx::kEncodingMacRoman;
  case charSetISO8859_2:
    return tbx::kEncodingISO8859_2;
  case charSetMacCentEurope:
    return tbx::kEncodingCentralEuropeMac;
  case charSetISO8859_3:
    return tbx::kEncodingISO8859_3;
  case charSetISO8859_4:
    return tbx::kEncodingISO8859_4;
  case charSetISO8859_5:
    return tbx::kEncodingISO8859_5;
  case charSetISO8859_6:
    return tbx::kEncodingISO8859_6;
  case charSetISO8859_9:
    return tbx::kEncodingISO8859_9;
  case charSetISO8859_15:
    return tbx::kEncodingISO8859_15;
  case charSetWindows1250:
    return tbx::kEncodingEasternEuropeWindows;
  case charSetWindows1251:
    return tbx::kEncodingCyrillicWindows;
  case charSetWindows1252:
    return tbx::kEncodingWindowsLatin1;
  case charSetWindows1253:
    return tbx::kEncodingGreekWindows;
  case charSetWindows1254:
    return tbx::kEncodingTurkishWindows;
  case charSetWindows1255:
    return tbx::kEncodingHebrewWindows;
  case charSetWindows1256:
    return tbx::kEncodingArabicWindows;
  case charSetWindows1257:
    return tbx::kEncodingBalticWindows;
  case charSetBig5:
    return tbx::kEncodingChineseTradWindows;
  case charSetGB2312:
    return tbx::kEncodingChineseSimpWindows;
  case charSetKSC5601_1987:
    return tbx::kEncodingKoreanWindows;
  case charSetKOI8R:
  // Sends the set to iconv. decodeHostEncodedText and writeHostEncodedText both take a negative
  // number as KOI8-R or else ISO-2022-JP, so a further set added here needs its name in both of
  // them.
  case charSetISO2022JP:
    return -1;
  // A set without a case of its own is treated as ISO 8859-1. When reading, readLine has already
  // refused sets that have no name.
  default:
    return tbx::kEncodingISO8859_1;
  }
}

// Moves to 0 and stays there, as the bytes are only peeked at. A caller that needs its old
// position must save it first, as repositionToLine does. False can also mean a read error, so the
// error text has to be checked.
bool HLXStream::checkForBOM(StringCharSet *charSet, bool *littleEndian, uint16_t *markLength) {
  reposition(0, streamFromStart);
  // Zeroed, so that a stream shorter than four bytes leaves defined values behind the bytes it
  // has.
  uint8_t leading[4] = {0, 0, 0, 0};
  int32_t count =
      size() > 0 ? peekBytes(leading, static_cast<int32_t>(size() < 4 ? size() : 4)) : 0;
  if (!errorString().empty())
    return false;
  mutableWarningString().clear();
  return checkForUnicodeCharSet(leading, static_cast<uint16_t>(count), charSet, littleEndian,
                                markLength);
}

// Reads units a run at a time, recognises the endings and hands the line's units to
// flushChunk(bytes, count) in pieces: full chunks of the read-line buffer, whose last units
// flushChunk may keep back for the next piece by answering how many, and a last piece (a
// negative count) that it takes whole.
template <class Unit, class Output, class Flush>
int32_t HLXStream::readLineUnits(Output *line, StringLineEndingType lineEnding, bool littleEndian,
                                 bool stripLineEnding, int32_t unitsPerChunk, Flush flushChunk) {
  // The buffer is shared by successive calls but carries nothing over: filled starts at 0, and the
  // rest is handed on before the return.
  uint8_t *chunk = readLineBuffer();
  if (!chunk) {
    setError("Read Line Buffer is NULL.");
    return 0;
  }
  (void)line;
  setStreamEndedWithLineEnding(false);
  // stored counts the units of the whole line, including pieces already handed on; filled counts
  // those now waiting in the chunk.
  int32_t stored = 0;
  int32_t filled = 0;
  bool closed = false;
  auto readUnit = [&](Unit *unit, bool peek) {
    uint8_t bytes[sizeof(Unit)];
    int32_t got = peek ? peekBytes(bytes, sizeof(Unit)) : readBytes(bytes, sizeof(Unit));
    // A short read counts as failure. When UCS-2 ends in a single odd byte, that byte is consumed
    // and not stored, and the line ends there without an error.
    if (got != static_cast<int32_t>(sizeof(Unit)) || !errorString().empty())
      return false;
    if constexpr (sizeof(Unit) == 2)
      *unit = littleEndian ? static_cast<Unit>(bytes[0] | bytes[1] << 8)
                           : static_cast<Unit>(bytes[0] << 8 | bytes[1]);
    else
      *unit = bytes[0];
    return true;
  };
  // Hands a full chunk on and moves the units kept back to its start.
  auto flushFullChunk = [&]() {
    // With UTF-8, a chunk of 4096 bytes ending in E2 82 keeps those two back. They move to the
    // start, and the next byte read lands behind them, so the character is decoded whole.
    const int32_t kept = flushChunk(chunk, filled);
    std::memmove(chunk, chunk + (filled - kept) * sizeof(Unit), kept * sizeof(Unit));
    filled = kept;
  };
  // Expects a free place in the chunk and leaves one behind, because a full chunk is handed on at
  // once.
  auto store = [&](Unit unit) {
    std::memcpy(chunk + filled * sizeof(Unit), &unit, sizeof(Unit));
    ++filled;
    ++stored;
    if (filled == unitsPerChunk)
      flushFullChunk();
  };
  // Peeks first and consumes the unit only if it is LF, so any other unit stays for the next line
  // or step. False also covers a failed read, which is why the caller checks the error text
  // afterwards. A warning from peeking at the end is of no interest and is cleared.
  auto nextIsLineFeed = [&]() {
    Unit next;
    if (position() >= size() || !readUnit(&next, true) || next != lineFeed) {
      mutableWarningString().clear();
      return false;
    }
    readUnit(&next, false);
    return true;
  };
  // The unit at index of bytes as stored in the stream.
  auto unitAt = [&](const uint8_t *bytes, int32_t index) -> Unit {
    if constexpr (sizeof(Unit) == 2) {
      const uint8_t *pair = bytes + index * 2;
      return littleEndian ? static_cast<Unit>(pair[0] | pair[1] << 8)
                          : static_cast<Unit>(pair[0] << 8 | pair[1]);
    } else {
      return bytes[index];
    }
  };
  // For single bytes this value means nothing, since littleEndian is passed as false; its users
  // look at the width of the unit first.
  const bool swapped = littleEndian != (std::endian::native == std::endian::little);
  // The index of the first CR or LF among count units, or count.
  auto firstLineBreak = [&](const uint8_t *bytes, int32_t count) -> int32_t {
    if constexpr (sizeof(Unit) == 1) {
      // CR is searched only in front of the LF found, as the earlier one wins. In "ab\r\ncd" the
      // LF is at 3 and the CR at 2, so the answer is 2.
      const auto *lineFeedAt = static_cast<const uint8_t *>(std::memchr(bytes, '\n', count));
      const int32_t beforeLF = lineFeedAt ? static_cast<int32_t>(lineFeedAt - bytes) : count;
      const auto *carriageReturnAt =
          static_cast<const uint8_t *>(std::memchr(bytes, '\r', beforeLF));
      return carriageReturnAt ? static_cast<int32_t>(carriageReturnAt - bytes) : beforeLF;
    } else {
      // Found as stored, with no swap per unit: memchr finds the byte that carries CR or LF
      // (the low byte, first in little-endian order), and a candidate counts only where it
      // is the low byte of a whole unit whose high byte is zero.
      const size_t codeByte = littleEndian ? 0 : 1;
      // Starts at the end of the bytes, which answers count when no break turns up. The second
      // code is searched only before the place found for the first, so the earlier break wins.
      size_t best = static_cast<size_t>(count) * 2;
      for (const uint8_t code : {uint8_t('\n'), uint8_t('\r')}) {
        size_t from = 0;
        while (from < best) {
          const auto *found =
              static_cast<const uint8_t *>(std::memchr(bytes + from, code, best - from));
          if (found == nullptr)
            break;
          const size_t at = static_cast<size_t>(found - bytes);
          // at ^ 1 is the other byte of the same unit. In little-endian order, 41 00 0A 00 matches
          // at byte 2 because byte 3 is zero, giving index 1. The unit 0x0A41, stored as 41 0A,
          // has its 0A in the high byte, and 0x010A has a high byte of 1, so neither counts.
          if (at % 2 == codeByte && bytes[at ^ 1] == 0) {
            best = at - codeByte;
            break;
          }
          from = at + 1;
        }
      }
      return static_cast<int32_t>(best / 2);
    }
  };
  // The length in units of the line end at unit `at` when the units in view settle it (a lone
  // CR that may be followed by LF beyond them does not), else 0.
  auto settledLineEnd = [&](const uint8_t *bytes, int32_t at, int32_t count) -> int32_t {
    // An LF that does not end lines in this mode answers 0 and is stored as text by the
    // unit-by-unit steps. With lineEndingNone, CR, LF and the pair all end a line.
    if (unitAt(bytes, at) == lineFeed)
      return lineEnding == lineEndingNone || lineEnding == lineEndingLF ? 1 : 0;
    if (lineEnding == lineEndingCR)
      return 1;
    if ((lineEnding == lineEndingNone || lineEnding == lineEndingCRLF) && at + 1 < count &&
        unitAt(bytes, at + 1) == lineFeed)
      return 2;
    return 0;
  };
  // After failed the error text is set; after stopped the main loop has to look at the next unit
  // itself; after lineEnded the line end is already consumed.
  enum class Run { failed, stopped, lineEnded };
  // Units other than CR and LF are taken a run at a time, straight into the chunk, found in the
  // bytes the stream holds in memory where it has them, else in a peeked copy. A line end that
  // those units settle is taken with the run; any other CR or LF is left to the unit-by-unit
  // steps below. The chunk holds units in host order, so UCS-2 read in the other order is
  // swapped in place.
  auto takeOrdinaryUnits = [&]() {
    constexpr int32_t width = static_cast<int32_t>(sizeof(Unit));
    while (position() < size() && stored < longestLine) {
      // The smallest of the free places in the chunk, the whole units left in the stream and the
      // units the line may still take. Half a unit at the end gives 0, and the main loop deals
      // with it.
      const int32_t room = static_cast<int32_t>(std::min<int64_t>(
          {unitsPerChunk - filled, (size() - position()) / width, longestLine - stored}));
      if (room <= 0)
        return Run::stopped;
      // A peek goes to the place where the units will finally stand. The later readBytes fills the
      // same place again and moves the position.
      uint8_t *window = chunk + filled * width;
      const uint8_t *bytes = nullptr;
      // The stream may offer far more than the chunk can take, so the count is cut to the room
      // before it is turned into units.
      int32_t got = std::min(bufferedBytesAtPosition(&bytes), room * width) / width;
      if (got <= 0) {
        got = peekBytes(window, room * width) / width;
        if (!errorString().empty())
          return Run::failed;
        if (got <= 0)
          return Run::stopped;
        bytes = window;
      }
      const int32_t ordinary = firstLineBreak(bytes, got);
      const int32_t lineEnd = ordinary < got ? settledLineEnd(bytes, ordinary, got) : 0;
      // With CRLF lines, "Hi\r\nBye" has two ordinary units and a line end of two, so four are
      // taken from the stream; two are kept when the line end is stripped.
      const int32_t taken = ordinary + lineEnd;
      const bool inHostOrder = sizeof(Unit) == 1 || !swapped;
      // The chunk must be empty, or earlier units of the line would be handed on after later ones.
      // The test of inHostOrder keeps UCS-2 that needs swapping out of this path.
      if (lineEnd > 0 && filled == 0 && bytes != window && inHostOrder) {
        // The whole line lies in the stream's buffer as the output wants it: handed on from
        // there, without a pass through the chunk.
        const int32_t kept = stripLineEnding ? ordinary : taken;
        // Comes before reposition, because the borrowed bytes are valid only until the position
        // moves.
        if (kept > 0)
          flushChunk(bytes, -kept);
        stored += kept;
        if (!reposition(taken * width, streamFromCurrent))
          return Run::failed;
        return Run::lineEnded;
      }
      if (taken > 0) {
        // These bytes were just seen, so getting fewer now counts as a failure.
        if (readBytes(window, taken * width) != taken * width || !errorString().empty())
          return Run::failed;
        // A stripped line end was read into the chunk but is not counted, so whatever comes next
        // overwrites it.
        const int32_t kept = stripLineEnding ? ordinary : taken;
        if constexpr (sizeof(Unit) == 2) {
          // Swapped only after the search, which works on the order stored in the stream. memcpy
          // moves each unit without needing an aligned address.
          if (swapped) {
            for (int32_t index = 0; index < kept; ++index) {
              uint16_t unit;
              std::memcpy(&unit, window + index * 2, 2);
              unit = __builtin_bswap16(unit);
              std::memcpy(window + index * 2, &unit, 2);
            }
          }
        }
        filled += kept;
        stored += kept;
        if (filled == unitsPerChunk)
          flushFullChunk();
      }
      if (lineEnd > 0)
        return Run::lineEnded;
      // A CR or LF that could not be settled is next in the stream. If the whole run was ordinary,
      // the loop fetches more instead.
      if (ordinary < got)
        return Run::stopped;
    }
    return Run::stopped;
  };
  // Runs and single steps take turns: a run takes everything up to a doubtful CR or LF, then one
  // unit is decided below. Each turn consumes something or leaves the loop, so it comes to an end.
  while (position() < size() && stored < longestLine) {
    const Run run = takeOrdinaryUnits();
    if (run == Run::lineEnded)
      closed = true;
    if (run != Run::stopped || position() >= size() || stored >= longestLine)
      break;
    Unit unit;
    if (!readUnit(&unit, false))
      break;
    bool ends = false;
    bool pair = false;
    // In these two modes a CR needs a look at the unit behind it, which may lie beyond the bytes
    // in view of the run.
    if (unit == carriageReturn && (lineEnding == lineEndingNone || lineEnding == lineEndingCRLF)) {
      pair = nextIsLineFeed();
      if (!errorString().empty())
        break;
      // A lone CR ends the line with lineEndingNone but not with CRLF. There "a\rb\r\n" is a
      // single line; the lone CR stays in it when line endings are kept and is left out when they
      // are stripped.
      ends = pair || lineEnding == lineEndingNone;
      if (!ends) {
        if (!stripLineEnding)
          store(unit);
        continue;
      }
    } else if (unit == carriageReturn) {
      ends = lineEnding == lineEndingCR;
    } else if (unit == lineFeed) {
      ends = lineEnding == lineEndingNone || lineEnding == lineEndingLF;
    }
    if (!ends) {
      store(unit);
      continue;
    }
    // The pair is stored as CR and LF, so an unstripped line holds the ending exactly as the
    // stream had it.
    if (!stripLineEnding) {
      store(unit);
      if (pair)
        store(static_cast<Unit>(lineFeed));
    }
    closed = true;
    break;
  }
  // Answers 0 on an error, though pieces handed on earlier are still in the output line.
  if (!errorString().empty())
    return 0;
  // The negative count marks the last piece, so that flushChunk keeps nothing back: no further
  // bytes will complete a split character.
  if (filled > 0)
    flushChunk(chunk, -filled);
  // Tells "a\n" from "a" at the end of the stream: true only if the last line was closed and
  // nothing follows it.
  setStreamEndedWithLineEnding(closed && position() == size());
  return stored;
}

int32_t HLXStream::readLine(std::string *line, StringLineEndingType lineEnding,
                            bool stripLineEnding) {
  clearTexts();
  if (!line) {
    setError("Output Line is NULL.");
    return 0;
  }
  line->clear();
  // A stripped empty line also answers 0; this warning is what marks the end of the stream.
  if (position() >= size()) {
    setWarning("No lines left to read");
    return 0;
  }
  return readLineUnits<uint8_t>(line, lineEnding, false, stripLineEnding, readLineChunkSize,
                                [&](const uint8_t *bytes, int32_t count) {
                                  line->append(reinterpret_cast<const char *>(bytes),
                                               count < 0 ? -count : count);
                                  return 0;
                                });
}

int32_t HLXStream::readLine(ucstring *line, StringLineEndingType lineEnding, StringCharSet charSet,
                            bool littleEndian, bool stripLineEnding) {
  clearTexts();
  if (!line) {
    setError("Output Line is NULL.");
    return 0;
  }
  line->clear();
  if (position() >= size()) {
    setWarning("No lines left to read");
    return 0;
  }
  // The chunk holds 4096 bytes, which is 2048 units here. Units are complete when they arrive, so
  // nothing is kept back.
  if (charSet == charSetUCS2)
    return readLineUnits<unichar>(line, lineEnding, littleEndian, stripLineEnding,
                                  readLineChunkSize / 2, [&](const uint8_t *bytes, int32_t count) {
                                    const size_t units = count < 0 ? -count : count;
                                    appendUnits(bytes, units, line);
                                    return 0;
                                  });
  if (charSet == charSetUTF8 || charSet == charSetUTF8Alternate)
    return readLineUnits<uint8_t>(
        line, lineEnding, false, stripLineEnding, readLineChunkSize,
        [&](const uint8_t *bytes, int32_t count) {
          // A negative count is the last piece: decode it all.
          int32_t total = count < 0 ? -count : count;
          int32_t carried = count < 0 ? 0 : incompleteUTF8Tail(bytes, total);
          // Decoded straight onto the line: never more units than bytes.
          const size_t start = line->size();
          // The line grows to the upper limit first, so the decoder can write into it, and is then
          // cut to the units it answered: a two-byte character adds two places and gives one back.
          line->resize(start + (total - carried));
          line->resize(start + _ucstringDecodeUTF8(reinterpret_cast<const char *>(bytes),
                                                   total - carried, false, line->data() + start));
          return carried;
        });
  if (stringFromCharSet(charSet).empty()) {
    setError("Unsupported Character Set.");
    return 0;
  }
  // An 8-bit character set: the line's bytes, decoded as the text is encoded when written.
  std::string bytes;
  // Line ends are looked for in the raw bytes, and the line is decoded as a whole afterwards, so a
  // character of several bytes is not torn apart at a chunk boundary. The count answered is that
  // of the bytes.
  const int32_t count = readLine(&bytes, lineEnding, stripLineEnding);
  if (!errorString().empty())
    return count;
  if (!decodeHostEncodedText(bytes, charSet, line))
    setError(StrCat<ucstring>(u"Could not read the text as ") +
             ucstringFromString(stringFromCharSet(charSet)) + u'.');
  return count;
}

bool HLXStream::decodeHostEncodedText(const std::string &bytes, StringCharSet charSet,
                                      ucstring *text) {
  text->clear();
  if (bytes.empty())
    return true;
  const int32_t encoding = hlxStreamHostEncodingForCharSet(charSet);
  if (encoding < 0)
    return convertFromIconv(bytes, charSet == charSetKOI8R ? "KOI8-R" : "ISO-2022-JP", text);
  // An exception thrown while the host converts becomes false, and readLine turns that into an
  // error text.
  try {
    tbx::TextUniquePtr hostText;
    hostText->AssignWithLength(bytes.data(), static_cast<uint32_t>(bytes.size()), encoding);
    // Sized before GetUnicode writes into it; the host text answers its length in UTF-16 units.
    text->resize(hostText->GetSize());
    if (!text->empty())
      hostText->GetUnicode(reinterpret_cast<uint16_t *>(text->data()), 0,
                           static_cast<uint32_t>(text->size()));
    return true;
  } catch (...) {
    return false;
  }
}

int32_t HLXStream::writeLine(const std::string &text, StringLineEndingType lineEnding) {
  clearTexts();
  int32_t written = 0;
  if (!text.empty()) {
    written = writeBytes(text.data(), static_cast<int32_t>(text.size()));
    // No line ending is written after a failed text, and the answer tells how much of the text
    // went out.
    if (!errorString().empty())
      return written;
  }
  return written + writeLineEnding(lineEnding, false);
}

int32_t HLXStream::writeLineEnding(StringLineEndingType lineEnding, bool sixteenBit) {
  static const uint8_t narrow[3][2] = {{13, 0}, {10, 0}, {13, 10}};
  static const uint8_t wide[3][4] = {{13, 0, 0, 0}, {10, 0, 0, 0}, {13, 0, 10, 0}};
  // The rows below are picked with lineEnding - 1, so CR, LF and CRLF must keep the consecutive
  // numbers 1, 2 and 3. With lineEndingNone nothing is written and the answer is 0.
  if (lineEnding < lineEndingCR || lineEnding > lineEndingCRLF)
    return 0;
  int32_t units = lineEnding == lineEndingCRLF ? 2 : 1;
  if (sixteenBit)
    return writeBytes(wide[lineEnding - 1], units * 2);
  // Writes one byte for CR or LF and two for the pair; the zeros that fill the rows are not
  // written.
  return writeBytes(narrow[lineEnding - 1], units);
}

int32_t HLXStream::writeLine(const ucstring &text, StringLineEndingType lineEnding,
                             StringCharSet charSet) {
  clearTexts();
  bool sixteenBit = charSet == charSetUCS2;
  int32_t written = 0;
  if (!text.empty()) {
    if (sixteenBit) {
      // UCS-2 goes out low byte first on any host, matching the wide line endings. A big-endian
      // host therefore needs the rearranged copy below, and such lines have to be read back with
      // littleEndian set.
      if constexpr (std::endian::native == std::endian::little) {
        written = writeBytes(text.data(), static_cast<int32_t>(text.size() * 2));
      } else {
        std::vector<uint8_t> bytes(text.size() * 2);
        for (size_t index = 0; index < text.size(); ++index) {
          bytes[index * 2] = static_cast<uint8_t>(text[index] & 0xFF);
          bytes[index * 2 + 1] = static_cast<uint8_t>(text[index] >> 8);
        }
        written = writeBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
      }
    } else if (charSet == charSetUTF8 || charSet == charSetUTF8Alternate) {
      // The member buffer keeps its memory between lines, which spares an allocation for each one.
      std::string &utf8 = mutableWriteLineBuffer();
      utf8.clear();
      // One UTF-16 unit takes at most three bytes in UTF-8; a surrogate pair takes four for its
      // two units.
      utf8.reserve(text.size() * 3);
      ucstringToUTF8String(text, &utf8);
      if (!utf8.empty())
        written = writeBytes(utf8.data(), static_cast<int32_t>(utf8.size()));
    } else {
      written = writeHostEncodedText(text, charSet);
    }
    if (!errorString().empty())
      return written;
  }
  return written + writeLineEnding(lineEnding, sixteenBit);
}

int32_t HLXStream::writeHostEncodedText(const ucstring &text, StringCharSet charSet) {
  int32_t encoding = hlxStreamHostEncodingForCharSet(charSet);
  if (encoding < 0) {
    std::string bytes;
    const char *name = charSet == charSetKOI8R ? "KOI8-R" : "ISO-2022-JP";
    // The whole text is converted before anything is written, so a failure here leaves the stream
    // unchanged.
    if (!convertThroughIconv(text, name, &bytes)) {
      setError(StrCat<ucstring>(u"Could not convert the text to ") + name + u'.');
      return 0;
    }
    return bytes.empty() ? 0 : writeBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
  }
  std::unique_ptr<char[]> work(new (std::nothrow) char[hostWorkBufferSize]);
  if (!work) {
    setError("Could not allocate memory for buffer.");
    return 0;
  }
  tbx::TextUniquePtr hostText;
  hostText->AssignUnicodeWithLength(reinterpret_cast<const uint16_t *>(text.data()),
                                    static_cast<uint32_t>(text.size()));
  uint32_t length = hostText->GetSize();
  bool newerHost = envIsTb_16_0_Plus();
  int32_t written = 0;
  uint32_t offset = 0;
  while (offset < length) {
    // 1000 units go out as 506 and 494. If the unit at index 505 is a high surrogate, the first
    // slice shrinks to 505 and the pair opens the second.
    uint32_t units = std::min(hostSliceUnits, length - offset);
    // A surrogate pair stays within one slice.
    if (offset + units < length && isHighSurrogate(text[offset + units - 1]))
      --units;
    uint32_t count = 0;
    if (newerHost) {
      // One byte of room beyond the slice's limit shows a slice that does not fit.
      count = hostText->GetBytesEx(work.get(), hostSliceBytes + 1, offset, units, encoding);
    } else {
      // This call's result gives no count here, so the length is found as the place of the last
      // byte that is not zero. The buffer must be cleared for each slice, or bytes left by a
      // longer one would be counted.
      std::memset(work.get(), 0, hostWorkBufferSize);
      hostText->GetBytes(work.get(), hostSliceBytes + 1, offset, units, encoding);
      for (uint32_t index = hostSliceBytes + 1; index > 0; --index)
        if (work[index - 1] != 0) {
          count = index;
          break;
        }
    }
    // The slice filled even the extra byte, so it may have been cut. Slices written before this
    // one stay in the stream.
    if (count > hostSliceBytes) {
      setError("Could not convert the text: a piece does not fit its buffer.");
      return written;
    }
    if (count == 0)
      break;
    written += writeBytes(work.get(), static_cast<int32_t>(count));
    if (!errorString().empty())
      return written;
    offset += units;
  }
  return written;
}

bool HLXStream::repositionToLine(int64_t lineCount, HLXStreamDirection direction,
                                 StringLineEndingType lineEnding) {
  clearTexts();
  // Goes to the start, to the end or nowhere, depending on the direction; a byte-order mark is not
  // skipped here.
  if (lineCount == 0)
    return reposition(0, direction);
  // Saved because checkForBOM moves to the start; a move from the current position is put back
  // below.
  int64_t start = position();
  StringCharSet charSet = charSetNone;
  bool littleEndian = false;
  uint16_t markLength = 0;
  bool unicode = checkForBOM(&charSet, &littleEndian, &markLength);
  if (!errorString().empty())
    return false;
  // Two-byte units are assumed only when a mark says so; a stream without a mark is searched byte
  // by byte.
  int unitSize = unicode && charSet == charSetUCS2 ? 2 : 1;
  if (!unicode)
    markLength = 0;
  if (direction == streamFromCurrent && !reposition(start, streamFromStart))
    return false;

  auto unitFrom = [&](const uint8_t *bytes) -> unichar {
    if (unitSize == 1)
      return bytes[0];
    return littleEndian ? static_cast<unichar>(bytes[0] | bytes[1] << 8)
                        : static_cast<unichar>(bytes[0] << 8 | bytes[1]);
  };
  // The sign matters only from the current position. From the start the search runs forward and
  // from the end backward, both by the magnitude.
  bool forward = direction == streamFromStart || (direction == streamFromCurrent && lineCount > 0);
  int64_t wanted = lineCount < 0 ? -lineCount : lineCount;
  int64_t counted = 0;
  if (forward) {
    if (direction == streamFromStart && !reposition(0, streamFromStart))
      return false;
    uint8_t bytes[2];
    // Stops just behind the wanted line end: in "a\nb\nc" a count of 2 from the start stops at 4,
    // in front of "c". With too few line ends the position stays at the end of the stream.
    while (counted < wanted && position() < size()) {
      if (readBytes(bytes, unitSize) != unitSize || !errorString().empty())
        break;
      unichar unit = unitFrom(bytes);
      if (unit == carriageReturn &&
          (lineEnding == lineEndingNone || lineEnding == lineEndingCRLF)) {
        bool pair = false;
        // The LF is consumed with its CR, so that the pair counts once and the position lands
        // behind both.
        if (position() < size() && peekBytes(bytes, unitSize) == unitSize &&
            unitFrom(bytes) == lineFeed) {
          readBytes(bytes, unitSize);
          pair = true;
        }
        if (!errorString().empty())
          break;
        if (pair || lineEnding == lineEndingNone)
          ++counted;
      } else if (unit == carriageReturn) {
        counted += lineEnding == lineEndingCR;
      } else if (unit == lineFeed) {
        counted += lineEnding == lineEndingNone || lineEnding == lineEndingLF;
      }
    }
  } else {
    int64_t end = direction == streamFromEnd ? size() : position();
    uint8_t window[readLineChunkSize];
    // An empty window at the end, so that the first unit asked for loads it.
    int64_t windowStart = end;
    int64_t windowEnd = end;
    auto unitAt = [&](int64_t offset, unichar *unit) {
      // The window is loaded so that it ends with the wanted unit, because the search runs
      // backward. For a two-byte unit at 9998 it covers 5904 to 10000, and the following steps
      // find their units in memory.
      if (offset < windowStart || offset + unitSize > windowEnd) {
        windowEnd = offset + unitSize;
        windowStart = windowEnd > readLineChunkSize ? windowEnd - readLineChunkSize : 0;
        if (!reposition(windowStart, streamFromStart))
          return false;
        int32_t got = peekBytes(window, static_cast<int32_t>(windowEnd - windowStart));
        if (got != windowEnd - windowStart || !errorString().empty())
          return false;
      }
      *unit = unitFrom(window + (offset - windowStart));
      return true;
    };
    int64_t found = 0;
    // Counts line ends backward from the end. In "a\nb\nc" a count of 1 lands on "c"; in "a\nb\n"
    // it lands at the very end, because the closing line end counts too. From the current
    // position, -1 gives the start of the line the position is in.
    int64_t offset = end - unitSize;
    while (offset >= 0 && counted < wanted) {
      unichar unit;
      if (!unitAt(offset, &unit))
        break;
      // Noted before a pair moves offset to its CR, so the target lies behind the LF.
      int64_t after = offset + unitSize;
      if (unit == lineFeed && lineEnding != lineEndingCR) {
        unichar before = 0;
        // Going backward, LF is met first, and the unit in front of it decides whether the two
        // form one line end. The extra step over the CR keeps it from being counted again.
        bool pair =
            offset >= unitSize && unitAt(offset - unitSize, &before) && before == carriageReturn;
        if (!errorString().empty())
          break;
        if (pair && lineEnding != lineEndingLF) {
          ++counted;
          offset -= unitSize;
        } else if (lineEnding == lineEndingLF || lineEnding == lineEndingNone) {
          ++counted;
        }
      } else if (unit == carriageReturn &&
                 (lineEnding == lineEndingNone || lineEnding == lineEndingCR)) {
        ++counted;
      }
      if (counted == wanted)
        found = after;
      offset -= unitSize;
    }
    if (!errorString().empty())
      return false;
    // With fewer line ends than wanted, the move goes to the start of the stream.
    if (!reposition(counted == wanted ? found : 0, streamFromStart))
      return false;
  }
  if (!errorString().empty())
    return false;
  mutableWarningString().clear();
  // The first line begins behind the mark, so a move that ends at 0 is carried past it: to 3 with
  // a UTF-8 mark, for example.
  if (position() == 0 && markLength > 0)
    reposition(markLength, streamFromStart);
  return errorString().empty();
}
