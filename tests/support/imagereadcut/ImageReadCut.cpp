// Preloaded into tabrix by the end-to-end tests: when an image source has opened a file and read
// TBX_TEST_CUT_IMAGE_AFTER bytes of it (0 when unset), the file is truncated to
// TBX_TEST_CUT_IMAGE_TO bytes, so the reader meets the cut at that point and never by timing.
#include <ImageIO/ImageIOTesting.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

uint64_t gCutAfter = 0;
off_t gCutTo = 0;

void cutFileWhileItIsRead(int descriptor, uint64_t bytesRead) {
  if (bytesRead != gCutAfter)
    return;
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", descriptor);
  if (truncate(path, gCutTo) != 0)
    std::perror("tbx-image-read-cut: truncate");
}

__attribute__((constructor)) void installCut() {
  const char *to = std::getenv("TBX_TEST_CUT_IMAGE_TO");
  if (to == nullptr)
    return;
  gCutTo = static_cast<off_t>(std::strtoll(to, nullptr, 10));
  if (const char *after = std::getenv("TBX_TEST_CUT_IMAGE_AFTER"))
    gCutAfter = std::strtoull(after, nullptr, 10);
  ImageIOObserveFileReadsForTesting(cutFileWhileItIsRead);
}

} // namespace
