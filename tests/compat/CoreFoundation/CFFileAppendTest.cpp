// Appending beside another appender and taking back a failed append: every write lands at the
// file's end as it is then, and the file is cut back to where the append began only while
// everything from there to its end is the append's own.
#include "tests/support/ScratchEnvironment.h"

#include <CoreFoundation/CFFileAppend.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

void nothing(const fs::path &) {}
void appendOther(const fs::path &file) {
  const int other = open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(other, 0);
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

// The file holding "former" is appended "ours" and then "more" through an O_APPEND descriptor;
// `between` runs between the two writes and `after` after them, as another program would.
struct AppendCase {
  const char *name;
  void (*between)(const fs::path &file);
  void (*after)(const fs::path &file);
  const char *contentsWritten;
  CFFileAppendTakeBack answer;
  const char *contentsAfter;
};

TEST(CFFileAppend, WritesAtTheEndAndTakesBackOnlyItsOwnBytes) {
  const AppendCase cases[] = {
      {"nobody else wrote", nothing, nothing, "formeroursmore", kCFFileAppendTakenBack, "former"},
      {"another program appended after", nothing, appendOther, "formeroursmoreOTHER",
       kCFFileAppendChangedMeanwhile, "formeroursmoreOTHER"},
      {"another program appended between the writes", appendOther, nothing, "formeroursOTHERmore",
       kCFFileAppendChangedMeanwhile, "formeroursOTHERmore"},
      {"another program cut the file", nothing, cutShort, "for", kCFFileAppendChangedMeanwhile,
       "for"},
      {"the disk kept part of the append", nothing, keptInPart, "formerou", kCFFileAppendTakenBack,
       "former"},
  };
  tbx_test::ScratchEnvironment scratch;
  for (const AppendCase &test : cases) {
    SCOPED_TRACE(test.name);
    const fs::path file = scratch.root() / "log.txt";
    tbx_test::writeFile(file, "former");
    const int descriptor = open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(descriptor, 0);
    CFFileAppendRun run;
    ASSERT_EQ(CFFileAppendWrite(descriptor, "ours", 4, &run), 4u);
    test.between(file);
    ASSERT_EQ(CFFileAppendWrite(descriptor, "more", 4, &run), 4u);
    test.after(file);
    EXPECT_EQ(tbx_test::readFile(file), test.contentsWritten);
    EXPECT_EQ(CFFileTakeBackAppend(descriptor, run), test.answer);
    close(descriptor);
    EXPECT_EQ(tbx_test::readFile(file), test.contentsAfter);
  }
}

// An append that wrote nothing before it failed leaves the file, and what others appended, alone.
TEST(CFFileAppend, AnAppendThatWroteNothingCutsNothing) {
  tbx_test::ScratchEnvironment scratch;
  const fs::path file = scratch.root() / "log.txt";
  tbx_test::writeFile(file, "former");
  const int descriptor = open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(descriptor, 0);
  appendOther(file);
  EXPECT_EQ(CFFileTakeBackAppend(descriptor, CFFileAppendRun()), kCFFileAppendTakenBack);
  close(descriptor);
  EXPECT_EQ(tbx_test::readFile(file), "formerOTHER");
}

} // namespace
