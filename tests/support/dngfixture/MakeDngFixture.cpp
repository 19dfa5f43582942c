// make-dng-fixture OUT.dng [PREVIEW.jpg [ORIENTATION]]: writes a DNG test fixture, for the
// end-to-end tests that need a camera raw file.
#include "tests/support/DngFixtures.h"
#include "tests/support/ScratchEnvironment.h"

#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char **argv) {
  if (argc < 2 || argc > 4) {
    std::fprintf(stderr, "usage: make-dng-fixture OUT.dng [PREVIEW.jpg [ORIENTATION]]\n");
    return 2;
  }
  try {
    tbx_test::DngDescription description;
    if (argc >= 3)
      description.preview = tbx_test::readFile(argv[2]);
    if (argc == 4)
      description.orientation = std::stoi(argv[3]);
    tbx_test::writeDng(argv[1], description);
  } catch (const std::exception &failure) {
    std::fprintf(stderr, "make-dng-fixture: %s\n", failure.what());
    return 1;
  }
  return 0;
}
