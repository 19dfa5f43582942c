// libFuzzer's start-up hook for the targets whose parser reads a file or the user's folders: the
// private scratch folder is made, and the environment pointed into it, before the first input.
#include "fuzz/support/FuzzScratch.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  tbx_fuzz::scratchFolder();
  return 0;
}
