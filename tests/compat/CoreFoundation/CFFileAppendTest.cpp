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
// A full network share keeps only the first of the writes it reports lost at the close.
void keptInPart(const fs::path &file) {
  ASSERT_EQ(truncate(file.c_str(), 10), 0);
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
      {"the disk kept part of the append", nothing, keptInPart, "formerours",
       kCFFileAppendTakenBack, "former"},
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

// The file holding FORMER is appended APPENDED (three blocks and a part) in one write through an
// O_APPEND descriptor that may read and write; `after` runs after it, as another program or the
// disk would act. The take-back answers by what the file then holds from the append's first byte.
const std::string kFormer = "a line that was there before\n";
std::string appendedBytes() {
  std::string appended;
  for (int line = 0; appended.size() < 3 * std::size_t{kCFFileAppendBlockBytes} + 700; ++line)
    appended += "ours " + std::to_string(line) + " abcdefghijklmnopqrstuvwxyz\n";
  return appended;
}
std::string otherLines(std::size_t atLeast) {
  std::string lines;
  for (int line = 0; lines.size() < atLeast; ++line)
    lines += "O" + std::to_string(line) + "\n";
  return lines;
}

struct ReadBackCase {
  const char *name;
  // What the file holds after the append, given what it held with the append.
  std::string (*after)(const std::string &written);
  CFFileAppendTakeBack answer;
  bool cutBack;
};

std::string asWritten(const std::string &written) {
  return written;
}
// A full disk kept the append up to a block's end of the file.
std::string keptToABlock(const std::string &written) {
  return written.substr(0, 2 * kCFFileAppendBlockBytes);
}
// The file ends inside a block, where the append's bytes cannot be told from another's.
std::string keptInsideABlock(const std::string &written) {
  return written.substr(0, 2 * kCFFileAppendBlockBytes + 100);
}
// Copy-and-cut log rotation: the file was cut to nothing and another program wrote its lines
// again, ending between the append's first byte and its last.
std::string rotated(const std::string &written) {
  return otherLines((kFormer.size() + written.size()) / 2);
}
// Rotation that ended exactly where the append's first byte landed, then another program's line.
std::string rotatedThenALine(const std::string &) {
  return std::string(kFormer.size(), 'R') + "O1\n";
}
// Another program wrote over the middle of the append, the size unchanged.
std::string overwrittenInPlace(const std::string &written) {
  std::string changed = written;
  changed.replace(kFormer.size() + kCFFileAppendBlockBytes + 5, 3, "O1\n");
  return changed;
}
std::string cutBeforeTheAppend(const std::string &) {
  return kFormer.substr(0, 10);
}

TEST(CFFileAppend, TakesBackOnlyWhatReadsBackAsItsOwnBytes) {
  const ReadBackCase cases[] = {
      {"nobody else wrote", asWritten, kCFFileAppendTakenBack, true},
      {"the disk kept the append up to a block's end", keptToABlock, kCFFileAppendTakenBack, true},
      {"the file ends inside a block", keptInsideABlock, kCFFileAppendChangedMeanwhile, false},
      {"another program cut the file and wrote again", rotated, kCFFileAppendChangedMeanwhile,
       false},
      {"another program wrote again just past the append's start", rotatedThenALine,
       kCFFileAppendChangedMeanwhile, false},
      {"another program wrote over the append's bytes", overwrittenInPlace,
       kCFFileAppendChangedMeanwhile, false},
      {"another program cut the file short of the append", cutBeforeTheAppend,
       kCFFileAppendChangedMeanwhile, false},
  };
  const std::string appended = appendedBytes();
  tbx_test::ScratchEnvironment scratch;
  for (const ReadBackCase &test : cases) {
    SCOPED_TRACE(test.name);
    const fs::path file = scratch.root() / "log.txt";
    tbx_test::writeFile(file, kFormer);
    const int descriptor = open(file.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
    ASSERT_GE(descriptor, 0);
    CFFileAppendRun run;
    ASSERT_EQ(CFFileAppendWrite(descriptor, appended.data(), appended.size(), &run),
              appended.size());
    const std::string left = test.after(kFormer + appended);
    tbx_test::writeFile(file, left);
    EXPECT_EQ(CFFileTakeBackAppend(descriptor, run), test.answer);
    close(descriptor);
    EXPECT_EQ(tbx_test::readFile(file), test.cutBack ? kFormer : left);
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
