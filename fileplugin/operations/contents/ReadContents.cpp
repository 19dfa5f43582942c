// Reading a file's contents as text, to the end of the file: one read of exactly the bytes the file
// shows when its size is known, else pieces that never split a character.
#include "fileplugin/operations/contents/ReadContents.h"

#include "fileplugin/core/EncodingCodes.h"
#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/FileAccess.h"
#include "fileplugin/core/LineEndings.h"
#include "fileplugin/core/ParametersAndResults.h"
#include "fileplugin/core/Switches.h"
#include "fileplugin/core/TextFromBytes.h"
#include "fileplugin/core/TextToBytes.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

namespace varnel {

namespace {

constexpr int32_t kReadDeliveredNothingError = -4212;
constexpr int32_t kPositionTooLargeError = -4241;
constexpr uint32_t kLargestReadCount = std::numeric_limits<int32_t>::max();

// Closes the record's file on every way out.
struct OpenFile {
  FileSpecRecord *record;
  ~OpenFile() { closeSpecFile(record); }
};

int32_t endIsNoError(int32_t status) {
  return status == kEndOfFileError ? 0 : status;
}

bool isLeadByte(uint8_t byte, int32_t encoding) {
  switch (encoding) {
  case 6: // Shift JIS, Mac and Windows
  case 7:
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
  case 10: // Johab
    return (byte >= 0x84 && byte <= 0xD3) || (byte >= 0xD8 && byte <= 0xDE) ||
           (byte >= 0xE0 && byte <= 0xF9);
  case 8: // Korean, traditional and simplified Chinese, Mac and Windows
  case 9:
  case 11:
  case 12:
  case 13:
  case 14:
    return byte >= 0x81 && byte <= 0xFE;
  default:
    return false;
  }
}

std::size_t wholeUtf8Length(const uint8_t *bytes, std::size_t length) {
  // The last sequence begins at most three bytes before the end.
  for (std::size_t back = 1; back <= std::min<std::size_t>(4, length); ++back) {
    const uint8_t byte = bytes[length - back];
    if ((byte & 0xC0) == 0x80)
      continue;
    const std::size_t needed = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    return needed > back ? length - back : length;
  }
  return length;
}

// Decodes the bytes and appends them to the text.
void appendDecoded(const uint8_t *bytes, std::size_t length, int32_t encoding, tbx::Text &text) {
  if (length == 0)
    return;
  tbx::TextUniquePtr piece;
  bytesToText(bytes, static_cast<uint32_t>(length), *piece, encoding, false);
  text.AppendText(*piece);
}

// Whether decoding a file a piece at a time gives the text of decoding it whole: in UTF-8, where
// the pieces never split a sequence, and in the sets of one byte a character that compose
// nothing (Windows-1255 and the sets of two-byte characters are decoded whole).
bool decodesInPieces(int32_t encoding) {
  if (encoding == kEncodingNative)
    encoding = nativeEncodingCode();
  return encoding == kEncodingUtf8 || encoding == kEncodingBytesOnly ||
         (encoding >= kEncodingDOSLatin && encoding <= kEncodingIsoLatin1) ||
         (encoding >= 15 && encoding <= 33) || encoding == 35 || encoding == 36;
}

// Reads up to `limit` bytes a piece at a time into the text, so that the file's bytes are never
// held whole beside the text they become, until a read answers nothing; `guess` (what the open
// file shows is left) sizes the buffer.
int32_t readToEndInPieces(FileSpecRecord *record, int64_t limit, int64_t guess, int32_t encoding,
                          tbx::Text &text) {
  constexpr std::size_t kPieceBytes = 256 * 1024;
  // Room for the bytes of a character cut at the end of the previous piece.
  constexpr std::size_t kCarryRoom = 4;
  const std::size_t pieceBytes =
      std::clamp<std::size_t>(static_cast<std::size_t>(guess), kCarryRoom, kPieceBytes);
  std::vector<uint8_t> buffer(pieceBytes + kCarryRoom);
  std::size_t carried = 0;
  int32_t status = 0;
  for (int64_t left = limit; left > 0 && status == 0;) {
    uint32_t got = 0;
    status = readSpecFile(record, static_cast<uint32_t>(std::min<int64_t>(left, pieceBytes)),
                          buffer.data() + carried, &got);
    if (got == 0 || (status != 0 && status != kEndOfFileError))
      break;
    left -= got;
    const std::size_t filled = carried + got;
    const std::size_t whole =
        left > 0 && status == 0 ? wholeCharacterLength(buffer.data(), filled, encoding) : filled;
    appendDecoded(buffer.data(), whole, encoding, text);
    carried = filled - whole;
    std::copy(buffer.begin() + static_cast<std::ptrdiff_t>(whole),
              buffer.begin() + static_cast<std::ptrdiff_t>(filled), buffer.begin());
  }
  // What is left of a character cut by an early end is decoded as it stands.
  appendDecoded(buffer.data(), carried, encoding, text);
  return endIsNoError(status);
}

// Reads up to `limit` bytes into one buffer, until a read answers nothing, and decodes them whole:
// a file that holds what it shows (`guess`) is read in one read of exactly its bytes, and one more
// read that finds its end, into the byte of room left past them for it.
int32_t readToEndWhole(FileSpecRecord *record, int64_t limit, int64_t guess, int32_t encoding,
                       tbx::Text &text) {
  int64_t room = std::max<int64_t>(std::min(guess + 1, limit), 1);
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[static_cast<std::size_t>(room)]);
  int64_t filled = 0;
  int32_t status = 0;
  while (status == 0 && filled < limit) {
    if (filled == room) {
      const int64_t grown = std::min(limit, std::max<int64_t>(room * 2, kContentsChunkSize));
      std::unique_ptr<uint8_t[]> larger(new uint8_t[static_cast<std::size_t>(grown)]);
      std::copy(buffer.get(), buffer.get() + filled, larger.get());
      buffer = std::move(larger);
      room = grown;
    }
    uint32_t got = 0;
    status =
        readSpecFile(record, static_cast<uint32_t>(room - filled), buffer.get() + filled, &got);
    filled += got;
    if (got == 0 && status == 0)
      status = kEndOfFileError;
  }
  if ((status == 0 || status == kEndOfFileError) && filled > 0)
    bytesToText(buffer.get(), static_cast<uint32_t>(filled), text, encoding, false);
  return endIsNoError(status);
}

// The size the open file shows is only a first guess of what follows start: a share's client shows
// the length it last learned, and its server may hold more, so the reads go on until one answers
// nothing (or the count is read).
int32_t readKnownSize(FileSpecRecord *record, int64_t size, uint32_t start, int32_t count,
                      int32_t encoding, tbx::Text &text) {
  if (start > 0)
    if (int32_t status = seekSpecFile(record, kSeekFromStart, start); status != 0)
      return endIsNoError(status);
  const int64_t limit = count != -1 && count != 0 ? count : kLargestReadCount;
  const int64_t guess = std::clamp<int64_t>(size - start, 0, limit);
  if (decodesInPieces(encoding))
    return readToEndInPieces(record, limit, guess, encoding, text);
  return readToEndWhole(record, limit, guess, encoding, text);
}

int32_t skipBytes(FileSpecRecord *record, uint32_t start, uint8_t *buffer) {
  uint32_t left = start;
  while (left > 0) {
    uint32_t got = 0;
    int32_t status = readSpecFile(record, std::min(left, kContentsChunkSize), buffer, &got);
    if (got == 0 && status == 0)
      status = kReadDeliveredNothingError;
    if (status != 0)
      return status;
    left -= got;
  }
  return 0;
}

int32_t readInPieces(FileSpecRecord *record, uint32_t start, int32_t count, int32_t encoding,
                     tbx::Text &text) {
  // Room for the bytes of a character cut at the end of the previous piece.
  constexpr std::size_t kCarryRoom = 4;
  std::vector<uint8_t> buffer(kContentsChunkSize + kCarryRoom);
  if (int32_t status = skipBytes(record, start, buffer.data()); status != 0)
    return endIsNoError(status);
  const bool limited = count != -1 && count != 0;
  uint32_t remaining = limited ? static_cast<uint32_t>(count) : 0;
  std::size_t carried = 0;
  int32_t status = 0;
  do {
    const uint32_t asked = limited ? std::min(remaining, kContentsChunkSize) : kContentsChunkSize;
    uint32_t got = 0;
    status = readSpecFile(record, asked, buffer.data() + carried, &got);
    if (got == 0 && status == 0)
      status = kReadDeliveredNothingError;
    if (got > 0 && (status == 0 || status == kEndOfFileError)) {
      const std::size_t filled = carried + got;
      const std::size_t whole = wholeCharacterLength(buffer.data(), filled, encoding);
      appendDecoded(buffer.data(), whole, encoding, text);
      carried = filled - whole;
      std::copy(buffer.begin() + static_cast<std::ptrdiff_t>(whole),
                buffer.begin() + static_cast<std::ptrdiff_t>(filled), buffer.begin());
    }
    if (limited)
      remaining -= asked;
  } while ((!limited || remaining > 0) && status == 0);
  // What is left of a cut character at the very end is decoded as it stands.
  appendDecoded(buffer.data(), carried, encoding, text);
  return endIsNoError(status);
}

// A start or size parameter: -4241 for 2^31 or more.
int32_t readPosition(const tbx::DataVect &parameters, uint32_t index, uint32_t *value) {
  tbx::FixPtUniquePtr number(0, 16);
  *number = parameters.At(index).GetAsNumber();
  *value = fixPtToUInt32(*number);
  return *value > kLargestReadCount ? kPositionTooLargeError : 0;
}

int32_t getContents(const tbx::DataVect &parameters, tbx::Text &text) {
  if (parameters.Size() < 2)
    return kParameterError;
  uint32_t cursor = 0;
  char switches[kSwitchesBufferSize];
  getParamAsCString(parameters, switches, sizeof switches, &cursor, 0);
  const int32_t encoding = parseEncodingSwitch(switches, kEncodingNative);
  const bool toHostLineEndings = hasSwitch(switches, "-ConvertToTbsLinebreaks");
  tbx::TextUniquePtr path;
  getParamAsText(parameters, *path, &cursor);
  FileSpecOwner record;
  if (int32_t status =
          makeFileSpecFromPath(kSeveralLinePrefixes, *path, 0x1, false, &record.record);
      status != 0)
    return status;
  uint32_t start = 0;
  int32_t count = -1;
  if (parameters.Size() >= 3)
    if (int32_t status = readPosition(parameters, 2, &start); status != 0)
      return status;
  if (parameters.Size() >= 4) {
    uint32_t size = 0;
    if (int32_t status = readPosition(parameters, 3, &size); status != 0)
      return status;
    count = static_cast<int32_t>(size);
  }
  const int32_t status = readFileContentsAsText(record.record, start, count, encoding, text);
  if (status == 0 && toHostLineEndings)
    convertLineEndings(text, kLineEndingAllToCR);
  return status;
}

} // namespace

std::size_t wholeCharacterLength(const uint8_t *bytes, std::size_t length, int32_t encoding) {
  if (encoding == kEncodingNative)
    encoding = nativeEncodingCode();
  if (encoding == kEncodingUtf8)
    return wholeUtf8Length(bytes, length);
  std::size_t index = 0;
  while (index < length) {
    if (!isLeadByte(bytes[index], encoding))
      ++index;
    else if (index + 1 == length)
      return index;
    else
      index += 2;
  }
  return length;
}

int32_t readFileContentsAsText(FileSpecRecord *record, uint32_t start, int32_t count,
                               int32_t encoding, tbx::Text &text) {
  if (record == nullptr)
    return kParameterError;
  if (int32_t status = openSpecForRead(record, kReadPermission); status != 0)
    return endIsNoError(status);
  OpenFile open{record};
  int64_t size = 0;
  if (int32_t status = getSpecFileSize(record, &size); status != 0)
    return endIsNoError(status);
  if (size != 0)
    return readKnownSize(record, size, start, count, encoding, text);
  return readInPieces(record, start, count, encoding, text);
}

int32_t getContentsImpl(int16_t, const tbx::ExprEnv &, const tbx::DataVect &parameters,
                        tbx::Data &result) {
  tbx::TextUniquePtr text;
  setTextOrErrorResult(getContents(parameters, *text), *text, result);
  return 0;
}

} // namespace varnel
