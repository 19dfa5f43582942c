// The PDF information reader. Every window is read into a string of what the file delivered, and
// every search and number stays inside it; only the page-count scan and referenced objects read
// further, through a block reader.
#include "fileplugin/media/metadata/PdfInformation.h"

#include "fileplugin/core/CStrings.h"
#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/FileAccess.h"
#include "fileplugin/core/StandardConversions.h"
#include "fileplugin/core/TextFromBytes.h"

#include <strings.h>

#include <algorithm>
#include <string>
#include <vector>

namespace varnel {

namespace {

// The version line, the linearization dictionary and the header of a linearized file's first table
// are looked for within these leading bytes alone.
constexpr uint32_t kHeadSize = 1024;
constexpr uint32_t kTrailerWindow = 2000;
constexpr uint32_t kObjectWindow = 4000;
constexpr uint32_t kXrefHeaderWindow = 200;
// Table entries have a fixed width, so an entry is reached by multiplication: the entry of the
// eighth object lies 7 * 20 = 140 bytes behind the first one.
constexpr uint32_t kXrefEntrySize = 20;
constexpr uint32_t kXrefOffsetField = 10;
constexpr uint32_t kBlockSize = 8192;
constexpr std::size_t kNumberBuffer = 2000;
constexpr int64_t kSmallestReadableFile = 52;

constexpr int32_t kUtf8Encoding = 1;
constexpr int32_t kWindowsLatinEncoding = 3;
constexpr int32_t kMacRomanEncoding = 4;

// Zero bytes count as white space here, so they separate tokens and are passed over like blanks.
bool isPdfWhite(uint8_t byte) {
  return byte == 0 || byte == 9 || byte == 10 || byte == 12 || byte == 13 || byte == 32;
}

bool isDigit(uint8_t byte) {
  return byte >= '0' && byte <= '9';
}

void appendAscii(const std::string &ascii, tbx::Text &text) {
  appendCString(ascii.c_str(), text, kMacRomanEncoding);
}

// Borrows the record without opening or closing it; readPdfInfo does both around the object's
// life. Each read seeks first, so readers at different offsets can take turns without disturbing
// one another.
class PdfFile {
public:
  explicit PdfFile(FileSpecRecord *record) : record_(record) {}

  // Up to `count` bytes at `offset`; fewer at the end of the file.
  int32_t read(int64_t offset, uint32_t count, std::string *bytes) {
    bytes->assign(count, '\0');
    if (int32_t status = seekSpecFile(record_, kSeekFromStart, offset); status != 0)
      return status;
    uint32_t got = 0;
    const int32_t status = readSpecFile(record_, count, bytes->data(), &got);
    // Cutting the string to what arrived lets callers tell a short or empty read by its size,
    // which matters because the end of the file is reported as success on the next line.
    bytes->resize(got);
    return status == kEndOfFileError ? 0 : status;
  }
  FileSpecRecord *record() const { return record_; }

private:
  FileSpecRecord *record_;
};

// Hands out a file's bytes one at a time from a block it refills; -39 at the end, and after it.
class BufferedBytes {
public:
  BufferedBytes(PdfFile &file, int64_t offset) : file_(file), next_(offset) {}

  int32_t next(uint8_t *byte) {
    if (position_ >= block_.size()) {
      // The end is remembered, so further calls return the same error without reading the file
      // again.
      if (ended_)
        return kEndOfFileError;
      if (int32_t status = file_.read(next_, kBlockSize, &block_); status != 0)
        return status;
      next_ += static_cast<int64_t>(block_.size());
      position_ = 0;
      if (block_.empty()) {
        ended_ = true;
        return kEndOfFileError;
      }
    }
    *byte = static_cast<uint8_t>(block_[position_++]);
    return 0;
  }
  // Takes back the byte just delivered. This works across a refill too: the first byte of a new
  // block leaves position_ at 1, so there is still one to go back to. It is meant for a single
  // step after a successful next().
  void stepBack() {
    if (position_ > 0)
      --position_;
  }

private:
  PdfFile &file_;
  int64_t next_;
  std::string block_;
  std::size_t position_ = 0;
  bool ended_ = false;
};

// The decimal number at `position` after white space; -207 when its digits do not fit the
// number buffer, -50 when there are none.
int32_t numberAt(std::string_view bytes, std::size_t position, int64_t *value,
                 std::size_t *end = nullptr) {
  // A sign is not accepted, so "-5" gives -50. For "  12 0 R" from position 0 the value is 12 and
  // `end` becomes 4, just behind the digits. On failure neither output is written. `position` is a
  // copy, so a caller may pass the same variable as start and as `end` to read numbers in a row.
  while (position < bytes.size() && isPdfWhite(static_cast<uint8_t>(bytes[position])))
    ++position;
  std::size_t digits = position;
  while (digits < bytes.size() && isDigit(static_cast<uint8_t>(bytes[digits])))
    ++digits;
  if (digits == position)
    return kParameterError;
  // The view need not end in a zero byte, so the digits are copied out before the conversion,
  // which takes a C string.
  char buffer[kNumberBuffer];
  if (int status =
          copyBytesChecked(bytes.data() + position, digits - position, buffer, sizeof buffer);
      status != 0)
    return status;
  *value = decimalToLong(buffer);
  if (end)
    *end = digits;
  return 0;
}

// Looks in the single run of entries that directly follows "xref". With the table at 5000 and the
// header "xref", LF, "0 8", LF, the entries begin 9 bytes in, so object 3 has its entry at 5000 +
// 9 + 3 * 20 = 5069.
int32_t findXrefEntryOffset(PdfFile &file, int64_t xrefOffset, int64_t objectNumber,
                            int64_t *objectOffset) {
  std::string header;
  if (int32_t status = file.read(xrefOffset, kXrefHeaderWindow, &header); status != 0)
    return status;
  int64_t first = 0, count = 0;
  std::size_t entryPosition = 0;
  if (int32_t status = parseXrefHeader(header, 0, &first, &count, &entryPosition); status != 0)
    return status;
  // Numbers outside the run are refused before the offset is computed; otherwise the arithmetic
  // would land on bytes that are not an entry of this run.
  if (objectNumber < first || objectNumber >= first + count)
    return kParameterError;
  std::string entry;
  const int64_t entryOffset =
      xrefOffset + static_cast<int64_t>(entryPosition) + kXrefEntrySize * (objectNumber - first);
  if (int32_t status = file.read(entryOffset, kXrefOffsetField, &entry); status != 0)
    return status;
  // An offset behind the end of the file delivers nothing. Reporting that as end of file keeps it
  // apart from -50, which readPdfInfo turns into a parse note.
  if (entry.empty())
    return kEndOfFileError;
  return numberAt(entry, 0, objectOffset);
}

// One byte of a string after its escapes; `escaped` tells that it cannot open or close one.
int32_t stringByte(BufferedBytes &bytes, uint8_t *byte, bool *escaped) {
  *escaped = false;
  if (int32_t status = bytes.next(byte); status != 0)
    return status;
  if (*byte != '\\')
    return 0;
  *escaped = true;
  if (int32_t status = bytes.next(byte); status != 0)
    return status;
  switch (*byte) {
  case 'n':
    *byte = '\n';
    return 0;
  case 'r':
    *byte = '\r';
    return 0;
  case 't':
    *byte = '\t';
    return 0;
  case 'b':
    *byte = '\b';
    return 0;
  case 'f':
    *byte = '\f';
    return 0;
  // Any other escaped byte stands for itself, such as a parenthesis or a backslash, with `escaped`
  // telling the caller not to count it as nesting.
  default:
    break;
  }
  // One to three octal digits form a byte: "\101" runs 1, 8, 65 and gives "A". A value above 255
  // keeps its low eight bits. If the file ends between digits, the value so far is used.
  if (*byte >= '0' && *byte <= '7') {
    unsigned value = *byte - '0';
    for (int digit = 1; digit < 3; ++digit) {
      uint8_t next = 0;
      if (bytes.next(&next) != 0)
        break;
      if (next < '0' || next > '7') {
        // The byte that ended the number goes back, so the next call reads it as ordinary content;
        // it may be the parenthesis that closes the string.
        bytes.stepBack();
        break;
      }
      value = value * 8 + (next - '0');
    }
    *byte = static_cast<uint8_t>(value);
  }
  return 0;
}

// A literal string of a referenced object, its opening parenthesis read: Windows Latin bytes, or
// UTF-16 (high byte first) behind the marks 0xFE 0xFF.
void readPdfStringFromFile(BufferedBytes &bytes, tbx::Text &text) {
  // Nested parentheses are kept as part of the text and the outermost closing one is not: the
  // content a(b)c) gives "a(b)c". When reading fails, the text gathered so far stays.
  int depth = 1;
  bool utf16 = false, started = false, havePending = false;
  uint8_t pending = 0;
  while (depth > 0) {
    uint8_t byte = 0;
    bool escaped = false;
    if (stringByte(bytes, &byte, &escaped) != 0)
      return;
    if (!escaped && byte == '(')
      ++depth;
    if (!escaped && byte == ')' && --depth == 0)
      return;
    // The mark counts at the very start of the string only. When 0xFE is not followed by 0xFF,
    // both bytes have already been consumed and are therefore appended as characters here.
    if (!started && byte == 0xFE) {
      uint8_t second = 0;
      if (stringByte(bytes, &second, &escaped) != 0)
        return;
      started = true;
      if (second == 0xFF) {
        utf16 = true;
        continue;
      }
      appendByteAsChar(byte, text, kUtf8Encoding);
      appendByteAsChar(second, text, kUtf8Encoding);
      continue;
    }
    started = true;
    if (utf16) {
      if (!havePending) {
        pending = byte;
        havePending = true;
        continue;
      }
      // Two bytes make one unit, so 0x00 0x41 becomes 0x0041. The zero behind it ends the one-unit
      // string, which is why a unit that is itself zero is left out.
      const uint16_t unit[2] = {static_cast<uint16_t>((pending << 8) | byte), 0};
      havePending = false;
      if (unit[0] != 0)
        appendUniChars(unit, text);
    } else if (byte == '\r' || byte == '\n') {
      // Either kind of line break enters the text as CR, the line separator of the output.
      appendHighByteChar('\r', text);
    } else {
      appendByteAsChar(byte, text, kWindowsLatinEncoding);
    }
  }
}

// The value of a referenced object: a string, an array (its strings read as strings), or the
// plain token.
void readObjectValue(BufferedBytes &bytes, tbx::Text &text) {
  uint8_t byte = 0;
  do {
    if (bytes.next(&byte) != 0)
      return;
  } while (isPdfWhite(byte));
  if (byte == '(') {
    readPdfStringFromFile(bytes, text);
    return;
  }
  if (byte == '[') {
    appendByteAsChar(byte, text, kUtf8Encoding);
    int depth = 1;
    // Strings are handed to the string reader, so brackets inside them do not change the depth.
    // Their parentheses are dropped while the array's own brackets stay: "[(a) 1]" gives "[a 1]".
    while (depth > 0 && bytes.next(&byte) == 0) {
      if (byte == '(') {
        readPdfStringFromFile(bytes, text);
        continue;
      }
      depth += byte == '[' ? 1 : byte == ']' ? -1 : 0;
      appendByteAsChar(byte, text, kUtf8Encoding);
    }
    return;
  }
  // The first byte goes in whatever it is, so a name keeps its slash; after that the token ends at
  // the first white space or delimiter.
  do {
    appendByteAsChar(byte, text, kUtf8Encoding);
  } while (bytes.next(&byte) == 0 && isPdfRegularChar(byte));
}

// Object `number` generation `generation` at the offset the table gives: "n g obj", then its
// value. False when it is not there.
bool readIndirectValue(PdfFile &file, int64_t xrefOffset, int64_t number, int64_t generation,
                       tbx::Text &text) {
  // Every check comes before the value is read, so `text` is untouched when the result is false.
  int64_t offset = 0;
  if (findXrefEntryOffset(file, xrefOffset, number, &offset) != 0)
    return false;
  std::string header;
  if (file.read(offset, kXrefHeaderWindow, &header) != 0)
    return false;
  int64_t foundNumber = -1, foundGeneration = -1;
  std::size_t position = 0;
  // The object found must carry the number and generation asked for, for example "12 0 obj" for
  // the reference "12 0 R"; this catches a table offset that leads elsewhere.
  if (numberAt(header, 0, &foundNumber, &position) != 0 ||
      numberAt(header, position, &foundGeneration, &position) != 0 || foundNumber != number ||
      foundGeneration != generation)
    return false;
  while (position < header.size() && isPdfWhite(static_cast<uint8_t>(header[position])))
    ++position;
  // `position` is at most the header's size, so at its end the comparison simply fails instead of
  // throwing.
  if (header.compare(position, 3, "obj") != 0)
    return false;
  // The value is read from the file afresh, directly behind "obj", because it may be longer than
  // the header window.
  BufferedBytes bytes(file, offset + static_cast<int64_t>(position) + 3);
  readObjectValue(bytes, text);
  return true;
}

// A literal string of the dictionary itself, from its opening parenthesis; bytes from 0x80 on
// stand as U+FFFD and zero bytes are dropped.
std::size_t readLiteralString(std::string_view dictionary, std::size_t position, tbx::Text &text) {
  // Returns the position behind the closing parenthesis, or the dictionary's end when the string
  // does not close. Nested parentheses are kept in the text.
  int depth = 1;
  ++position;
  while (position < dictionary.size()) {
    uint8_t byte = static_cast<uint8_t>(dictionary[position++]);
    if (byte == '\\' && position < dictionary.size()) {
      const uint8_t escaped = static_cast<uint8_t>(dictionary[position++]);
      switch (escaped) {
      case 'b':
        byte = '\b';
        break;
      case 'f':
        byte = '\f';
        break;
      case 't':
        byte = '\t';
        break;
      // Both escapes give CR, so line breaks in values match the separator used in the output.
      case 'n':
      case 'r':
        byte = '\r';
        break;
      // A backslash at a line end joins the two lines: nothing is appended, and CR LF is passed
      // over as one line end.
      case '\r':
        if (position < dictionary.size() && dictionary[position] == '\n')
          ++position;
        continue;
      case '\n':
        continue;
      default:
        // An escaped parenthesis arrives here and skips the depth tests below, so it neither opens
        // nor closes a level. Octal digits are gathered as in stringByte, but stay inside the
        // dictionary.
        byte = escaped;
        if (escaped >= '0' && escaped <= '7') {
          unsigned value = escaped - '0';
          for (int digit = 1; digit < 3 && position < dictionary.size() &&
                              dictionary[position] >= '0' && dictionary[position] <= '7';
               ++digit)
            value = value * 8 + (dictionary[position++] - '0');
          byte = static_cast<uint8_t>(value);
        }
      }
    } else if (byte == '(') {
      ++depth;
    } else if (byte == ')' && --depth == 0) {
      break;
    }
    if (byte != 0)
      appendByteAsChar(byte, text, kUtf8Encoding);
  }
  return position;
}

// Another kind of value (a hexadecimal string, a boolean, an array, a dictionary): its text up
// to the next key of the dictionary, which is then read as an entry of its own.
std::size_t readOtherValue(std::string_view dictionary, std::size_t position, tbx::Text &text) {
  int depth = 0;
  while (position < dictionary.size()) {
    const char byte = dictionary[position];
    // A slash ends the value only outside brackets. In "<</A 1>>/B" the depth is 2 at "/A", which
    // is therefore kept, and 0 again at "/B", where reading stops.
    if (byte == '/' && depth == 0)
      break;
    if (byte == '<' || byte == '[')
      ++depth;
    // An unmatched closing bracket leaves the depth at 0, so the next key is still recognised.
    if ((byte == '>' || byte == ']') && depth > 0)
      --depth;
    appendByteAsChar(static_cast<uint8_t>(byte), text, kUtf8Encoding);
    ++position;
  }
  return position;
}

// "D:YYYYMMDDHHmmSS..." as "YYYY:MM:DD HH:mm:SS"; the time zone is dropped.
std::u16string dateForm(const std::u16string &value) {
  const std::size_t mark = value.find(u"D:");
  if (mark == std::u16string::npos)
    return value;
  const std::u16string digits = value.substr(mark + 2);
  // Missing parts become empty, since substr would throw for a start beyond the end. The
  // separators are still written: a value with just the year's digits gives "YYYY:: ::".
  const auto piece = [&](std::size_t start, std::size_t count) {
    return start < digits.size() ? digits.substr(start, count) : std::u16string();
  };
  return piece(0, 4) + u":" + piece(4, 2) + u":" + piece(6, 2) + u" " + piece(8, 2) + u":" +
         piece(10, 2) + u":" + piece(12, 2);
}

// At least one unit of a non-empty value is left, so three blanks become one blank; an empty value
// stays empty.
std::u16string trimmed(std::u16string value) {
  const auto edge = [](char16_t unit) { return unit == u'\r' || unit == u'\n' || unit == u' '; };
  while (value.size() > 1 && edge(value.front()))
    value.erase(0, 1);
  while (value.size() > 1 && edge(value.back()))
    value.pop_back();
  return value;
}

void appendEntry(const std::string &key, const tbx::Text &value, tbx::Text &output) {
  std::u16string units(value.GetSize(), u'\0');
  if (!units.empty())
    value.GetUnicode(units.data(), 0, static_cast<uint32_t>(units.size()));
  // This applies to any key containing "Date" with this capitalisation, such as "CreationDate" or
  // "ModDate"; values without the "D:" mark come back unchanged.
  if (key.find("Date") != std::string::npos)
    units = dateForm(units);
  units = trimmed(units);
  appendAscii(key + ": ", output);
  tbx::TextUniquePtr finished;
  finished->AssignUnicodeWithLength(units.data(), static_cast<uint32_t>(units.size()));
  output.AppendText(*finished);
}

// Whether the bytes at `position` are "n g R" (white space between, R standing alone).
bool indirectReferenceAt(std::string_view bytes, std::size_t position, int64_t *number,
                         int64_t *generation, std::size_t *end) {
  // `number` and `generation` may already be written when the result is false, but `end` is set on
  // success alone. "12 0 R/Next" matches because a slash ends the token, while "12 0 Rx" does not.
  std::size_t at = 0;
  if (numberAt(bytes, position, number, &at) != 0 || numberAt(bytes, at, generation, &at) != 0)
    return false;
  while (at < bytes.size() && isPdfWhite(static_cast<uint8_t>(bytes[at])))
    ++at;
  if (at >= bytes.size() || bytes[at] != 'R' ||
      (at + 1 < bytes.size() && isPdfRegularChar(static_cast<uint8_t>(bytes[at + 1]))))
    return false;
  *end = at + 1;
  return true;
}

// Walks the dictionary from key to key. Each branch must leave `position` behind the value it
// read, or a slash inside that value would be taken for the next key.
void appendInformationEntries(PdfFile &file, int64_t xrefOffset, std::string_view dictionary,
                              tbx::Text &output) {
  std::size_t position = 0;
  while ((position = dictionary.find('/', position)) != std::string_view::npos) {
    appendAscii("\r", output);
    std::size_t keyEnd = position + 1;
    while (keyEnd < dictionary.size() && isPdfRegularChar(static_cast<uint8_t>(dictionary[keyEnd])))
      ++keyEnd;
    const std::string key(dictionary.substr(position + 1, keyEnd - position - 1));
    position = keyEnd;
    while (position < dictionary.size() && isPdfWhite(static_cast<uint8_t>(dictionary[position])))
      ++position;
    if (position >= dictionary.size())
      break;
    tbx::TextUniquePtr value;
    const char first = dictionary[position];
    int64_t number = 0, generation = 0;
    std::size_t end = 0;
    if (first == '(') {
      position = readLiteralString(dictionary, position, *value);
    } else if (first == '/') {
      std::size_t nameEnd = position + 1;
      while (nameEnd < dictionary.size() &&
             isPdfRegularChar(static_cast<uint8_t>(dictionary[nameEnd])))
        ++nameEnd;
      // A name value is written without its slash, so "/Trapped /False" gives "Trapped: False".
      appendAscii(std::string(dictionary.substr(position + 1, nameEnd - position - 1)), *value);
      position = nameEnd;
    } else if (indirectReferenceAt(dictionary, position, &number, &generation, &end)) {
      // References are tested before plain numbers because "12 0 R" starts with a digit as well.
      position = end;
      if (!readIndirectValue(file, xrefOffset, number, generation, *value))
        continue;
    } else if (isDigit(static_cast<uint8_t>(first)) || first == '-' || first == '+' ||
               first == '.') {
      // Plain numbers are passed over without an entry.
      while (position < dictionary.size() &&
             isPdfRegularChar(static_cast<uint8_t>(dictionary[position])))
        ++position;
      continue;
    } else {
      position = readOtherValue(dictionary, position, *value);
    }
    appendEntry(key, *value, output);
  }
}

// The largest number behind a "/Count" anywhere in the file, read in blocks that overlap by
// enough to hold a key and its number.
int32_t scanPageCount(PdfFile &file, int64_t *pages) {
  // Keys starting in the last 64 bytes of a window are left to the next one, where more bytes
  // follow them. In a first full block of 8192 bytes `settled` is 8128, so a key at 8150 is
  // skipped there and found at position 22 of the next window.
  constexpr std::size_t kOverlap = 64;
  std::string carried, block;
  int64_t offset = 0;
  while (true) {
    if (int32_t status = file.read(offset, kBlockSize, &block); status != 0)
      return status;
    offset += static_cast<int64_t>(block.size());
    // A read is short at the end of the file alone, so a short or empty block marks the last
    // round, in which the whole window is searched.
    const bool last = block.size() < kBlockSize;
    const std::string window = carried + block;
    const std::size_t settled =
        last || window.size() < kOverlap ? window.size() : window.size() - kOverlap;
    for (std::size_t at = window.find("/Count"); at != std::string::npos && at < settled;
         at = window.find("/Count", at + 1)) {
      int64_t value = 0;
      // The largest count is kept because each page-tree node counts the pages below it and the
      // root covers them all. `pages` must hold a starting value on entry.
      if (numberAt(window, at + 6, &value) == 0)
        *pages = std::max(*pages, value);
    }
    if (last)
      return 0;
    carried = window.substr(settled);
  }
}

// What the head of the file tells about linearization. Zero pages means the count is unknown and
// makes describePdf scan for it; firstPageTrailer is an offset from the start of the file.
struct Linearization {
  bool linearized = false;
  int64_t pages = 0;
  int64_t firstPageTrailer = 0;
};

Linearization readLinearization(std::string_view head, std::size_t start) {
  Linearization result;
  const std::size_t object = head.find("obj", start);
  if (object == std::string_view::npos)
    return result;
  const std::size_t end = head.find("endobj", object);
  if (end == std::string_view::npos || head.find("/Linearized") == std::string_view::npos)
    return result;
  // The dictionary must open right behind "obj" or after at most two bytes, such as CR LF.
  if (!((object + 4 < head.size() && head[object + 4] == '<') ||
        (object + 5 < head.size() && head[object + 5] == '<')))
    return result;
  const std::string_view dictionary = head.substr(object + 3, end - object - 3);
  for (std::size_t slash = dictionary.find('/'); slash != std::string_view::npos;) {
    std::size_t keyEnd = slash + 1;
    while (keyEnd < dictionary.size() && isPdfRegularChar(static_cast<uint8_t>(dictionary[keyEnd])))
      ++keyEnd;
    const std::string key(dictionary.substr(slash + 1, keyEnd - slash - 1));
    // A value ends at a line break or at the next key, which keeps the number read for "N" from
    // running into what follows.
    const std::size_t valueEnd = dictionary.find_first_of("\r\n/", keyEnd);
    if (strcasecmp(key.c_str(), "Linearized") == 0)
      result.linearized = true;
    else if (key == "N")
      numberAt(dictionary.substr(0, valueEnd), keyEnd, &result.pages);
    slash = valueEnd == std::string_view::npos ? valueEnd : dictionary.find('/', valueEnd);
  }
  int64_t first = 0, count = 0;
  std::size_t entryPosition = 0;
  // The head starts at offset 0, so positions in it are file offsets. With entries starting at 200
  // and a count of 10, the trailer is expected at 200 + 10 * 20 = 400. Without a readable table
  // header the offset stays 0.
  if (result.linearized && parseXrefHeader(head, end, &first, &count, &entryPosition) == 0)
    result.firstPageTrailer = static_cast<int64_t>(entryPosition) + kXrefEntrySize * count;
  return result;
}

// The file's description; `output` holds the lines, each behind a CR.
int32_t describePdf(PdfFile &file, tbx::Text &output) {
  std::string head;
  if (int32_t status = file.read(0, kHeadSize, &head); status != 0)
    return status;
  // The mark may stand anywhere in the head. Without it the function fails before any output, so
  // the caller's text stays as it was.
  const std::size_t header = head.find("%PDF-");
  if (header == std::string::npos)
    return kFileNotOpenedError;
  std::size_t lineEnd = head.find_first_of("\r\n", header);
  const std::string version =
      head.substr(header + 5, (lineEnd == std::string::npos ? head.size() : lineEnd) - header - 5);
  std::size_t bodyStart = lineEnd == std::string::npos ? head.size() : lineEnd;
  while (bodyStart < head.size() && (head[bodyStart] == '\r' || head[bodyStart] == '\n'))
    ++bodyStart;
  // A comment line directly behind the version line is skipped, so its bytes are not searched for
  // the first object.
  if (bodyStart < head.size() && head[bodyStart] == '%') {
    lineEnd = head.find_first_of("\r\n", bodyStart);
    bodyStart = lineEnd == std::string::npos ? head.size() : lineEnd;
  }
  const Linearization linearization = readLinearization(head, bodyStart);

  // These two lines go out before the trailer is examined, so they reach the caller even when a
  // later step fails.
  appendAscii("\rPDF Version: " + version, output);
  appendAscii(std::string("\rFast Web View: ") + (linearization.linearized ? "Yes" : "No"), output);

  int64_t size = 0;
  if (int32_t status = getSpecFileSize(file.record(), &size); status != 0)
    return status;
  if (size < kSmallestReadableFile)
    return kParameterError;
  // A linearized file is read from its first-page trailer, any other from its last 2000 bytes, or
  // from the start when it is shorter.
  const int64_t windowStart = linearization.linearized
                                  ? linearization.firstPageTrailer
                                  : std::max<int64_t>(0, size - kTrailerWindow);
  const auto wanted = static_cast<uint32_t>(
      std::min<int64_t>(kTrailerWindow, std::max<int64_t>(0, size - windowStart)));
  std::string window;
  if (int32_t status = file.read(windowStart, wanted, &window); status != 0)
    return status;
  // This must come before the size comparison: a window start at or behind the end makes `wanted`
  // 0, and the empty window would then pass as complete.
  if (window.empty())
    return kEndOfFileError;
  if (window.size() < wanted)
    return kParameterError;

  int64_t xrefOffset = 0;
  const std::size_t trailer = window.find("trailer");
  if (linearization.linearized) {
    // In a linearized file the first-page trailer's "/Prev" gives the offset of the main table,
    // which is then used for all lookups.
    const std::size_t previous = window.find("/Prev");
    if (previous == std::string::npos)
      return kParameterError;
    if (int32_t status = numberAt(window, previous + 5, &xrefOffset); status != 0)
      return status;
  } else {
    const std::size_t start =
        trailer == std::string::npos ? trailer : window.find("startxref", trailer);
    const std::size_t end = start == std::string::npos ? start : window.find("%%EOF", start);
    // Only two bytes may follow the five of "%%EOF", enough for CR LF. In a window of 2000 bytes a
    // marker at 1993 is accepted and one at 1992 is refused.
    if (end == std::string::npos || end + 7 < window.size())
      return kParameterError;
    if (int32_t status = numberAt(window.substr(0, end), start + 9, &xrefOffset); status != 0)
      return status;
  }

  // This view points into `window`, which must not change while it is in use. A missing "trailer"
  // gets this far for linearized files alone, and then the whole window is searched.
  const std::string_view trailerText =
      std::string_view(window).substr(trailer == std::string::npos ? 0 : trailer);
  const std::size_t info = trailerText.find("/Info");
  // A trailer without "/Info" is no error; the page count still follows.
  if (info != std::string_view::npos) {
    int64_t infoNumber = 0;
    if (int32_t status = numberAt(trailerText, info + 5, &infoNumber); status != 0)
      return status;
    int64_t infoOffset = 0;
    if (int32_t status = findXrefEntryOffset(file, xrefOffset, infoNumber, &infoOffset);
        status != 0)
      return status;
    std::string object;
    if (int32_t status = file.read(infoOffset, kObjectWindow, &object); status != 0)
      return status;
    int64_t foundNumber = -1;
    const std::size_t objectStart = object.find("obj");
    const std::size_t objectEnd =
        object.find("endobj", objectStart == std::string::npos ? 0 : objectStart);
    // The object must carry the number asked for and end within the 4000 bytes read. The status
    // returned here is not turned into a parse note, so the caller sees it along with the lines
    // already gathered.
    if (numberAt(object, 0, &foundNumber) != 0 || foundNumber != infoNumber ||
        objectStart == std::string::npos || objectEnd == std::string::npos)
      return kFileNotOpenedError;
    std::string_view dictionary =
        std::string_view(object).substr(objectStart + 3, objectEnd - objectStart - 3);
    // Trailing blanks go first so that the closing ">>" is at the very end and can be cut; left in
    // place, it would become part of a last value such as "true". The opening "<<" needs no such
    // step, as the walk starts at the first slash.
    while (!dictionary.empty() &&
           (dictionary.back() == '\r' || dictionary.back() == '\n' || dictionary.back() == ' '))
      dictionary.remove_suffix(1);
    if (dictionary.size() >= 2 && dictionary.substr(dictionary.size() - 2) == ">>")
      dictionary.remove_suffix(2);
    appendInformationEntries(file, xrefOffset, dictionary, output);
  }

  int64_t pages = linearization.pages;
  // The scan reads the whole file, so it runs only when the linearization dictionary gave no
  // count.
  if (pages == 0)
    if (int32_t status = scanPageCount(file, &pages); status != 0)
      return status;
  if (pages > 0)
    appendAscii("\rNumber of pages: " + std::to_string(pages), output);
  return 0;
}

} // namespace

// Decides where names, keys and plain tokens end. Everything except delimiters and white space is
// regular, including "#" and bytes from 0x80 on, so names are taken as written.
bool isPdfRegularChar(uint8_t byte) {
  switch (byte) {
  case '%':
  case '(':
  case ')':
  case '/':
  case '<':
  case '>':
  case '[':
  case ']':
  case '{':
  case '}':
    return false;
  default:
    return !isPdfWhite(byte);
  }
}

// For "xref", LF, "0 8", LF at the start, the first object is 0, the count 8 and the entry
// position 9, relative to `bytes`. All failures give the same -50.
int32_t parseXrefHeader(std::string_view bytes, std::size_t start, int64_t *firstObject,
                        int64_t *count, std::size_t *entryPosition) {
  const std::size_t xref = bytes.find("xref", start);
  if (xref == std::string_view::npos)
    return kParameterError;
  std::size_t position = xref + 4;
  if (numberAt(bytes, position, firstObject, &position) != 0)
    return kParameterError;
  // Only blanks may separate the two numbers. numberAt would also pass over line breaks and take
  // the count from the next line, so a digit is required here first.
  while (position < bytes.size() && bytes[position] == ' ')
    ++position;
  if (position >= bytes.size() || !isDigit(static_cast<uint8_t>(bytes[position])) ||
      numberAt(bytes, position, count, &position) != 0)
    return kParameterError;
  const std::size_t lineEnd = bytes.find_first_of("\r\n", position);
  if (lineEnd == std::string_view::npos)
    return kParameterError;
  *entryPosition = lineEnd + 1;
  // CR LF is one line end; counting the CR alone would put every entry offset one byte too low.
  if (bytes[lineEnd] == '\r' && lineEnd + 1 < bytes.size() && bytes[lineEnd + 1] == '\n')
    ++*entryPosition;
  return 0;
}

int32_t readPdfInfo(FileSpecRecord *record, tbx::Text &text) {
  if (!record)
    return kParameterError;
  if (int32_t status = openSpecForRead(record, kReadPermission); status != 0)
    return status;
  PdfFile file(record);
  tbx::TextUniquePtr output;
  // The status is kept rather than returned at once, so the file is closed on success and failure
  // alike and partial output can still be delivered.
  int32_t status = describePdf(file, *output);
  closeSpecFile(record);
  if (output->GetSize() > 0) {
    // With lines already gathered, -50 means that parsing stopped partway: a note is added and the
    // call succeeds. Other errors are returned unchanged, but the gathered lines are appended all
    // the same.
    if (status == kParameterError) {
      appendAscii("\rParseError: could not parse further", *output);
      status = 0;
    }
    // Each line was written behind a CR, so the first one is removed before the result is added to
    // whatever `text` already holds.
    output->DeleteText(0, 1);
    text.AppendText(*output);
  }
  return status;
}

} // namespace varnel
