// The byte streams over the three back ends of a record (a file, a resource fork, container
// data): the end-of-data rule of each operation, copies, and resource fork copies.
#include "fileplugin/core/ByteStreams.h"

#include "fileplugin/core/ErrorCodes.h"
#include "tests/fileplugin/media/MediaTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace varnel;
namespace fs = std::filesystem;

// The tests set and read this attribute directly, so fork contents are checked against bytes that
// did not pass through the stream functions.
const char kResourceFork[] = "user.com.apple.ResourceFork";

enum class Backend { File, ResourceFork, Container };

// The result becomes the suffix of each parameterized test's name, where GoogleTest accepts only
// letters, digits and underscores. A new back end therefore needs its own case here, as the final
// question mark would not be a valid name.
std::string nameOf(Backend backend) {
  switch (backend) {
  case Backend::File:
    return "File";
  case Backend::ResourceFork:
    return "ResourceFork";
  case Backend::Container:
    return "Container";
  }
  return "?";
}

// Each test body runs once per back end. The pointers that source() and destination() return are
// borrowed from holders_, so they stay usable until the fixture is destroyed.
class ByteStreams : public ::testing::TestWithParam<Backend> {
protected:
  void SetUp() override {
    // A skip raised in SetUp also keeps the test body from running, so source() can expect
    // setxattr to succeed.
    if (GetParam() == Backend::ResourceFork && !media_test::keepsUserAttributes(scratch_.root()))
      GTEST_SKIP() << "the scratch file system keeps no extended attributes, so no forks";
  }

  // An open stream over the given bytes, in the back end under test.
  FileSpecRecord *source(const std::string &bytes) {
    // The counter gives every source its own file, so a test can open a second stream without
    // overwriting the one still in use.
    const fs::path path = scratch_.root() / ("source" + std::to_string(++made_));
    switch (GetParam()) {
    case Backend::File:
      tbx_test::writeFile(path, bytes);
      holders_.push_back(std::make_unique<media_test::RecordHolder>(path));
      EXPECT_EQ(openSpecForRead(holders_.back()->get(), kReadPermission), 0);
      break;
    case Backend::ResourceFork:
      // The data fork gets different text from the bytes under test, so a stream that opened the
      // wrong fork would fail the comparisons.
      tbx_test::writeFile(path, "data fork");
      EXPECT_EQ(setxattr(path.c_str(), kResourceFork, bytes.data(), bytes.size(), 0), 0);
      holders_.push_back(std::make_unique<media_test::RecordHolder>(path));
      EXPECT_EQ(openSpecResourceFork(holders_.back()->get(), kReadPermission), 0);
      break;
    case Backend::Container:
      // This record is built from the bytes themselves, and nothing is written at path.
      holders_.push_back(std::make_unique<media_test::RecordHolder>("JPEG", bytes));
      EXPECT_EQ(openSpecForRead(holders_.back()->get(), kReadPermission), 0);
      break;
    }
    return holders_.back()->get();
  }

  // An empty file open for writing, and its path.
  FileSpecRecord *destination() {
    // The destination is a plain file whatever the back end under test, and its path is the same
    // on each call. Read one result back with written() before asking for the next destination,
    // which empties the file again.
    destinationPath_ = scratch_.root() / "destination";
    tbx_test::writeFile(destinationPath_, "");
    holders_.push_back(std::make_unique<media_test::RecordHolder>(destinationPath_));
    EXPECT_EQ(openSpecForRead(holders_.back()->get(), kReadWritePermission), 0);
    return holders_.back()->get();
  }

  // Forks live in one extended attribute, which ext4 keeps only up to about 4 KiB.
  std::size_t largeSize(std::size_t wanted) const {
    return GetParam() == Backend::ResourceFork ? 3000 : wanted;
  }

  // Closes the newest record and then reads the file, so destination() must have been the last
  // holder made. A source() call in between would get the wrong record closed.
  std::string written() {
    closeSpecFile(holders_.back()->get());
    return tbx_test::readFile(destinationPath_);
  }

  tbx_test::ScratchEnvironment scratch_;
  // Declared after scratch_, so the records are destroyed before the scratch directory they point
  // into. Holding them by pointer keeps each holder at its address when the vector grows.
  std::vector<std::unique_ptr<media_test::RecordHolder>> holders_;
  fs::path destinationPath_;
  int made_ = 0;
};

TEST_P(ByteStreams, WordWithOneByteLeftIsZeroAndConsumesTheByte) {
  // The first word takes 0x12 and 0x34, high byte first, which leaves only 0x56 for the second
  // read.
  FileSpecRecord *stream = source("\x12\x34\x56");
  uint16_t word = 0;
  ASSERT_EQ(readStreamWordBE(stream, &word), 0);
  EXPECT_EQ(word, 0x1234);
  // The 7 is a marker: finding zero afterwards proves that the failing read stored it. The half
  // word 0x56 is not handed out.
  word = 7;
  EXPECT_EQ(readStreamWordBE(stream, &word), kEndOfFileError);
  EXPECT_EQ(word, 0);
  // Had the failed word read left 0x56 in place, this read would succeed.
  uint8_t byte = 9;
  EXPECT_EQ(readStreamByte(stream, &byte), kEndOfFileError);
  EXPECT_EQ(readStreamByteStrict(stream, &byte), kEndOfFileError);
}

TEST_P(ByteStreams, BytesAndBlocksPassTheReadCodeOn) {
  FileSpecRecord *stream = source("abcdef");
  uint8_t byte = 0;
  ASSERT_EQ(readStreamByte(stream, &byte), 0);
  EXPECT_EQ(byte, 'a');
  ASSERT_EQ(readStreamByteStrict(stream, &byte), 0);
  EXPECT_EQ(byte, 'b');
  char block[8] = {};
  uint32_t got = 0;
  // Eight bytes are asked for with four left. The call reports the end of data yet still delivers
  // those four, so callers must look at the count as well as the code.
  EXPECT_EQ(readStreamBlock(stream, block, 8, &got), kEndOfFileError);
  EXPECT_EQ(got, 4u);
  EXPECT_EQ(std::string(block, got), "cdef");
}

TEST_P(ByteStreams, SkippingNothingAndPastTheEnd) {
  FileSpecRecord *stream = source("abc");
  EXPECT_EQ(skipStreamBytes(stream, 0), 0);
  uint8_t byte = 0;
  ASSERT_EQ(readStreamByte(stream, &byte), 0);
  EXPECT_EQ(byte, 'a');
  EXPECT_EQ(skipStreamBytes(stream, 1), 0);
  ASSERT_EQ(readStreamByte(stream, &byte), 0);
  EXPECT_EQ(byte, 'c');
  FileSpecRecord *other = source("xyz");
  // A skip of 10 over three bytes fails but still moves to the end, as the next read shows.
  EXPECT_EQ(skipStreamBytes(other, 10), kEndOfFileError);
  EXPECT_EQ(readStreamByte(other, &byte), kEndOfFileError);
}

TEST_P(ByteStreams, CountedCopiesStopAtTheSourceEnd) {
  // Three full blocks and 17 bytes exercise the copy loop and its partial last block; the fork
  // back end uses 3000 bytes instead. Since 7 and 256 share no factor, any 256 neighbouring bytes
  // all differ, so a copy shifted by a few bytes is noticed.
  std::string large(largeSize(3 * kStreamCopyBlockSize + 17), '\0');
  for (std::size_t index = 0; index < large.size(); ++index)
    large[index] = static_cast<char>(index * 7);
  const struct {
    uint32_t count;
    std::size_t expected;
  } cases[] = {{0, 0},
               {5, 5},
               {kStreamCopyBlockSize, kStreamCopyBlockSize},
               {kStreamCopyBlockSize + 1, kStreamCopyBlockSize + 1},
               {static_cast<uint32_t>(large.size()) + 1000, large.size()}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.count);
    FileSpecRecord *from = source(large);
    FileSpecRecord *to = destination();
    // Running out of source is no error here, unlike for the reads and skips: the last case asks
    // for 1000 bytes too many and still expects 0.
    EXPECT_EQ(copyStreamBytes(from, to, c.count), 0);
    const std::string copied = written();
    // The fork source has a fixed length, so a count based on the block size may exceed it. The
    // minimum caps the expected size, and substr clamps its length in the same way.
    EXPECT_EQ(copied.size(), std::min(c.expected, large.size()));
    EXPECT_TRUE(copied == large.substr(0, c.expected));
  }
}

TEST_P(ByteStreams, CopyingToTheEnd) {
  const std::string large(largeSize(2 * kStreamCopyBlockSize + 3), 'q');
  // The four skipped bytes show that the copy starts at the stream's current position and not at
  // its beginning.
  FileSpecRecord *from = source("head" + large);
  ASSERT_EQ(skipStreamBytes(from, 4), 0);
  FileSpecRecord *to = destination();
  EXPECT_EQ(copyStreamToEnd(from, to), 0);
  const std::string copied = written();
  EXPECT_EQ(copied.size(), large.size());
  EXPECT_TRUE(copied == large);
  // At the end already: nothing is written.
  FileSpecRecord *again = destination();
  EXPECT_EQ(copyStreamToEnd(from, again), 0);
  EXPECT_EQ(written(), "");
}

TEST_P(ByteStreams, WritingGoesToTheFileOrIsRefusedForContainerData) {
  // Container data is opened with content because the point is the refusal; the other two back
  // ends both write to the plain destination file.
  FileSpecRecord *stream = GetParam() == Backend::Container ? source("abc") : destination();
  const int32_t expected = GetParam() == Backend::Container ? kContainerWriteError : 0;
  // Only the low byte of 0x1FF is written, giving FF. The word follows as AB CD and then the three
  // letters, six bytes in all.
  EXPECT_EQ(writeStreamByte(stream, 0x1FF), expected);
  EXPECT_EQ(writeStreamWordBE(stream, 0xABCD), expected);
  EXPECT_EQ(writeStreamBytes(stream, "xyz", 3), expected);
  if (GetParam() != Backend::Container) {
    // The x after \xCD is no hex digit and so ends the escape; a letter from a to f there would be
    // absorbed into it.
    EXPECT_EQ(written(), std::string("\xFF\xAB\xCDxyz", 6));
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, ByteStreams,
                         ::testing::Values(Backend::File, Backend::ResourceFork,
                                           Backend::Container),
                         [](const auto &info) { return nameOf(info.param); });

class ResourceForkCopy : public ::testing::Test {
protected:
  tbx_test::ScratchEnvironment scratch_;
  // Both paths are initialised from scratch_, so it must stay declared above them.
  fs::path from_ = scratch_.root() / "from.bin";
  fs::path to_ = scratch_.root() / "to.bin";
};

TEST_F(ResourceForkCopy, EmptySourceForkLeavesTheDestinationAlone) {
  tbx_test::writeFile(from_, "data");
  tbx_test::writeFile(to_, "other data");
  // Without attribute support the test still checks the return code and the data fork, and leaves
  // out only the check on the kept fork.
  const bool attributes = media_test::keepsUserAttributes(scratch_.root());
  if (attributes) {
    ASSERT_EQ(setxattr(to_.c_str(), kResourceFork, "kept", 4, 0), 0);
  }
  media_test::RecordHolder from(from_), to(to_);
  EXPECT_EQ(copyResourceForkTo(from.get(), to.get()), 0);
  if (attributes) {
    EXPECT_EQ(media_test::attribute(to_, kResourceFork), "kept");
  }
  EXPECT_EQ(tbx_test::readFile(to_), "other data");
}

TEST_F(ResourceForkCopy, ReplacesAnExistingForkAsGetfattrShows) {
  if (!media_test::keepsUserAttributes(scratch_.root()))
    GTEST_SKIP() << "the scratch file system keeps no extended attributes; the empty-fork case "
                    "covers it";
  tbx_test::writeFile(from_, "data");
  tbx_test::writeFile(to_, "other data");
  const std::string fork(3000, 'r');
  ASSERT_EQ(setxattr(from_.c_str(), kResourceFork, fork.data(), fork.size(), 0), 0);
  ASSERT_EQ(setxattr(to_.c_str(), kResourceFork, "a much longer old fork that must go", 35, 0), 0);
  media_test::RecordHolder from(from_), to(to_);
  EXPECT_EQ(copyResourceForkTo(from.get(), to.get()), 0);
  // An outside tool reads the fork back, and --only-values prints the bare bytes, so the output
  // can be compared with the whole fork directly.
  EXPECT_TRUE(media_test::runTool(
                  {"getfattr", "--only-values", "-n", kResourceFork, to_.string()}) == fork);
  // Into an item without a fork the fork is created.
  const fs::path fresh = scratch_.root() / "fresh.bin";
  tbx_test::writeFile(fresh, "");
  media_test::RecordHolder freshRecord(fresh);
  // The same source record is copied a second time, so the first copy must leave it usable.
  EXPECT_EQ(copyResourceForkTo(from.get(), freshRecord.get()), 0);
  EXPECT_TRUE(media_test::attribute(fresh, kResourceFork) == fork);
  EXPECT_EQ(tbx_test::readFile(from_), "data");
}

} // namespace
