// Taking back a failed append: cut back to where the append began while the file ends where the
// append's writes ended, and left as it is once another program wrote to it.
#include "tests/support/ScratchEnvironment.h"

#include <CoreFoundation/CFFileAppend.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The file holding "former", open for writing at its end, where "ours" is then written; `between`
// runs after our write, as another program would.
struct AppendCase {
  const char *name;
  void (*between)(const fs::path &file);
  CFFileAppendTakeBack answer;
  const char *contentsAfter;
};

void nothing(const fs::path &) {}
void appendOther(const fs::path &file) {
  const int other = open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_EQ(write(other, "OTHER", 5), 5);
  close(other);
}
void cutShort(const fs::path &file) {
  ASSERT_EQ(truncate(file.c_str(), 3), 0);
}
// A full network share keeps only the first bytes of a write it reports lost at the close.
void keptInPart(const fs::path &file) {
  ASSERT_EQ(truncate(file.c_str(), 8), 0);
}

TEST(CFFileAppend, TakesBackOnlyItsOwnBytes) {
  const AppendCase cases[] = {
      {"nobody else wrote", nothing, kCFFileAppendTakenBack, "former"},
      {"another program appended after", appendOther, kCFFileAppendChangedMeanwhile,
       "formeroursOTHER"},
      {"another program cut the file", cutShort, kCFFileAppendChangedMeanwhile, "for"},
      {"the disk kept part of the append", keptInPart, kCFFileAppendTakenBack, "former"},
  };
  tbx_test::ScratchEnvironment scratch;
  for (const AppendCase &test : cases) {
    SCOPED_TRACE(test.name);
    const fs::path file = scratch.root() / "log.txt";
    tbx_test::writeFile(file, "former");
    const int descriptor = open(file.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(descriptor, 0);
    const off_t start = lseek(descriptor, 0, SEEK_END);
    ASSERT_EQ(write(descriptor, "ours", 4), 4);
    test.between(file);
    EXPECT_EQ(CFFileTakeBackAppend(descriptor, start), test.answer);
    close(descriptor);
    EXPECT_EQ(tbx_test::readFile(file), test.contentsAfter);
  }
}

// An append that wrote nothing before it failed leaves the file, and what others appended, alone.
TEST(CFFileAppend, AnAppendThatWroteNothingCutsNothing) {
  tbx_test::ScratchEnvironment scratch;
  const fs::path file = scratch.root() / "log.txt";
  tbx_test::writeFile(file, "former");
  const int descriptor = open(file.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(descriptor, 0);
  const off_t start = lseek(descriptor, 0, SEEK_END);
  appendOther(file);
  EXPECT_EQ(CFFileTakeBackAppend(descriptor, start), kCFFileAppendTakenBack);
  close(descriptor);
  EXPECT_EQ(tbx_test::readFile(file), "formerOTHER");
}

} // namespace
