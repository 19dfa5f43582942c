// The plug-in's MT19937 (Mersenne Twister) random generator and its seeding.
#pragma once

#include <cstddef>
#include <cstdint>

class MTRand {
public:
  static constexpr int stateSize = 624;

  MTRand();

  // Seeds from the operating system's random device, else from the clock.
  void seed();
  // Seeds from the low 32 bits of each of length words by MT19937's init_by_array; an empty
  // array counts as one zero word.
  void seed(const uint64_t *words, size_t length);
  // Seeds from the calendar and processor times mixed with a counter shared by all generators,
  // so that two generators seeded within the same second still differ.
  void seedFromClock();

  // The next tempered 32-bit output; a generator never seeded seeds itself first.
  uint32_t randInt();

  // The state words (each below 2^32) and the position of the next word to be drawn.
  const uint64_t *state() const { return state_; }
  int nextWordIndex() const { return static_cast<int>(next_ - state_); }
  int32_t wordsLeft() const { return left_; }

private:
  void initializeFromSeed(uint32_t seed);
  void regenerate();

  uint64_t state_[stateSize];
  uint64_t *next_;
  int32_t left_;
};
