// Host texts to bytes: fixed buffers, new buffers with an exact length, UTF-8 byte texts and
// UTF-16 arrays, with the plug-in's own Mac OS Roman encoder.
#pragma once

#include "fileplugin/core/ByteChunks.h"
#include "host/sdk/TbWrapper.h"

#include <string>

#include <cstdint>

namespace varnel {

// Writes the range (count 0xFFFFFFFF: to the end) as a zero-terminated string of at most
// capacity - 1 bytes; nothing for a capacity of 0. Code 4 with the own-conversion flag uses the
// plug-in's Mac OS Roman encoder; 4200 keeps each unit of 255 or less as a byte and drops others.
void textToCString(const tbx::Text &text, uint32_t start, uint32_t count, uint32_t capacity,
                   bool ownConversion, char *output, int32_t code);
// The plug-in's Mac OS Roman encoder: at most `maximum` bytes and a zero byte ("*" for characters
// without a form, "~" for broken surrogates); -50 with an empty output when the code is not 4.
int32_t textToMacRomanCString(const tbx::Text &text, char *output, uint32_t maximum, uint32_t start,
                              uint32_t count, int32_t code);
// The Mac OS Roman byte of a code point, or -1 (the ohm sign counts as omega).
int unicodeToMacRomanByte(uint32_t codePoint);
// The bytes of textToNewBytes (without its zero byte) handed to `write` a piece of whole
// characters at a time; answers 0 or the writer's error, which ends the pieces.
int32_t textToBytePieces(const tbx::Text &text, int32_t code, bool ownConversion,
                         const BytePieceWriter &write);
// A new buffer (release with delete[]) holding the whole text in that code, and then a zero byte,
// and its exact length, zero bytes of U+0000 characters included; -50 when an out pointer is
// missing.
int32_t textToNewBytes(const tbx::Text &text, int32_t code, bool ownConversion, char **buffer,
                       uint64_t *length);
// textToNewBytes into a string (the host's conversion); an empty text gives no bytes.
int32_t textToByteString(const tbx::Text &text, int32_t code, std::string *bytes);
// The bytes of textToNewBytes cut to the capacity, without a terminator.
void textToByteBuffer(const tbx::Text &text, const int32_t *code, uint32_t capacity, char *output,
                      uint32_t *length);
// The host's conversion of the whole text into the buffer; `size` becomes the text's length in
// UTF-16 units.
void copyTextBytes(const tbx::Text &text, const int32_t *code, uint32_t capacity, char *output,
                   uint32_t *size);
// The destination becomes the UTF-8 bytes of the source, each as the character of that value.
void textToUtf8ByteText(const tbx::Text &source, tbx::Text &destination);
// The byte length of textToUtf8ByteText's result.
uint64_t utf8ByteLength(const tbx::Text &text);
// The last `count` characters converted by the host with code 0 into the buffer.
void copyLastCharsAsBytes(const tbx::Text &text, char *buffer, uint32_t bufferSize, uint32_t count);
// A new zero-terminated UTF-16 array of the text (release with delete[]).
uint16_t *textToNewUniChars(const tbx::Text &text);

// The host code that code 0 stands for, recognised once per process (0 when not recognised).
int32_t nativeEncodingCode();

} // namespace varnel
