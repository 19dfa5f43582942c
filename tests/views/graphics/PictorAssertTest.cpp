// Tests of the library's assertion.
#include "views/graphics/PictorAssert.h"

#include <gtest/gtest.h>

namespace {

// The death test below matches this function's name and its condition text literally, so renaming
// it or rewording the condition breaks the expected message.
void CheckPositiveInterval(float interval) {
  PICTOR_ASSERT(interval > 0.0f, "Pictor");
}

} // namespace

TEST(PictorAssertDeathTest, FailureNamesFunctionSourceAndCondition) {
  CheckPositiveInterval(1.0f);
  EXPECT_DEATH(
      CheckPositiveInterval(0.0f),
      "libPictor: assertion failed in CheckPositiveInterval \\(Pictor\\): interval > 0.0f");
}
