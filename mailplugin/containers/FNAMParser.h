// The host's file-reference stream "FNAM" (protocol, folder path, file name) and the compressed
// text form in which the host stores each of them.
#pragma once

#include <cstdint>
#include <memory>

#include "mailplugin/text/ucstring.h"

// Decodes one text in the host's form (length prefix, then SCSU bytes XOR-ed with 0x5A) from at
// most `available` bytes. Answers a zero-terminated buffer with room for the counted units plus
// 8; `consumed` receives the bytes used (prefix included) and `unitCount` the units decoded.
// Null, with 0 consumed, when the bytes end before the text does or memory runs out.
std::unique_ptr<unichar[]> decodeTbUnicode(const uint8_t *bytes, uint32_t available,
                                           uint32_t *consumed = nullptr,
                                           uint32_t *unitCount = nullptr);
// Encodes a text in the host's form; in a path "/" is stored as U+E000. Null and length 0 for a
// text longer than 32,767 units or when memory runs out.
std::unique_ptr<uint8_t[]> encodeTbUnicode(const ucstring &text, uint32_t *length, bool isPath);

class FNAMParser {
public:
  FNAMParser() = default;
  virtual ucstring &mutableProtocol();
  virtual const ucstring &protocol() const;
  virtual ucstring &mutablePath();
  virtual const ucstring &path() const;
  virtual ucstring &mutableFileName();
  virtual const ucstring &fileName() const;
  virtual ucstring &mutableError();
  virtual const ucstring &error() const;
  virtual ~FNAMParser();

  // Reads the first reference of a stream of `size` bytes; false with error() for a stream
  // without references or one that ends inside a text.
  bool parse(const uint8_t *bytes, uint32_t size);
  // A complete stream holding one reference built from the three fields; null with error() on
  // failure.
  std::unique_ptr<uint8_t[]> compile(uint32_t *size);

private:
  ucstring protocol_;
  ucstring path_;
  ucstring fileName_;
  ucstring error_;
};
