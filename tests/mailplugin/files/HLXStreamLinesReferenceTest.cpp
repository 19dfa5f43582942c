// The line reader against a plain reference reader written here, one unit at a time as the line
// layer is specified, over random texts in every character set the reader decodes and every
// line ending: the same lines, the same counts and the same positions, from memory and from
// files with small and large buffers.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "mailplugin/files/HLXFileStream.h"
#include "mailplugin/files/HLXMemoryStream.h"
#include "tests/support/ScratchEnvironment.h"

namespace {

struct ReferenceLine {
  std::vector<uint16_t> units;
  int32_t count = 0;
  size_t position = 0;
};

// One unit at a time: a CR in CRLF or automatic mode looks at the next unit; a lone CR in CRLF
// mode is part of the line (dropped when endings are stripped).
ReferenceLine referenceLine(const std::string &bytes, size_t position, int unitSize,
                            bool littleEndian, StringLineEndingType ending, bool strip) {
  ReferenceLine line;
  auto unitAt = [&](size_t at) -> uint16_t {
    const auto first = static_cast<unsigned char>(bytes[at]);
    if (unitSize == 1)
      return first;
    const auto second = static_cast<unsigned char>(bytes[at + 1]);
    return littleEndian ? first | second << 8 : first << 8 | second;
  };
  auto store = [&](uint16_t unit) {
    line.units.push_back(unit);
    ++line.count;
  };
  while (position < bytes.size()) {
    if (position + unitSize > bytes.size()) {
      position = bytes.size();
      break;
    }
    const uint16_t unit = unitAt(position);
    position += unitSize;
    bool ends = false;
    bool pair = false;
    if (unit == '\r' && (ending == lineEndingNone || ending == lineEndingCRLF)) {
      pair = position + unitSize <= bytes.size() && unitAt(position) == '\n';
      if (pair)
        position += unitSize;
      ends = pair || ending == lineEndingNone;
      if (!ends) {
        if (!strip)
          store(unit);
        continue;
      }
    } else if (unit == '\r') {
      ends = ending == lineEndingCR;
    } else if (unit == '\n') {
      ends = ending == lineEndingNone || ending == lineEndingLF;
    }
    if (!ends) {
      store(unit);
      continue;
    }
    if (!strip) {
      store(unit);
      if (pair)
        store('\n');
    }
    break;
  }
  line.position = position;
  return line;
}

// Random text with many line endings, long lines (across several chunks) and characters of
// every UTF-8 length, written in the set.
std::string randomText(std::mt19937 &generator, int unitSize, bool littleEndian) {
  // Units with a CR or LF byte that are not CR or LF (0x0A0D, 0x010A, 0x0D00, ...) must not end
  // a UCS-2 line in either byte order.
  const uint16_t choices[] = {'a',    'b',  ' ',    '\r',   '\n',   0xE9,   0x65E5, 0xD83D,
                              0xDE00, 0x7F, 0x0A0D, 0x0D0A, 0x010A, 0x0A00, 0x0D00, 0x0A0A};
  std::string bytes;
  const size_t units = generator() % 20000;
  for (size_t index = 0; index < units; ++index) {
    uint16_t unit =
        generator() % 4 ? 'a' + generator() % 26 : choices[generator() % std::size(choices)];
    // Now and then a line longer than a chunk.
    const size_t repeat = generator() % 500 == 0 ? 5000 : 1;
    for (size_t copy = 0; copy < repeat; ++copy) {
      if (unitSize == 1) {
        bytes += static_cast<char>(unit);
      } else if (littleEndian) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
      } else {
        bytes += static_cast<char>(unit >> 8);
        bytes += static_cast<char>(unit & 0xFF);
      }
    }
  }
  if (unitSize == 2 && generator() % 4 == 0)
    bytes += 'x'; // an odd last byte
  return bytes;
}

// The same text as UTF-8, with broken sequences too.
std::string randomUTF8(std::mt19937 &generator) {
  const char *const pieces[] = {
      "a",        "\r",   "\n",  "\r\n", "\xC3\xA9", "\xE6\x97\xA5", "\xF0\x9F\x98\x80",
      "\xE6\x97", "\x80", "\xFF"};
  std::string bytes;
  const size_t count = generator() % 8000;
  for (size_t index = 0; index < count; ++index)
    bytes += generator() % 3 ? std::string(1 + generator() % 9, 'a' + generator() % 26)
                             : std::string(pieces[generator() % 10]);
  if (generator() % 30 == 0)
    bytes += std::string(9000, 'z');
  return bytes;
}

void compareAllLines(HLXStream *stream, const std::string &bytes, int kind, bool littleEndian,
                     StringLineEndingType ending, bool strip, const std::string &context) {
  size_t position = 0;
  int lines = 0;
  stream->reposition(0, streamFromStart);
  while (position < bytes.size()) {
    const int unitSize = kind == 2 ? 2 : 1;
    const ReferenceLine expected =
        referenceLine(bytes, position, unitSize, littleEndian, ending, strip);
    int32_t count;
    if (kind == 0) {
      std::string line;
      count = stream->readLine(&line, ending, strip);
      ASSERT_EQ(line, std::string(expected.units.begin(), expected.units.end()))
          << context << " line " << lines;
    } else if (kind == 1) {
      ucstring line;
      count = stream->readLine(&line, ending, charSetUTF8, false, strip);
      const std::string raw(expected.units.begin(), expected.units.end());
      ASSERT_EQ(line, ucstringFromUTF8String(raw)) << context << " line " << lines;
    } else {
      ucstring line;
      count = stream->readLine(&line, ending, charSetUCS2, littleEndian, strip);
      ASSERT_EQ(line, ucstring(expected.units.begin(), expected.units.end()))
          << context << " line " << lines;
    }
    ASSERT_EQ(count, expected.count) << context << " line " << lines;
    ASSERT_EQ(static_cast<size_t>(stream->position()), expected.position)
        << context << " line " << lines;
    ASSERT_TRUE(stream->errorString().empty()) << context;
    position = expected.position;
    ++lines;
  }
}

TEST(HLXStreamLinesReference, EveryLineEqualsTheReferenceReader) {
  tbx_test::ScratchEnvironment scratch("UTC");
  std::mt19937 generator(48);
  const StringLineEndingType endings[] = {lineEndingNone, lineEndingCR, lineEndingLF,
                                          lineEndingCRLF};
  int file = 0;
  for (int round = 0; round < 3; ++round) {
    // 0: 8-bit, 1: UTF-8, 2: UCS-2 (both byte orders).
    for (int kind = 0; kind < 3; ++kind) {
      for (bool littleEndian : {true, false}) {
        if (kind != 2 && !littleEndian)
          continue;
        const std::string bytes = kind == 1
                                      ? randomUTF8(generator)
                                      : randomText(generator, kind == 2 ? 2 : 1, littleEndian);
        const auto path = scratch.root() / ("text" + std::to_string(file++));
        tbx_test::writeFile(path, bytes);
        HLXMemoryStream memory;
        if (!bytes.empty())
          memory.writeBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
        for (StringLineEndingType ending : endings) {
          for (bool strip : {false, true}) {
            const std::string context = "round " + std::to_string(round) + " kind " +
                                        std::to_string(kind) + " ending " + std::to_string(ending) +
                                        (strip ? " stripped" : "");
            compareAllLines(&memory, bytes, kind, littleEndian, ending, strip, context + " memory");
            // Unbuffered 16-bit reading is byte by byte through the file: one size is enough.
            for (int32_t bufferSize : {0, 16, 65536}) {
              if (kind == 2 && bufferSize == 0)
                continue;
              HLXFileStream stream(bufferSize);
              ASSERT_TRUE(stream.attachToFile(HLXFileRef(ucstringFromUTF8String(path.string())),
                                              fileStreamRead));
              compareAllLines(&stream, bytes, kind, littleEndian, ending, strip,
                              context + " file buffer " + std::to_string(bufferSize));
            }
          }
        }
      }
    }
  }
}

} // namespace
