// A deterministic sample of mixed UTF-8 text for the string benchmarks.
#pragma once

#include <cstddef>
#include <random>
#include <string>

// Words of ASCII, Latin accents, Greek, CJK and emoji: one, two, three and four-byte forms, in
// about the proportions of a European mail with some Asian text.
inline std::string mixedUTF8Text(size_t bytes) {
  static const char *const words[] = {
      "Hello",
      "message",
      "attachment",
      "the",
      "caf\xC3\xA9",
      "na\xC3\xAFve",
      "\xC3\xBC"
      "ber",
      "\xCE\xB1\xCE\xB2\xCE\xB3",
      "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E",
      "\xE4\xBD\xA0\xE5\xA5\xBD",
      "\xF0\x9F\x98\x80",
      "\xF0\x9F\x93\xA7",
      "Subject:",
      "2024-03-05",
      "and",
  };
  const size_t wordCount = sizeof words / sizeof words[0];
  std::mt19937 generator(2024);
  std::uniform_int_distribution<size_t> pick(0, wordCount - 1);
  std::string text;
  text.reserve(bytes + 16);
  while (text.size() < bytes) {
    text += words[pick(generator)];
    text += (generator() % 12 == 0) ? '\n' : ' ';
  }
  // Never end inside a character: cut back to the last space or line feed.
  text.resize(text.find_last_of(" \n", bytes) + 1);
  return text;
}
