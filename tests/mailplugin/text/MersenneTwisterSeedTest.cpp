// Tests of the random generator's seeding against Python's random module (MT19937).
#include "mailplugin/text/MersenneTwisterRandom.h"

#include "tests/support/PeerProcess.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace {

// The state Python's random module holds after seeding with the given 32-bit key words (an
// integer key is cut into them, least significant first) and drawing once, which makes it
// regenerate its state exactly once.
std::vector<uint64_t> pythonStateAfterFirstRegeneration(const std::vector<uint64_t> &key) {
  std::ostringstream script;
  script << "import random\nkey = 0\n";
  for (size_t index = 0; index < key.size(); ++index)
    script << "key |= " << key[index] << " << " << 32 * index << "\n";
  script << "generator = random.Random(key)\n"
            "generator.getrandbits(32)\n"
            "print(' '.join(str(word) for word in generator.getstate()[1][:624]))\n";
  const auto python = tbx_test::runPython(script.str());
  EXPECT_EQ(python.exitCode, 0) << python.errors;
  std::vector<uint64_t> state;
  std::istringstream words(python.output);
  for (uint64_t word; words >> word;)
    state.push_back(word);
  return state;
}

TEST(MTRandSeed, ReproducesPythonsStateForTheSameKey) {
  const std::vector<std::vector<uint64_t>> keys = {{0x123, 0x234, 0x345, 0x456},
                                                   {0},
                                                   {1},
                                                   {0xffffffffu, 0x80000000u},
                                                   std::vector<uint64_t>(700, 42)};
  for (const auto &key : keys) {
    MTRand generator;
    generator.seed(key.data(), key.size());
    const auto expected = pythonStateAfterFirstRegeneration(key);
    ASSERT_EQ(expected.size(), 624u);
    EXPECT_EQ(std::vector<uint64_t>(generator.state(), generator.state() + 624), expected)
        << "key of " << key.size() << " words";
    EXPECT_EQ(generator.nextWordIndex(), 0);
    EXPECT_EQ(generator.wordsLeft(), 624);
  }
}

TEST(MTRandSeed, TakesAnEmptyKeyAsOneZeroWord) {
  const uint64_t zero = 0;
  MTRand empty, oneZero;
  empty.seed(nullptr, 0);
  oneZero.seed(&zero, 1);
  EXPECT_TRUE(std::equal(empty.state(), empty.state() + 624, oneZero.state()));
}

TEST(MTRandSeed, UsesOnlyTheLow32BitsOfEachWord) {
  const uint64_t wide[] = {0xabcdef0000000123ull, 0x1234};
  const uint64_t narrow[] = {0x123, 0x1234};
  MTRand first, second;
  first.seed(wide, 2);
  second.seed(narrow, 2);
  EXPECT_TRUE(std::equal(first.state(), first.state() + 624, second.state()));
}

TEST(MTRandSeed, SystemAndClockSeedsFillAValidState) {
  MTRand fromDevice, fromDeviceAgain;
  fromDevice.seed();
  fromDeviceAgain.seed();
  EXPECT_FALSE(std::equal(fromDevice.state(), fromDevice.state() + 624, fromDeviceAgain.state()));
  // Two clock seeds within the same second differ through the shared counter.
  MTRand fromClock, fromClockAgain;
  fromClock.seedFromClock();
  fromClockAgain.seedFromClock();
  EXPECT_FALSE(std::equal(fromClock.state(), fromClock.state() + 624, fromClockAgain.state()));
  for (const MTRand *generator : {&fromDevice, &fromClock}) {
    EXPECT_EQ(generator->wordsLeft(), 624);
    for (int index = 0; index < 624; ++index)
      ASSERT_LT(generator->state()[index], 1ull << 32);
  }
}

} // namespace
