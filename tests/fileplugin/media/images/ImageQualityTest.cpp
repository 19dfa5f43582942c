// The image-quality switches, in their order of precedence, whatever the process's locale.
#include "fileplugin/media/images/ImageQuality.h"

#include "tests/fileplugin/media/MediaTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace varnel;

// A switch string and the quality it must give when the fallback is 0.3.
struct QualityCase {
  const char *switches;
  float quality;
};

// Rows with two switches pin the ranking: Max beats Low in either order, so position in the string
// does not count. A bare -ImageQuality carries no number and yields to -CodecLowQuality, giving
// 0.25.
constexpr QualityCase kCases[] = {
    {"-ImageQuality=0.5 -CodecMaxQuality", 0.5f},
    {"-CodecMaxQuality -CodecLowQuality", 1.0f},
    {"-CodecLowQuality -CodecMaxQuality", 1.0f},
    {"-ImageQuality -CodecLowQuality", 0.25f},
    {"-ImageQuality=0.8", 0.8f},
    {"-imagequality 0.75", 0.75f},
    {"-CodecMaxQuality", 1.0f},
    {"-CodecHighQuality", 0.9f},
    {"-CodecLowQuality", 0.25f},
    {"-CodecMinQuality", 0.05f},
    {"-CodecNormalQuality", 0.65f},
    {"-CodecNormalQuality -CodecMinQuality", 0.05f},
    {"", 0.3f},
    {"-OtherSwitch", 0.3f},
};

void expectQualities() {
  for (const QualityCase &c : kCases)
    EXPECT_FLOAT_EQ(parseImageQualitySwitches(c.switches, 0.3f), c.quality) << c.switches;
}

TEST(ImageQuality, SwitchesInOrderOfPrecedence) {
  expectQualities();
}

// German writes 0,5 with a comma, so a parser that followed the locale would stop at the point of
// "0.5" and read 0.
TEST(ImageQuality, DecimalPointUnderAGermanLocale) {
  tbx_test::ScratchEnvironment scratch;
  const media_test::GermanLocale german(scratch);
  ASSERT_TRUE(german.active()) << "localedef could not make de_DE.UTF-8";
  expectQualities();
}

} // namespace
