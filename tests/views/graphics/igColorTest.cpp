// Tests of igColor's hue-saturation-value arithmetic, against Python's colorsys, and of igGradient.
#include "views/graphics/igColor.h"
#include "views/graphics/igGradient.h"

#include "tests/support/PeerProcess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <sstream>

namespace {

// Components are floats compared with decimal literals, so a small tolerance stands in for
// equality.
void ExpectColor(const igColor &color, float red, float green, float blue, float alpha) {
  EXPECT_NEAR(color.red, red, 1e-6);
  EXPECT_NEAR(color.green, green, 1e-6);
  EXPECT_NEAR(color.blue, blue, 1e-6);
  EXPECT_NEAR(color.alpha, alpha, 1e-6);
}

struct HSV {
  float hue, saturation, value;
};

// HSVComponents writes its three results through reference arguments; returning them together lets
// a test name them. Hue is in degrees.
HSV HSVOf(const igColor &color) {
  HSV hsv;
  color.HSVComponents(hsv.hue, hsv.saturation, hsv.value);
  return hsv;
}

} // namespace

// The largest component drops by 0.33 and the others keep their ratio to it. For (0.5, 0.25, 0)
// the factor is 0.17 / 0.5 = 0.34, which gives 0.17 and 0.085; alpha is untouched.
TEST(igColor, DarkScalesTheLargestComponentDownByAThird) {
  // Opaque white maps to a constant of 0.671, slightly off the 0.67 that the arithmetic gives for
  // transparent white below.
  EXPECT_EQ(igColor::kWhite.Dark(), igColor::kDarkenedWhite);
  ExpectColor(igColor::kDarkenedWhite, 0.671f, 0.671f, 0.671f, 1);
  ExpectColor(igColor(0.5f, 0.25f, 0, 0.5f).Dark(), 0.17f, 0.085f, 0, 0.5f);
  // Black's factor is not a number and becomes 0; a dim colour's factor is negative.
  EXPECT_EQ(igColor::kBlack.Dark(), igColor::kBlack);
  // Here 0.2 - 0.33 is negative, so the factor is held at 0 and the colour turns black instead of
  // taking negative components.
  ExpectColor(igColor(0.2f, 0.1f, 0, 1).Dark(), 0, 0, 0, 1);
  // Transparent white is not white.
  ExpectColor(igColor::kTransparentWhite.Dark(), 0.67f, 0.67f, 0.67f, 0);
}

TEST(igColor, HueSaturationValueOfTheCornerCases) {
  // Black does not behave like the other greys: it reports a hue of 300, whereas a grey with some
  // value reports NaN.
  HSV black = HSVOf(igColor::kBlack);
  EXPECT_FLOAT_EQ(black.hue, 300);
  EXPECT_EQ(black.saturation, 0);
  EXPECT_EQ(black.value, 0);

  HSV red = HSVOf(igColor(1, 0, 0, 1));
  EXPECT_EQ(red.hue, 0);
  EXPECT_EQ(red.saturation, 1);
  EXPECT_EQ(red.value, 1);

  HSV blue = HSVOf(igColor(0, 0, 1, 1));
  EXPECT_FLOAT_EQ(blue.hue, 240);
  EXPECT_EQ(blue.saturation, 1);
  EXPECT_EQ(blue.value, 1);

  HSV grey = HSVOf(igColor::kGray50);
  // NaN compares unequal to itself, so the undefined hue needs isnan and not an equality check.
  EXPECT_TRUE(std::isnan(grey.hue));
  EXPECT_EQ(grey.saturation, 0);
  EXPECT_EQ(grey.value, 0.5f);
}

// The circle is cut into sectors of 60 degrees. Hue 330 is halfway through sector 5, so blue is
// halfway down at 0.5; at hue 180 with saturation 0.5 the lowest component is 1 x (1 - 0.5) = 0.5.
TEST(igColor, ColourFromHueSaturationValue) {
  struct Case {
    float hue, saturation, value;
    igColor expected;
  } cases[] = {
      {0, 1, 1, {1, 0, 0, 1}},
      {60, 1, 1, {1, 1, 0, 1}},
      {120, 1, 1, {0, 1, 0, 1}},
      {180, 0.5f, 1, {0.5f, 1, 1, 1}},
      {240, 1, 0.5f, {0, 0, 0.5f, 1}},
      {300, 1, 1, {1, 0, 1, 1}},
      {330, 1, 1, {1, 0, 0.5f, 1}},
      // Sector 6 lies outside 0 to 5, as do negative and undefined hues: the grey of the value.
      {360, 1, 1, {1, 1, 1, 1}},
      {-90, 1, 0.25f, {0.25f, 0.25f, 0.25f, 1}},
      {std::numeric_limits<float>::quiet_NaN(), 1, 0.5f, {0.5f, 0.5f, 0.5f, 1}},
      {std::numeric_limits<float>::infinity(), 1, 0.5f, {0.5f, 0.5f, 0.5f, 1}},
      {90, 0, 0.75f, {0.75f, 0.75f, 0.75f, 1}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << "hue " << c.hue << " saturation " << c.saturation);
    igColor color = igColor::igColorFromHSVComponents(c.hue, c.saturation, c.value);
    ExpectColor(color, c.expected.red, c.expected.green, c.expected.blue, 1);
  }
}

TEST(igColor, LightenAndDarkenMoveValueAndSaturationAndMakeOpaque) {
  // Black has saturation 0, so raising its value by 0.2 gives a grey, whatever hue is reported for
  // it.
  ExpectColor(igColor::kBlack.Lighten(0.2f), 0.2f, 0.2f, 0.2f, 1);
  // The value falls from 1 to 0.8 while the saturation is already at its limit of 1, so green and
  // blue stay 0.
  ExpectColor(igColor(1, 0, 0, 1).Darken(0.2f), 0.8f, 0, 0, 1);
  // A grey has no hue and stays grey; alpha always comes back 1.
  ExpectColor(igColor(0.6f, 0.6f, 0.6f, 0.5f).Darken(0.2f), 0.4f, 0.4f, 0.4f, 1);
  ExpectColor(igColor(0.6f, 0.6f, 0.6f, 1).Lighten(0.2f), 0.8f, 0.8f, 0.8f, 1);
  // Value and saturation are clamped to 0..1: pure red lightened keeps value 1 and loses
  // saturation; darkened far, it reaches black.
  ExpectColor(igColor(1, 0, 0, 1).Lighten(0.5f), 1, 0.5f, 0.5f, 1);
  // A value of 1 - 2 is clamped to 0, and the incoming alpha of 0.25 is replaced by 1.
  ExpectColor(igColor(1, 0, 0, 0.25f).Darken(2), 0, 0, 0, 1);
}

// Hue, saturation and value of random colours agree with Python's colorsys (whose hue is a
// fraction of a turn), and converting back gives the colour, opaque.
TEST(igColor, AgreesWithColorsysOnRandomColours) {
  // The fixed seed makes a failure repeatable.
  std::mt19937 random(98);
  std::uniform_real_distribution<float> component(0.0f, 1.0f);
  std::vector<igColor> colors;
  std::ostringstream input;
  // Nine significant digits are enough to bring any float back exactly, so the peer works on the
  // same colours.
  input.precision(9);
  while (colors.size() < 1000) {
    igColor color(component(random), component(random), component(random), component(random));
    // Greys are skipped because the two sides disagree by design: the hue is NaN here and 0 in
    // colorsys. The loop counts accepted colours, so 1000 are still compared.
    if (color.red == color.green && color.green == color.blue)
      continue;
    // The list and the text grow together, so line n of the peer's output belongs to colour n.
    colors.push_back(color);
    input << color.red << " " << color.green << " " << color.blue << "\n";
  }
  tbx_test::PeerResult peer =
      tbx_test::runPython("import colorsys, sys\n"
                          "for line in sys.stdin:\n"
                          "    print(*colorsys.rgb_to_hsv(*map(float, line.split())))\n",
                          input.str());
  ASSERT_EQ(peer.exitCode, 0) << peer.errors;

  std::istringstream output(peer.output);
  for (const igColor &color : colors) {
    double peerHue, peerSaturation, peerValue;
    // Running out of output or meeting an unreadable number ends the test here, before stale
    // values are compared.
    ASSERT_TRUE(output >> peerHue >> peerSaturation >> peerValue);
    HSV hsv = HSVOf(color);
    SCOPED_TRACE(::testing::Message() << color.red << " " << color.green << " " << color.blue);
    // Hues are compared around the circle, so that 359.99999 meets 0, and to the resolution of a
    // float near 360 degrees (a step there is 3e-5 degrees; the peer computes in doubles).
    double turns = hsv.hue / 360.0 - peerHue;
    // Subtracting the nearest whole turn leaves at most half a turn: 0.9999999 against 0 becomes
    // -0.0000001, not almost 1. The tolerance is about 4.3e-5 degrees.
    EXPECT_NEAR((turns - std::round(turns)) * 360, 0, 360 * std::numeric_limits<float>::epsilon())
        << hsv.hue;
    EXPECT_NEAR(hsv.saturation, peerSaturation, 1e-5);
    EXPECT_NEAR(hsv.value, peerValue, 1e-5);

    igColor back = igColor::igColorFromHSVComponents(hsv.hue, hsv.saturation, hsv.value);
    EXPECT_NEAR(back.red, color.red, 1e-5);
    EXPECT_NEAR(back.green, color.green, 1e-5);
    EXPECT_NEAR(back.blue, color.blue, 1e-5);
    // Hue, saturation and value carry no alpha, so the random alpha of the original is lost and 1
    // comes back.
    EXPECT_EQ(back.alpha, 1.0f);
  }
}

TEST(igGradient, EqualityComparesEveryStop) {
  igGradient a, b;
  EXPECT_EQ(a, b);
  // A stop on one side alone makes the gradients differ, so the number of stops counts as well as
  // their contents.
  a.AddColorStop(igColor::kWhite, 0);
  EXPECT_NE(a, b);
  b.AddColorStop(igColor::kWhite, 0);
  EXPECT_EQ(a, b);
  // The colours agree and the positions 1 and 0.5 differ.
  a.AddColorStop(igColor::kBlack, 1);
  b.AddColorStop(igColor::kBlack, 0.5f);
  EXPECT_NE(a, b);
  igGradient c;
  c.AddColorStop(igColor::kWhite, 0);
  // Now the positions agree with those of the first gradient, and the last colour differs in alpha
  // alone.
  c.AddColorStop(igColor(0, 0, 0, 0.5f), 1);
  EXPECT_NE(a, c);
}

TEST(igGradient, OpaqueOnlyWhenEveryAlphaIsExactlyOne) {
  // A gradient without stops counts as opaque, as it has no alpha other than 1.
  EXPECT_TRUE(igGradient().IsOpaque());
  igGradient gradient;
  gradient.AddColorStop(igColor::kWhite, 0);
  gradient.AddColorStop(igColor::kBlack, 1);
  EXPECT_TRUE(gradient.IsOpaque());
  // NaN is included because a test for alpha below 1 would be false for it and pass the gradient
  // as opaque; comparing for equality with 1 rejects it.
  for (float alpha : {0.999f, std::numeric_limits<float>::quiet_NaN()}) {
    // Each alpha is added to a fresh copy of the opaque gradient, so one case cannot affect the
    // next.
    igGradient translucent = gradient;
    translucent.AddColorStop(igColor(1, 0, 0, alpha), 0.5f);
    EXPECT_FALSE(translucent.IsOpaque()) << alpha;
  }
}

TEST(igGradient, CopiesAppendToTheirOutput) {
  igGradient source;
  source.AddColorStop(igColor(1, 0.5f, 0, 0.25f), 0);
  source.AddColorStop(igColor(0, 0, 1, 0.75f), 0.6f);

  igGradient opaque;
  // The output starts with a stop of its own to show that copying neither clears nor sorts: the
  // positions end up as 0.1, 0, 0.6.
  opaque.AddColorStop(igColor::kWhite, 0.1f);
  source.CopyAsOpaqueGradient(opaque);
  ASSERT_EQ(opaque.GetColors().size(), 3u);
  EXPECT_EQ(opaque.GetColors()[0], igColor::kWhite);
  EXPECT_EQ(opaque.GetColors()[1], igColor(1, 0.5f, 0, 1));
  EXPECT_EQ(opaque.GetColors()[2], igColor(0, 0, 1, 1));
  EXPECT_EQ(opaque.GetPositions(), (std::vector<float>{0.1f, 0, 0.6f}));

  igGradient mask;
  source.CopyAsRubylithMaskGradient(mask);
  ASSERT_EQ(mask.GetColors().size(), 2u);
  // The mask moves each alpha into the red component of an opaque colour: an alpha of 0.25 becomes
  // (0.25, 0, 0, 1), and the source's own red, green and blue are dropped.
  EXPECT_EQ(mask.GetColors()[0], igColor(0.25f, 0, 0, 1));
  EXPECT_EQ(mask.GetColors()[1], igColor(0.75f, 0, 0, 1));
  EXPECT_EQ(mask.GetPositions(), source.GetPositions());

  // Copying from an empty gradient appends nothing, so an output that already has stops must keep
  // them unchanged.
  igGradient untouched = mask;
  igGradient().CopyAsOpaqueGradient(untouched);
  igGradient().CopyAsRubylithMaskGradient(untouched);
  EXPECT_EQ(untouched, mask);
}
