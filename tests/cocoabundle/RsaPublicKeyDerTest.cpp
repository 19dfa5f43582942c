// Finding the modulus in an RSA public key's DER bytes, and refusing everything else without
// reading past the data.
#include "cocoabundle/services/RsaPublicKeyDer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// One input and its expected answer. The offset and length count only when the code is 0; refused
// rows hold zeros that are not compared.
struct Case {
  const char *name;
  Bytes bytes;
  int32_t code;
  size_t offset;
  size_t length;
};

// The parentheses matter: braces would select the constructor that takes a list of elements.
Bytes repeated(size_t count, uint8_t value) {
  return Bytes(count, value);
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes &part : parts)
    all.insert(all.end(), part.begin(), part.end());
  return all;
}

// In the first row the integer's contents start at offset 4, after two tag and length pairs. A
// leading zero moves the offset on by one and shortens the length by one. With 0x81 lengths each
// header takes three bytes, so the modulus starts at 3 + 3 + 1 = 7 and has 0x81 - 1 = 128 bytes.
TEST(ParseRsaPublicKeyDer, FindsTheModulusOrRefuses) {
  // Some rows mark how little is checked after the modulus: an integer tag must follow, so a
  // modulus that ends with the data is refused, yet an exponent whose length is cut off is
  // accepted. That row's outer length, 4, does not match the six bytes after it either.
  const Case cases[] = {
      {"short lengths", {0x30, 0x08, 0x02, 0x03, 0xA1, 0xA2, 0xA3, 0x02, 0x01, 0x03}, 0, 4, 3},
      {"a leading zero byte is dropped",
       {0x30, 0x09, 0x02, 0x04, 0x00, 0xB1, 0xB2, 0xB3, 0x02, 0x01, 0x03},
       0,
       5,
       3},
      {"0x81 lengths",
       concat({{0x30, 0x81, 0x89, 0x02, 0x81, 0x81, 0x00},
               repeated(128, 0xC5),
               {0x02, 0x03, 1, 0, 1}}),
       0, 7, 128},
      {"0x82 lengths",
       concat({{0x30, 0x82, 0x01, 0x0A, 0x02, 0x82, 0x01, 0x01, 0x00},
               repeated(256, 0xD7),
               {0x02, 0x03, 1, 0, 1}}),
       0, 9, 256},
      {"0x83 lengths are not recognised",
       concat({{0x30, 0x83, 0x00, 0x01, 0x0A, 0x02, 0x01, 0x05}, {0x02, 0x01, 0x03}}), -50, 0, 0},
      {"an indefinite length is not recognised",
       {0x30, 0x80, 0x02, 0x01, 0x05, 0x02, 0x01, 0x03},
       -50,
       0,
       0},
      {"a long integer length form",
       {0x30, 0x09, 0x02, 0x84, 0, 0, 0, 1, 0x05, 0x02, 0x01, 0x03},
       -50,
       0,
       0},
      {"fewer than 6 bytes", {0x30, 0x03, 0x02, 0x01, 0x05}, -50, 0, 0},
      {"no sequence", {0x31, 0x06, 0x02, 0x01, 0x05, 0x02, 0x01, 0x03}, -50, 0, 0},
      {"no integer", {0x30, 0x06, 0x04, 0x01, 0x05, 0x02, 0x01, 0x03}, -50, 0, 0},
      {"a modulus reaching past the data",
       {0x30, 0x06, 0x02, 0x09, 0x05, 0x02, 0x01, 0x03},
       -50,
       0,
       0},
      {"a modulus ending with the data",
       {0x30, 0x06, 0x02, 0x04, 0x05, 0x06, 0x07, 0x08},
       -50,
       0,
       0},
      {"a missing exponent", {0x30, 0x06, 0x02, 0x01, 0x05, 0x04, 0x01, 0x03}, -50, 0, 0},
      {"the exponent's value is not read",
       {0x30, 0x04, 0x02, 0x01, 0x05, 0x02, 0x82, 0x01},
       0,
       4,
       1},
      {"an 0x82 length cut off", {0x30, 0x81, 0x03, 0x02, 0x82, 0x01}, -50, 0, 0},
      {"an EC point", concat({{0x04}, repeated(64, 0x11)}), -50, 0, 0},
  };
  for (const Case &entry : cases) {
    SCOPED_TRACE(entry.name);
    // 99 is no row's expected offset or length, so an accepted key whose outputs were never
    // written fails below.
    size_t offset = 99;
    size_t length = 99;
    EXPECT_EQ(vn7::parseRsaPublicKeyDer(entry.bytes.data(), entry.bytes.size(), &offset, &length),
              entry.code);
    if (entry.code == 0) {
      EXPECT_EQ(offset, entry.offset);
      EXPECT_EQ(length, entry.length);
    }
  }
  size_t offset = 0;
  size_t length = 0;
  // A length of 10 passes the minimum size, so this reaches the check of the pointer itself.
  EXPECT_EQ(vn7::parseRsaPublicKeyDer(nullptr, 10, &offset, &length), -50);
}

// Random bytes, and every prefix of well-formed keys with random bytes mixed in, are answered
// without reading outside the data (the address sanitizer checks each read): an answer of 0
// always names a modulus inside the data.
TEST(ParseRsaPublicKeyDer, RandomAndTruncatedInputsStayInsideTheData) {
  // The fixed seed gives the same inputs on each run, so a failure can be repeated.
  std::mt19937 random(20261214);
  const Bytes wellFormed = concat({{0x30, 0x82, 0x01, 0x0A, 0x02, 0x82, 0x01, 0x01, 0x00},
                                   repeated(256, 0xD7),
                                   {0x02, 0x03, 1, 0, 1}});
  for (int round = 0; round < 20000; ++round) {
    Bytes input;
    if (round % 2 == 0) {
      // Lengths run from 0 to 39, which includes empty inputs and ones below the six-byte minimum.
      input.resize(random() % 40);
      // About a quarter of the bytes are drawn from 0x30 to 0x32, and half of the inputs also get
      // 0x30 in front. Purely random bytes would seldom get past the sequence tag.
      for (uint8_t &byte : input)
        byte = static_cast<uint8_t>(random() % 4 == 0 ? 0x30 + random() % 3 : random());
      if (!input.empty() && random() % 2 == 0)
        input[0] = 0x30;
    } else {
      // The prefix has 0 to 269 of the key's 270 bytes, so the whole key is never used.
      input.assign(wellFormed.begin(), wellFormed.begin() + random() % wellFormed.size());
      // The emptiness check also guards the remainder below, which is undefined for a size of
      // zero.
      for (int change = 0; change < 3 && !input.empty(); ++change)
        input[random() % input.size()] = static_cast<uint8_t>(random());
    }
    // A heap copy of exactly the input's size, so that a read past it is caught.
    auto *copy = new uint8_t[input.size() + (input.empty() ? 1 : 0)];
    std::copy(input.begin(), input.end(), copy);
    size_t offset = 0;
    size_t length = 0;
    // For an empty input the copy has one unset byte but the size passed is 0, so the parser has
    // to refuse without looking at it.
    if (vn7::parseRsaPublicKeyDer(copy, input.size(), &offset, &length) == 0) {
      EXPECT_LE(offset + length, input.size());
    }
    // EXPECT_LE does not leave the function when it fails, so the copy is released in each round.
    delete[] copy;
  }
}

} // namespace
