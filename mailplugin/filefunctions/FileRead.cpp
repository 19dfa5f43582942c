// Reading a text file whole, by byte range or by lines, into the host's own text.
#include "mailplugin/filefunctions/TextFiles.h"

#include <algorithm>
#include <memory>
#include <new>

#include "mailplugin/filefunctions/FileFunctionSupport.h"
#include "mailplugin/files/HLXFileStream.h"

namespace {

const RequiredItemMessages kReadFileMessages = {
    "You must specify a file to read ('File' parameter).",
    {"File is invalid.", "The specified path is a folder; you must specify a file.",
     "File does not exist."}};

// One host text holds at most this many units; a byte range becomes one unit a byte.
constexpr int64_t kMaximumHostTextUnits = 0xFFFFFFFE;
// Bytes are read in pieces of at most this size, which one stream call can count.
constexpr int64_t kReadPieceBytes = int64_t(1) << 30;

void setHostText(tbx::Data &result, const tbx::Text &text) {
  tbx::LocaleUniquePtr locale(tbx::Locale::kCurrent);
  result.SetAsText(text, *locale, tbx::Data::kTypeText);
}

// The byte range from Start and Amount: a negative Start counts back from the end (and stops at
// the beginning), an Amount of 0 or one running past the end reads to the end.
struct ByteRange {
  int64_t first = 0;
  int64_t count = 0;
};
ByteRange byteRange(int64_t size, int64_t start, int64_t amount) {
  ByteRange range;
  range.first = start < 0 ? std::max<int64_t>(0, size + start) : start;
  if (range.first >= size)
    return range;
  const int64_t remaining = size - range.first;
  range.count = amount != 0 && amount <= remaining ? amount : remaining;
  return range;
}

ucstring readBytes(HLXFileStream &stream, int64_t start, int64_t amount, tbx::Data &result) {
  const ByteRange range = byteRange(stream.size(), start, amount);
  if (range.count < 1)
    return ucstring();
  if (range.count > kMaximumHostTextUnits)
    return fileFunctionText("Could not allocate memory for buffer.");
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[static_cast<size_t>(range.count)]);
  if (!buffer)
    return fileFunctionText("Could not allocate memory for buffer.");
  if (!stream.reposition(range.first, streamFromStart))
    return fileFunctionText("Error reading characters from file: ") + stream.errorString();
  int64_t done = 0;
  while (done < range.count) {
    const auto piece = static_cast<int32_t>(std::min(kReadPieceBytes, range.count - done));
    const int32_t got = stream.readBytes(buffer.get() + done, piece);
    if (!stream.errorString().empty())
      return fileFunctionText("Error reading characters from file: ") + stream.errorString();
    done += got;
    // A file that shrank meanwhile gives only the bytes that were there.
    if (got < piece)
      break;
  }
  tbx::TextUniquePtr text;
  // Code 0: the raw bytes in the host's native encoding.
  text->AssignWithLength(buffer.get(), static_cast<uint32_t>(done), tbx::kEncodingNative);
  setHostText(result, *text);
  return ucstring();
}

ucstring readLines(HLXFileStream &stream, int64_t start, int64_t amount, tbx::Data &result) {
  tbx::TextUniquePtr separator;
  const unichar carriageReturn = u'\r';
  separator->AssignUnicodeWithLength(&carriageReturn, 1);
  tbx::TextUniquePtr lines;
  tbx::TextUniquePtr piece;

  if (!stream.repositionToLine(start, start < 0 ? streamFromEnd : streamFromStart, lineEndingNone))
    return fileFunctionText("Could not go to line in file: ") + stream.errorString();
  ucstring line;
  int64_t counted = 0;
  bool first = true;
  do {
    line.clear();
    stream.readLine(&line, lineEndingNone, charSetUTF8, false, true);
    if (!stream.errorString().empty())
      return fileFunctionText("Error reading lines from file: ") + stream.errorString();
    if (!first)
      lines->AppendText(*separator);
    first = false;
    if (!line.empty()) {
      piece->AssignUnicodeWithLength(line.data(), static_cast<uint32_t>(line.size()));
      lines->AppendText(*piece);
    }
    if (amount != 0 && ++counted >= amount)
      break;
  } while (stream.position() < stream.size());
  if (stream.streamEndedWithLineEnding())
    lines->AppendText(*separator);
  setHostText(result, *lines);
  return ucstring();
}

ucstring readFile(const HLXVariableArray &parameters, tbx::Data &result) {
  const int64_t start = integerParameter(parameters, "Start", 0);
  const int64_t amount = integerParameter(parameters, "Amount", 0);
  const bool byLines = booleanParameter(parameters, "ReadLines");
  HLXFileRef file;
  ucstring error = parseRequiredItem(parameters, "File", kReadFileMessages, false, &file);
  if (!error.empty())
    return error;

  std::unique_ptr<HLXFileStream> stream(new (std::nothrow)
                                            HLXFileStream(HLXFileStream::defaultBufferSize));
  if (!stream)
    return fileFunctionText("Could not allocate memory for file stream.");
  if (!stream->attachToFile(file, fileStreamRead))
    return fileFunctionText("Could not open file for reading: ") + stream->errorString();
  try {
    error = byLines ? readLines(*stream, start, amount, result)
                    : readBytes(*stream, start, amount, result);
  } catch (...) {
    error = fileFunctionText("Error opening or reading the file.");
  }
  stream->detachFromFile();
  return error;
}

} // namespace

ucstring File_ReadImp(const HLXVariableArray &parameters, tbx::Data &result) {
  // The text goes straight into the host result, so only an error is traced.
  return tracedImplementation(__LINE__, "File_ReadImp", nullptr,
                              [&] { return readFile(parameters, result); });
}
