// Turns the UTF-16 text of a message into the bytes of its MIME lines: conversion into the
// message's character set, encoded words for header values, quoted-printable, ISO-2022-JP, and
// the cutting of encoded text into output lines.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "mailplugin/text/stringlist.h"
#include "mailplugin/text/ucstring.h"

// The placeholder for the message's unique ID, replaced when a line is handed out.
inline constexpr char kUniqueIDPlaceholder[] = "[[Mailvane_Unique_ID_________]]";

class SMTPEmailEncoder {
public:
  SMTPEmailEncoder();
  SMTPEmailEncoder(const SMTPEmailEncoder &) = delete;
  SMTPEmailEncoder &operator=(const SMTPEmailEncoder &) = delete;
  ~SMTPEmailEncoder();

  // The line as bytes of the character set named by the code. UTF-8 for codes 0, 1, 5 and 101;
  // code 6 gives Shift_JIS bytes, which jpEncodeLine turns into ISO-2022-JP. A character the set
  // lacks becomes "?".
  std::string encodeLineWithCharSet(const ucstring &line, short charSet) const;
  // The line's bytes in the character set, as encodeLineWithCharSet makes them; true when a
  // reader decoding them by the set's label (after jpEncodeLine for code 6) gets the line back
  // exactly. The host's conversions are the Windows variants and replace what they cannot map,
  // so only decoding the result tells whether a text fits.
  bool encodeLineExactly(const ucstring &line, short charSet, std::string *bytes) const;
  // The character set the lines are written in: charSet when it holds every line exactly, else
  // UTF-8.
  short charSetHolding(const ucstringlist &lines, short charSet) const;
  short charSetHolding(const ucstring &line, short charSet) const;

  // The value unchanged unless it holds a byte of 128 or more or "="; otherwise encoded words of
  // at most 75 characters holding whole characters, separated by CR LF and a blank (one word
  // whatever its length when singleWord). The value is bytes of the character set (Shift_JIS for
  // code 6).
  std::string maybeEncodeHeader(const std::string &value, short charSet, bool base64,
                                bool singleWord = false) const;
  // The value as encoded words of at most 75 characters, each holding whole characters and
  // decoding on its own; the first at most firstWordLimit characters when a word of one
  // character fits in that.
  std::vector<std::string> encodedWords(const std::string &value, short charSet, bool base64,
                                        size_t firstWordLimit = 75) const;
  // Quoted-printable: in a body line (header false) "=", bytes of 128 or more, control bytes
  // other than TAB and a blank or TAB at the end of the line are encoded; in an encoded word
  // (header true) also "?", "_", DQ and "\", and a blank becomes "_".
  std::string qpEncodeLine(const std::string &line, bool header) const;
  // Shift_JIS bytes as ISO-2022-JP, ending in single-byte mode.
  std::string jpEncodeLine(const std::string &text) const;

  // Cuts the next output line of plain text off the front of *text, preferring a blank.
  static std::string getLine(std::string *text, int width);
  // The same for quoted-printable text: at most width bytes (the caller adds the soft break),
  // cut after the last blank within the width, else at the width, never inside an "=XX" triplet
  // or the unique-ID placeholder.
  static std::string getLineQP(std::string *text, int width);
  // The same for ISO-2022-JP text: never inside a double-byte pair, every line ending in
  // single-byte mode.
  static std::string getLineJP(std::string *text, int width, bool breakAtIdeographicSpace);

private:
  class ReaderDecoders;
  std::unique_ptr<ReaderDecoders> readerDecoders_;
};

// Converts one Shift_JIS byte pair to JIS X 0208 row and cell bytes in place; a null pointer
// counts as the byte 0.
void convertSJIStoJIS(unsigned char *lead, unsigned char *trail);

// The length of the character starting at bytes[index] in the character set's bytes (Shift_JIS
// for code 6), at least 1.
size_t characterLengthInCharSet(const std::string &bytes, size_t index, short charSet);

// The code whose bytes a message in this character set is written in: UTF-8 for 0, 1 and 101,
// and for MacCentEurope, whose label common readers do not know; ISO-8859-1 for a code outside
// the table.
short effectiveCharSet(short charSet);
// The name that labels a part or an encoded word of that character set.
std::string charSetLabel(short charSet);

// True when a line holds a character outside 7-bit ASCII, an "=" or a control character other
// than TAB, CR and LF: such text cannot go out as 7bit and is sent quoted-printable.
bool needsQuotedPrintable(const ucstringlist &lines);
