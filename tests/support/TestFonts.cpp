// Points fontconfig at the test fonts' configuration.
#include "tests/support/TestFonts.h"

#include <cstdlib>

namespace tbx_test {

void useTestFonts() {
  setenv("FONTCONFIG_FILE", TBX_TEST_FONTS_CONF, 1);
}

} // namespace tbx_test
