// Building host texts from bytes, zero-terminated strings, UTF-16 units and code points, and
// filling zero-terminated UTF-16 buffers from byte strings.
#pragma once

#include "host/sdk/TbWrapper.h"

#include <cstdint>

namespace varnel {

// Replaces the text by the string converted by the host from that encoding code.
void assignCString(const char *string, tbx::Text &text, int32_t code);
// The same on a text object the caller holds by pointer.
void assignCStringToText(const char *string, tbx::Text *text, int32_t code);
// Appends the string converted from that code.
void appendCString(const char *string, tbx::Text &text, int32_t code);
// Appends the zero-terminated UTF-16 units.
void appendUniChars(const uint16_t *units, tbx::Text &text);
// Appends one byte as one character of that code: Mac OS Roman 0xBD and 0xF0 are always U+03A9
// and U+F8FF; in UTF-8 a byte of 0x80 or above is U+FFFD; a zero byte is U+0000.
void appendByteAsChar(uint8_t byte, tbx::Text &text, int32_t code);
// Appends one code point; a lone low surrogate and values above U+10FFFF become U+FFFD.
void appendCodePoint(uint32_t codePoint, tbx::Text &text);
// Below 0x80 the same code point; 0x80 to 0xFF the plug-in's Mac OS Roman character.
void appendHighByteChar(uint8_t byte, tbx::Text &text);
// Appends each byte as the code point of the same value.
void appendBytesAsCodePoints(const uint8_t *bytes, uint32_t length, tbx::Text &text);
// Replaces the text by the bytes decoded in that code (4200: one character per byte).
void bytesToText(const void *bytes, uint32_t length, tbx::Text &text, int32_t code,
                 bool viaTemporary);
// Appends the bytes decoded in that code. For UTF-8 the bytes are checked first: -4280 when they
// are not UTF-8; -302 when the host's conversion gives no text; 0 otherwise. On an error the text
// is unchanged.
int32_t appendBytesWithEncoding(const void *bytes, int64_t length, tbx::Text &text, int32_t code);
// True when the bytes pass the plug-in's UTF-8 check (overlong forms are not rejected).
bool passesUtf8Check(const uint8_t *bytes, uint64_t length);

// Copies at most `maximum` bytes as UTF-16 units (bytes of 0x80 and above as "*") and a zero unit;
// the buffer holds maximum + 1 units.
void cStringToUniChars(const char *string, uint16_t *buffer, uint32_t maximum);
// Appends after the buffer's content until it has `maximum` units, then a zero unit.
void appendCStringToUniChars(const char *string, uint16_t *buffer, uint32_t maximum);
uint32_t uniCharsLength(const uint16_t *units);

} // namespace varnel
