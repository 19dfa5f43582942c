// Base64 (RFC 4648, standard alphabet, "=" padding) of whole buffers and 8-bit strings.
#pragma once

#include <cstdint>
#include <string>

// Writes the encoding of count bytes followed by a zero byte into output and returns the number
// of characters written (without the zero). output must hold 4 * ceil(count / 3) + 1 bytes.
uint32_t base64Encode(const unsigned char *bytes, uint32_t count, char *output);

// The encoding of all bytes of text (zero bytes included), without line breaks; empty when no
// buffer for it can be had.
std::string base64EncodeString(const std::string &text);

// Decodes text into output and returns the number of bytes written, never more than capacity.
// Decoding never fails: characters outside the alphabet count as the value 64, "=" is only
// recognised as the third or fourth character of the last group of four.
uint32_t base64Decode(const std::string &text, unsigned char *output, uint32_t capacity);

// Decodes text after trimming white space from both ends; the result may hold zero bytes. Empty
// when no buffer for it can be had.
std::string base64DecodeString(const std::string &text);
