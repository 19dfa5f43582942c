// A test seam loaded with LD_PRELOAD into tabrix: before an image source's first read of its file
// at or past the offset TBX_TEST_CUT_IMAGE_AFTER (0 when unset: before its first read), the file
// is truncated to TBX_TEST_CUT_IMAGE_TO bytes, once, as another program rewriting it would, so the
// reader meets the cut at that point and never by timing. Never linked into shipped code.
#include <ImageIO/ImageIOTesting.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

uint64_t gCutAfter = 0;
off_t gCutTo = 0;
bool gCutMade = false;

void cutFileWhileItIsRead(int descriptor, uint64_t offset) {
  if (offset < gCutAfter || gCutMade)
    return;
  gCutMade = true;
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", descriptor);
  if (truncate(path, gCutTo) != 0)
    std::perror("image read cut seam: truncate");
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
