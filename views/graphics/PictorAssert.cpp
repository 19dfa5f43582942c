// The failure path of PICTOR_ASSERT.
#include "views/graphics/PictorAssert.h"

#include <cstdio>
#include <cstdlib>

// Reports on standard error, flushes so the message is out before the abort, and never returns.
void PictorAssertionFailure(const char *function, const char *source, const char *condition) {
  std::fprintf(stderr, "libPictor: assertion failed in %s (%s): %s\n", function, source, condition);
  std::fflush(stderr);
  std::abort();
}
