// The limited child's memory limit counts what the work takes from where the child starts, even
// when the process that asks holds many file pages the child does not map until it reads them.
#include <CoreGraphics/CGLimitedChild.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

constexpr size_t kMiB = size_t{1} << 20;

// Takes `bytes` of fresh memory, writes every page, and holds it for a while before it succeeds:
// long enough for a watcher that looks every few milliseconds to see it, on any machine.
int holdMemory(size_t bytes) {
  void *block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED)
    return 3;
  std::memset(block, 1, bytes);
  std::this_thread::sleep_for(std::chrono::seconds(5));
  return 0;
}

// A file of `bytes` mapped and read through, so that its pages count among this process's
// pages in use; unmapped when it goes.
class ReadFilePages {
public:
  explicit ReadFilePages(size_t bytes) : bytes_(bytes) {
    char path[] = "/tmp/limited-child-XXXXXX";
    const int descriptor = mkstemp(path);
    if (descriptor < 0)
      return;
    unlink(path);
    if (ftruncate(descriptor, static_cast<off_t>(bytes)) == 0) {
      void *mapped = mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE, descriptor, 0);
      if (mapped != MAP_FAILED)
        pages_ = static_cast<const volatile char *>(mapped);
    }
    close(descriptor);
    for (size_t offset = 0; pages_ && offset < bytes; offset += 4096)
      (void)pages_[offset];
  }
  ~ReadFilePages() {
    if (pages_)
      munmap(const_cast<char *>(pages_), bytes_);
  }
  bool mapped() const { return pages_ != nullptr; }

private:
  size_t bytes_;
  const volatile char *pages_ = nullptr;
};

TEST(LimitedChild, MemoryLimitCountsFromTheChildsOwnStart) {
  // 96 MiB of file pages in use here, which a forked child has not mapped: measured here, they
  // would be room for the child's work.
  ReadFilePages filePages(96 * kMiB);
  ASSERT_TRUE(filePages.mapped());
  const tbx_cg::ChildLimits limits{std::chrono::seconds(60), 0, 8 * kMiB};
  EXPECT_FALSE(tbx_cg::runInLimitedChild(limits, [] { return holdMemory(48 * kMiB); }));
  // Work within its limit ends as it answers.
  const tbx_cg::ChildLimits roomy{std::chrono::seconds(60), 0, 64 * kMiB};
  EXPECT_TRUE(tbx_cg::runInLimitedChild(roomy, [] { return 0; }));
  EXPECT_FALSE(tbx_cg::runInLimitedChild(roomy, [] { return 1; }));
}

} // namespace
