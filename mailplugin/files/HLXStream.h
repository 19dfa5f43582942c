// HLXStream: a position within a sized sequence of bytes, with error and warning texts and the
// line layer that reads and writes lines in a character set and line ending.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "mailplugin/text/CharacterSets.h"
#include "mailplugin/text/stringlist.h"
#include "mailplugin/text/ucstring.h"

// How a position or size argument is counted.
enum HLXStreamDirection : int32_t {
  streamFromStart = 0,
  streamFromEnd = 1, // the magnitude of the argument is taken
  streamFromCurrent = 2,
};

// Every operation empties the error and warning texts on entry; a failure stores a text in one
// of them and returns 0 or false. An error means the operation failed, a warning that it did less
// than asked.
class HLXStream {
public:
  // Lines are gathered in chunks of this many bytes; a character of several bytes may be split
  // between two chunks, and is decoded whole.
  static constexpr int readLineChunkSize = 4096;

  HLXStream() = default;
  HLXStream(const HLXStream &) = delete;
  HLXStream &operator=(const HLXStream &) = delete;

  virtual std::string &mutableWriteLineBuffer();
  virtual const std::string &writeLineBuffer() const;
  virtual void setSize(int64_t size);
  virtual int64_t size() const;
  virtual void setPosition(int64_t position);
  virtual int64_t position() const;
  virtual ucstring &mutableErrorString();
  virtual const ucstring &errorString() const;
  virtual ucstring &mutableWarningString();
  virtual const ucstring &warningString() const;
  virtual void setStreamEndedWithLineEnding(bool ended);
  virtual bool streamEndedWithLineEnding() const;
  virtual void setReadLineBuffer(uint8_t *buffer);
  // Allocates the buffer on first use; null when that fails.
  virtual uint8_t *readLineBuffer();
  virtual ~HLXStream();

  virtual bool resize(int64_t length, HLXStreamDirection direction);
  virtual bool reposition(int64_t offset, HLXStreamDirection direction);
  virtual int32_t readBytes(void *destination, int32_t count);
  virtual int32_t peekBytes(void *destination, int32_t count);
  // The bytes the stream already holds in memory from the position on, for reading without a
  // copy: sets *bytes and answers their count, or 0 when it holds none there (the caller then
  // peeks). Valid until the next call that reads, writes or moves; sets no error or warning.
  virtual int32_t bufferedBytesAtPosition(const uint8_t **bytes);
  virtual int32_t writeBytes(const void *source, int32_t count);
  virtual int32_t readFromStream(HLXStream *source, int32_t count);
  virtual int32_t writeToStream(HLXStream *target, int32_t count);

  // Line layer. Moves to the start and reports the byte-order mark found there (the position
  // stays at 0).
  bool checkForBOM(StringCharSet *charSet, bool *littleEndian, uint16_t *markLength);
  // One line of 8-bit characters; answers the bytes placed in the line.
  int32_t readLine(std::string *line, StringLineEndingType lineEnding, bool stripLineEnding);
  // One line decoded from UCS-2 (charset 0), UTF-8 (charset 1) or an 8-bit character set, as
  // writeLine encodes it; answers the characters (UCS-2) or bytes placed in the line.
  int32_t readLine(ucstring *line, StringLineEndingType lineEnding, StringCharSet charSet,
                   bool littleEndian, bool stripLineEnding);
  int32_t writeLine(const std::string &text, StringLineEndingType lineEnding);
  int32_t writeLine(const ucstring &text, StringLineEndingType lineEnding, StringCharSet charSet);
  // Moves to the start of a line counted in the direction; a count of 0 moves by 0.
  bool repositionToLine(int64_t lineCount, HLXStreamDirection direction,
                        StringLineEndingType lineEnding);

protected:
  void clearTexts();
  void setError(const ucstring &text);
  void setWarning(const ucstring &text);
  void setError(const char *text);
  void setWarning(const char *text);

private:
  template <class Unit, class Output, class Flush>
  int32_t readLineUnits(Output *line, StringLineEndingType lineEnding, bool littleEndian,
                        bool stripLineEnding, int32_t unitsPerChunk, Flush flushChunk);
  int32_t writeLineEnding(StringLineEndingType lineEnding, bool sixteenBit);
  int32_t writeHostEncodedText(const ucstring &text, StringCharSet charSet);
  // The inverse for reading: false when the bytes cannot be decoded.
  static bool decodeHostEncodedText(const std::string &bytes, StringCharSet charSet,
                                    ucstring *text);

  std::string writeLineBuffer_;
  int64_t size_ = 0;
  int64_t position_ = 0;
  ucstring errorString_;
  ucstring warningString_;
  bool streamEndedWithLineEnding_ = false;
  std::unique_ptr<uint8_t[]> readLineBuffer_;
};

// The host's text-encoding number for writing a character set; -1 for a set the plug-in
// converts itself.
int32_t hlxStreamHostEncodingForCharSet(StringCharSet charSet);
