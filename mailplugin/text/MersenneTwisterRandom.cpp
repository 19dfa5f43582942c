// The plug-in's MT19937 random generator: seeding from the random device, the clock or an array.
#include "mailplugin/text/MersenneTwisterRandom.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {
// Each way of seeding fills the 624 state words and ends in regenerate, which twists them in
// place, points next_ at the first word and sets left_ to 624. randInt then hands the words out in
// order, tempering each, and regenerates when none is left. No words left while next_ is still at
// the start marks a generator that was never seeded. The slots are 64 bits wide, so seeding masks
// its sums back to 32 bits.
constexpr int shiftDistance = 397;
constexpr uint64_t matrixConstant = 0x9908b0dfu;

// Added into every clock seed; updated without a lock, as a generator belongs to one thread.
uint32_t clockSeedCounter = 0;

// Folds the bytes of a value, least significant first, into one number.
uint64_t foldBytes(uint64_t value) {
  // Horner's scheme in base 257: byte 0 ends up with weight 257^7 and byte 7 with weight 1, so the
  // fast-changing low byte of a time affects the whole number.
  uint64_t folded = 0;
  for (int byte = 0; byte < 8; ++byte)
    folded = folded * 257 + ((value >> (8 * byte)) & 0xff);
  return folded;
}

// Joins the top bit of one word to the low 31 bits of the next; the lowest bit, lost in the shift,
// decides whether the matrix constant is mixed in.
uint64_t twist(uint64_t upperFrom, uint64_t lowerFrom, uint64_t ahead) {
  const uint64_t mixed = (upperFrom & 0x80000000u) | (lowerFrom & 0x7fffffffu);
  return ahead ^ (mixed >> 1) ^ ((lowerFrom & 1u) ? matrixConstant : 0u);
}
} // namespace

MTRand::MTRand() : state_{}, next_(state_), left_(0) {}

void MTRand::seed() {
  if (FILE *device = std::fopen("/dev/urandom", "rb")) {
    uint64_t words[stateSize];
    int read = 0;
    // A short read ends the loop, and a partly filled array is dropped in favour of the clock.
    while (read < stateSize && std::fread(&words[read], sizeof(uint64_t), 1, device) == 1)
      ++read;
    std::fclose(device);
    if (read == stateSize) {
      seed(words, stateSize);
      return;
    }
  }
  seedFromClock();
}

void MTRand::seedFromClock() {
  const uint64_t calendarTime = static_cast<uint64_t>(std::time(nullptr));
  const uint64_t processorTime = static_cast<uint64_t>(std::clock());
  const uint64_t mixed = (foldBytes(calendarTime) + clockSeedCounter) ^ foldBytes(processorTime);
  ++clockSeedCounter;
  initializeFromSeed(static_cast<uint32_t>(mixed));
  regenerate();
}

void MTRand::seed(const uint64_t *words, size_t length) {
  // An empty key is the key of one zero word, as the reference procedure cannot index it.
  static const uint64_t zeroKey = 0;
  if (length == 0) {
    words = &zeroKey;
    length = 1;
  }
  initializeFromSeed(19650218u);
  size_t i = 1, j = 0;
  // The longer of state and key sets the number of rounds, so a short key is repeated and a long
  // one is used in full.
  for (size_t remaining = std::max<size_t>(stateSize, length); remaining > 0; --remaining) {
    state_[i] = ((state_[i] ^ ((state_[i - 1] ^ (state_[i - 1] >> 30)) * 1664525u)) +
                 (words[j] & 0xffffffffu) + j) &
                0xffffffffu;
    ++i;
    ++j;
    if (i >= static_cast<size_t>(stateSize)) {
      // The next round reads state_[i - 1] with i back at 1, so slot 0 must carry the last word.
      state_[0] = state_[stateSize - 1];
      i = 1;
    }
    if (j >= length)
      j = 0;
  }
  for (size_t remaining = stateSize - 1; remaining > 0; --remaining) {
    state_[i] =
        ((state_[i] ^ ((state_[i - 1] ^ (state_[i - 1] >> 30)) * 1566083941u)) - i) & 0xffffffffu;
    ++i;
    if (i >= static_cast<size_t>(stateSize)) {
      state_[0] = state_[stateSize - 1];
      i = 1;
    }
  }
  // A set top bit guarantees a state that is not all zero, which would produce zeros for ever.
  state_[0] = 0x80000000u;
  regenerate();
}

void MTRand::initializeFromSeed(uint32_t seed) {
  state_[0] = seed;
  for (int index = 1; index < stateSize; ++index) {
    const uint64_t previous = state_[index - 1];
    state_[index] =
        (1812433253u * (previous ^ (previous >> 30)) + static_cast<uint64_t>(index)) & 0xffffffffu;
  }
}

void MTRand::regenerate() {
  int index = 0;
  for (; index < stateSize - shiftDistance; ++index)
    state_[index] = twist(state_[index], state_[index + 1], state_[index + shiftDistance]);
  for (; index < stateSize - 1; ++index)
    state_[index] =
        twist(state_[index], state_[index + 1], state_[index + shiftDistance - stateSize]);
  // The last word wraps round to state_[0], which already holds its new value.
  state_[stateSize - 1] = twist(state_[stateSize - 1], state_[0], state_[shiftDistance - 1]);
  next_ = state_;
  left_ = stateSize;
}

uint32_t MTRand::randInt() {
  if (left_ <= 0) {
    if (next_ == state_)
      seed();
    else
      regenerate();
  }
  uint64_t word = *next_++;
  --left_;
  word ^= word >> 11;
  word ^= (word << 7) & 0x9d2c5680u;
  word ^= (word << 15) & 0xefc60000u;
  word ^= word >> 18;
  return static_cast<uint32_t>(word & 0xffffffffu);
}
