// A small seeded mutator for the replay driver's bounded fuzzing: byte flips, interesting values,
// insertions, deletions, repeated and spliced pieces, as libFuzzer's own mutations do, but
// repeatable from one seed number and with no coverage feedback.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace tbx_fuzz {

class Mutator {
public:
  explicit Mutator(uint64_t seed) : random_(seed) {}

  // A number from 0 to count - 1 (count above 0).
  std::size_t choose(std::size_t count) {
    return std::uniform_int_distribution<std::size_t>(0, count - 1)(random_);
  }

  // The input with one to eight mutations applied; `others` lends pieces to splice in.
  std::vector<uint8_t> mutate(const std::vector<uint8_t> &input,
                              const std::vector<std::vector<uint8_t>> &others) {
    std::vector<uint8_t> bytes(input);
    const std::size_t rounds = 1 + choose(8);
    for (std::size_t round = 0; round < rounds; ++round)
      mutateOnce(bytes, others);
    return bytes;
  }

private:
  void mutateOnce(std::vector<uint8_t> &bytes, const std::vector<std::vector<uint8_t>> &others) {
    static constexpr uint8_t kInteresting[] = {0x00, 0x01, 0x02, 0x7F, 0x80, 0xFE, 0xFF, 0x10};
    switch (choose(bytes.empty() ? 1 : 8)) {
    case 0: // insert a byte
      bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(choose(bytes.size() + 1)),
                   static_cast<uint8_t>(choose(256)));
      break;
    case 1: // flip a bit
      bytes[choose(bytes.size())] ^= static_cast<uint8_t>(1u << choose(8));
      break;
    case 2: // an interesting byte value
      bytes[choose(bytes.size())] = kInteresting[choose(sizeof kInteresting)];
      break;
    case 3: { // erase a run
      const std::size_t start = choose(bytes.size());
      const std::size_t count = 1 + choose(std::min<std::size_t>(bytes.size() - start, 16));
      bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                  bytes.begin() + static_cast<std::ptrdiff_t>(start + count));
      break;
    }
    case 4: // cut the end off
      bytes.resize(choose(bytes.size()));
      break;
    case 5: { // repeat a piece of itself
      const std::size_t start = choose(bytes.size());
      const std::size_t count = 1 + choose(std::min<std::size_t>(bytes.size() - start, 32));
      const std::vector<uint8_t> piece(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                                       bytes.begin() + static_cast<std::ptrdiff_t>(start + count));
      bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(choose(bytes.size() + 1)),
                   piece.begin(), piece.end());
      break;
    }
    case 6: { // a 16-bit big-endian number, as lengths and offsets are written
      const std::size_t at = choose(bytes.size());
      const uint16_t value = static_cast<uint16_t>(choose(4) == 0 ? 0xFFFF : choose(0x40));
      bytes[at] = static_cast<uint8_t>(value >> 8);
      if (at + 1 < bytes.size())
        bytes[at + 1] = static_cast<uint8_t>(value);
      break;
    }
    default: { // splice in a piece of another input
      if (others.empty())
        break;
      const std::vector<uint8_t> &other = others[choose(others.size())];
      if (other.empty())
        break;
      const std::size_t start = choose(other.size());
      const std::size_t count = 1 + choose(std::min<std::size_t>(other.size() - start, 64));
      bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(choose(bytes.size() + 1)),
                   other.begin() + static_cast<std::ptrdiff_t>(start),
                   other.begin() + static_cast<std::ptrdiff_t>(start + count));
      break;
    }
    }
  }

  std::mt19937_64 random_;
};

} // namespace tbx_fuzz
