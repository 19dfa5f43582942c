// Byte streams: the base class, memory streams and buffered and unbuffered file streams.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "mailplugin/files/HLXFileStream.h"
#include "mailplugin/files/HLXMemoryStream.h"
#include "tests/support/ScratchEnvironment.h"

namespace {

std::string text8(const ucstring &text) {
  return ucstringToUTF8String(text);
}

HLXFileRef fileRef(const std::filesystem::path &path) {
  return HLXFileRef(ucstringFromUTF8String(path.string()));
}

// 1000 bytes that differ from their neighbours, so a byte read from the wrong offset shows.
std::string patternBytes(size_t count) {
  std::string bytes(count, '\0');
  // Multiplying by 7 changes each byte from the last but repeats after 256 steps; the index / 251
  // term breaks that. Index 256 gives 1792 + 1, whose low byte is 1, while index 0 gives 0.
  for (size_t index = 0; index < count; ++index)
    bytes[index] = static_cast<char>((index * 7 + index / 251) & 0xFF);
  return bytes;
}

// GoogleTest builds a new fixture for each test, so each one gets its own scratch object for its
// files.
class FileStreamTest : public ::testing::Test {
protected:
  FileStreamTest() : scratch("UTC") {}
  // Writes a file below the scratch root and hands back its path, ready to pass to fileRef.
  std::filesystem::path file(const std::string &name, const std::string &contents) {
    std::filesystem::path path = scratch.root() / name;
    tbx_test::writeFile(path, contents);
    return path;
  }
  tbx_test::ScratchEnvironment scratch;
};

} // namespace

// The base class can be created, but its data operations return 0 and name themselves in the
// error. Each message is compared whole, so a call must replace the error of the one before rather
// than add to it.
TEST(HLXStreamBaseTest, DataOperationsReportTheirMissingOverride) {
  HLXStream stream;
  char bytes[4];
  EXPECT_EQ(stream.readBytes(bytes, 4), 0);
  EXPECT_EQ(text8(stream.errorString()), "readBytes() Base Function is not overridden");
  EXPECT_EQ(stream.peekBytes(bytes, 4), 0);
  EXPECT_EQ(text8(stream.errorString()), "peekBytes() Base Function is not overridden");
  EXPECT_EQ(stream.writeBytes(bytes, 4), 0);
  EXPECT_EQ(text8(stream.errorString()), "writeBytes() Base Function is not overridden");
  EXPECT_EQ(stream.readFromStream(&stream, 4), 0);
  EXPECT_EQ(text8(stream.errorString()), "readFromStream() Base Function is not overridden");
  EXPECT_EQ(stream.writeToStream(&stream, 4), 0);
  EXPECT_EQ(text8(stream.errorString()), "writeToStream() Base Function is not overridden");
}

// The base class keeps size and position itself, so this needs no data. Results are held between 0
// and the size of 20, and the call returns true even when it had to stop at a limit.
TEST(HLXStreamBaseTest, RepositionCountsInEachDirection) {
  struct Case {
    int64_t start;
    // From the end the sign makes no difference: -5 and 5 both give 15. From the start a negative
    // offset gives 0.
    int64_t offset;
    HLXStreamDirection direction;
    int64_t expected;
  } cases[] = {
      {3, 7, streamFromStart, 7},      {3, 50, streamFromStart, 20},
      {3, -4, streamFromStart, 0},     {3, 0, streamFromEnd, 20},
      {3, -5, streamFromEnd, 15},      {3, 5, streamFromEnd, 15},
      {3, 20, streamFromEnd, 0},       {3, 99, streamFromEnd, 0},
      {10, -4, streamFromCurrent, 6},  {10, -40, streamFromCurrent, 0},
      {10, 40, streamFromCurrent, 20},
  };
  for (const Case &test : cases) {
    HLXStream stream;
    stream.resize(20, streamFromStart);
    stream.setPosition(test.start);
    EXPECT_TRUE(stream.reposition(test.offset, test.direction));
    EXPECT_EQ(stream.position(), test.expected) << test.offset << " in " << test.direction;
  }
}

TEST(HLXMemoryStreamTest, GrowsInKilobyteStepsAndReadsBack) {
  HLXMemoryStream stream(0);
  std::string bytes = patternBytes(3000);
  EXPECT_EQ(stream.writeBytes(bytes.data(), 3000), 3000);
  // 3000 bytes round up to three steps of 1024; size still reports just the bytes written.
  EXPECT_EQ(stream.bufferSize(), 3072);
  EXPECT_EQ(stream.size(), 3000);
  EXPECT_EQ(stream.position(), 3000);

  stream.reposition(-10, streamFromEnd);
  char peeked[20] = {};
  // Asking for more than is left returns what there is. The peek must leave the position at 2990,
  // or the read after it would find nothing.
  EXPECT_EQ(stream.peekBytes(peeked, 20), 10);
  EXPECT_EQ(stream.position(), 2990);
  char read[20] = {};
  EXPECT_EQ(stream.readBytes(read, 20), 10);
  EXPECT_EQ(std::string(read, 10), bytes.substr(2990));
  EXPECT_EQ(std::string(peeked, 10), bytes.substr(2990));
  EXPECT_EQ(stream.position(), 3000);

  // A null buffer is an error, while a length of zero is just a warning; both return 0.
  EXPECT_EQ(stream.readBytes(nullptr, 3), 0);
  EXPECT_EQ(text8(stream.errorString()), "Output Buffer is NULL.");
  EXPECT_EQ(stream.readBytes(read, 0), 0);
  EXPECT_EQ(text8(stream.warningString()), "Nothing to Read");
  EXPECT_EQ(stream.writeBytes(nullptr, 3), 0);
  EXPECT_EQ(text8(stream.errorString()), "Input Buffer is NULL.");
  EXPECT_EQ(stream.writeBytes(read, 0), 0);
  EXPECT_EQ(text8(stream.warningString()), "Nothing to Write");
  EXPECT_FALSE(stream.resizeBuffer(-1));
  EXPECT_EQ(text8(stream.errorString()), "Can't have a negative buffer size.");

  // A requested capacity of 100 is rounded up to one full step. The stream still holds no bytes,
  // so a read gets the same 0 with a warning.
  HLXMemoryStream empty(100);
  EXPECT_EQ(empty.bufferSize(), 1024);
  EXPECT_EQ(empty.readBytes(read, 4), 0);
  EXPECT_EQ(text8(empty.warningString()), "No Buffer to Read");
}

TEST(HLXMemoryStreamTest, CapacityStaysAKilobyteMultipleUnderManySmallWrites) {
  HLXMemoryStream stream(0);
  char chunk[64] = {};
  // Checked after every write, since a growth rule that adds a share of the old capacity could
  // leave the multiple at some step and return to it later. ASSERT stops at the first such step.
  for (int index = 0; index < 5000; ++index) {
    ASSERT_EQ(stream.writeBytes(chunk, 64), 64);
    ASSERT_EQ(stream.bufferSize() % 1024, 0);
    ASSERT_GE(stream.bufferSize(), stream.size());
  }
  EXPECT_EQ(stream.size(), 5000 * 64);
}

TEST(HLXMemoryStreamTest, ResizeKeepsBelowThirtyTwoBitsAndZeroesNewBytes) {
  HLXMemoryStream stream(0);
  stream.writeBytes("abcdef", 6);
  // Asking for the present size succeeds and leaves a warning, not an error.
  EXPECT_TRUE(stream.resize(6, streamFromStart));
  EXPECT_EQ(text8(stream.warningString()), "New Size equals Old Size");

  // From the end, the number is how much to cut: 6 - 2 leaves 4. The position stood at 6 and is
  // pulled back to the new end.
  EXPECT_TRUE(stream.resize(2, streamFromEnd));
  EXPECT_EQ(stream.size(), 4);
  EXPECT_EQ(stream.position(), 4);
  // Growing again covers the places where e and f were, so the zeros expected below show that old
  // bytes do not come back.
  EXPECT_TRUE(stream.resize(8, streamFromStart));
  char bytes[8];
  stream.reposition(0, streamFromStart);
  EXPECT_EQ(stream.readBytes(bytes, 8), 8);
  EXPECT_EQ(std::string(bytes, 8), std::string("abcd\0\0\0\0", 8));
  // The position is 8 after the read, and 8 - 20 falls below zero, so the size stops at 0.
  EXPECT_TRUE(stream.resize(-20, streamFromCurrent));
  EXPECT_EQ(stream.size(), 0);

  HLXMemoryStream large(0);
  // The limit is 2147483647, the largest signed 32-bit value. The larger request is cut to it and
  // still succeeds, with a warning. This makes the test ask for a buffer of about 2 GB.
  EXPECT_TRUE(large.resize(3000000000LL, streamFromStart));
  EXPECT_EQ(large.size(), 2147483647);
  EXPECT_EQ(text8(large.warningString()),
            "Memory Streams cannot be larger than 32-bit; truncating size.");
  EXPECT_TRUE(large.errorString().empty());
  // The size is odd, and the next multiple of 1024 above it is 2147483648, one more than a signed
  // 32-bit number can hold.
  EXPECT_EQ(large.bufferSize() % 1024, 0);
  char tail[4];
  large.reposition(-4, streamFromEnd);
  EXPECT_EQ(large.writeBytes("wxyz", 4), 4);
  // The stream is full to its limit now, so one more byte is refused with 0 and an error, and the
  // four before it must stay intact.
  EXPECT_EQ(large.writeBytes("!", 1), 0);
  EXPECT_FALSE(large.errorString().empty());
  large.reposition(-4, streamFromEnd);
  EXPECT_EQ(large.readBytes(tail, 4), 4);
  EXPECT_EQ(std::string(tail, 4), "wxyz");
}

TEST(HLXMemoryStreamTest, CopiesToAndFromOtherStreams) {
  HLXMemoryStream source(0);
  source.writeBytes("hello world", 11);
  source.reposition(6, streamFromStart);
  HLXMemoryStream target(0);
  // Copying starts at the source's position and stops at its end: from 6, "hello world" has five
  // bytes left, though 100 were asked for.
  EXPECT_EQ(target.readFromStream(&source, 100), 5);
  EXPECT_EQ(target.size(), 5);
  // The copy left the target's position behind its new bytes, and writeToStream reads from the
  // position, so it has to go back first.
  target.reposition(0, streamFromStart);
  HLXMemoryStream copy(0);
  EXPECT_EQ(target.writeToStream(&copy, 3), 3);
  EXPECT_EQ(copy.size(), 3);
  EXPECT_EQ(target.readFromStream(nullptr, 3), 0);
  EXPECT_EQ(text8(target.errorString()), "Input Stream is NULL.");
  EXPECT_EQ(target.writeToStream(nullptr, 3), 0);
  EXPECT_EQ(text8(target.errorString()), "Output Stream is NULL.");

  // A target that refuses the bytes is an error, and the position stays on what it refused.
  HLXStream refusing;
  target.reposition(0, streamFromStart);
  EXPECT_EQ(target.writeToStream(&refusing, 3), 0);
  // The message is the refusing stream's own, passed on to the stream that was asked to copy.
  EXPECT_EQ(text8(target.errorString()), "writeBytes() Base Function is not overridden");
  EXPECT_EQ(target.position(), 0);
}

TEST_F(FileStreamTest, AttachInEachMode) {
  HLXFileStream stream(HLXFileStream::defaultBufferSize);
  // Reading does not create the file, and a failed attach leaves the stream free for the next
  // attach below.
  EXPECT_FALSE(stream.attachToFile(fileRef(scratch.root() / "missing.txt"), fileStreamRead));
  EXPECT_EQ(text8(stream.errorString()), "File does not exist.");
  EXPECT_FALSE(stream.attached());

  std::filesystem::path created = scratch.root() / "created.txt";
  // Writing creates a missing file at the attach itself, before any byte is written.
  EXPECT_TRUE(stream.attachToFile(fileRef(created), fileStreamWrite));
  EXPECT_TRUE(std::filesystem::exists(created));
  EXPECT_EQ(std::filesystem::file_size(created), 0u);
  EXPECT_TRUE(stream.detachFromFile());

  char byte;
  EXPECT_EQ(stream.readBytes(&byte, 1), 0);
  EXPECT_EQ(text8(stream.errorString()), "Not attached to any file.");
  EXPECT_FALSE(stream.reposition(0, streamFromStart));
  EXPECT_EQ(text8(stream.errorString()), "Not attached to any file.");

  // The same object is attached again after its detach. In read mode both writing and resizing are
  // refused.
  EXPECT_TRUE(stream.attachToFile(fileRef(file("read.txt", "abc")), fileStreamRead));
  EXPECT_EQ(stream.size(), 3);
  EXPECT_EQ(stream.writeBytes("x", 1), 0);
  EXPECT_EQ(text8(stream.errorString()), "File is not in Write or Read/Write Mode.");
  EXPECT_FALSE(stream.resize(0, streamFromStart));
  EXPECT_EQ(text8(stream.errorString()), "Can only set the File size in Write or Read/Write Mode.");
}

TEST_F(FileStreamTest, ReadsAndPeeksMatchTheFileForEveryBufferSize) {
  std::string contents = patternBytes(1000);
  std::filesystem::path path = file("pattern.bin", contents);
  // 0 reads without a buffer, 7 and 16 make the pieces cross many windows, and 16384 takes in the
  // whole 1000-byte file.
  for (int32_t bufferSize : {0, 7, 16, 64, 16384}) {
    SCOPED_TRACE(bufferSize);
    HLXFileStream stream(bufferSize);
    ASSERT_TRUE(stream.attachToFile(fileRef(path), fileStreamRead));
    // Read in growing pieces, peeking before each, across window boundaries.
    std::string gathered;
    int32_t piece = 1;
    while (stream.position() < stream.size()) {
      char peeked[200];
      char read[200];
      int64_t before = stream.position();
      int32_t peekedCount = stream.peekBytes(peeked, piece);
      EXPECT_EQ(stream.position(), before);
      int32_t readCount = stream.readBytes(read, piece);
      ASSERT_TRUE(stream.errorString().empty()) << text8(stream.errorString());
      ASSERT_EQ(peekedCount, readCount);
      ASSERT_EQ(std::string(peeked, peekedCount), std::string(read, readCount));
      gathered.append(read, readCount);
      // Sizes go 1, 14, 27 and so on, wrapping from 157 to 20. They cannot pass 149 + 13 = 162, so
      // they fit the 200-byte arrays.
      piece = piece % 150 + 13;
    }
    EXPECT_EQ(gathered, contents);

    // Jumps in every direction, then a read at each target.
    struct Jump {
      int64_t offset;
      HLXStreamDirection direction;
      int64_t expected;
    } jumps[] = {{0, streamFromEnd, 1000},    {-5, streamFromEnd, 995},
                 {5, streamFromEnd, 995},     {-2000, streamFromCurrent, 0},
                 {500, streamFromStart, 500}, {-3, streamFromCurrent, 497},
                 {40, streamFromCurrent, 537}};
    // The order matters, since jumps from the current position build on the one before: 995 - 2000
    // stops at 0, and 500 - 3 + 40 gives 537. The peek in between does not move the position.
    for (const Jump &jump : jumps) {
      ASSERT_TRUE(stream.reposition(jump.offset, jump.direction));
      ASSERT_EQ(stream.position(), jump.expected);
      char byte = 0;
      // Position 1000 is the end, where there is no byte to compare.
      if (jump.expected < 1000) {
        ASSERT_EQ(stream.peekBytes(&byte, 1), 1);
        EXPECT_EQ(byte, contents[jump.expected]);
      }
    }
    stream.reposition(-4, streamFromEnd);
    char tail[10];
    EXPECT_EQ(stream.readBytes(tail, 10), 4);
    EXPECT_EQ(std::string(tail, 4), contents.substr(996));
    EXPECT_EQ(stream.readBytes(tail, 10), 0);
    // Buffered and unbuffered reads word the end of the file differently. Both treat it as a
    // warning with a count of 0, and the error stays empty.
    EXPECT_EQ(text8(stream.warningString()),
              bufferSize ? "No bytes left to read." : "Already at end of file.");
    EXPECT_TRUE(stream.errorString().empty());
  }
}

TEST_F(FileStreamTest, WrittenBytesReachTheFile) {
  std::string contents = patternBytes(50000);
  for (int32_t bufferSize : {0, 16, 16384}) {
    SCOPED_TRACE(bufferSize);
    std::filesystem::path path = scratch.root() / ("written" + std::to_string(bufferSize));
    {
      // The stream lives just for this block, so its destructor has to bring the buffered bytes to
      // the file before it is read back below.
      HLXFileStream stream(bufferSize);
      ASSERT_TRUE(stream.attachToFile(fileRef(path), fileStreamWrite));
      size_t offset = 0;
      int32_t piece = 3;
      while (offset < contents.size()) {
        int32_t count = std::min<int32_t>(piece, contents.size() - offset);
        ASSERT_EQ(stream.writeBytes(contents.data() + offset, count), count);
        offset += count;
        // Pieces run 3, 9, 27 up to 19683, then 19027, and a last one of 1450. They are therefore
        // both far smaller and larger than the 16384-byte buffer.
        piece = piece * 3 % 20011;
      }
      EXPECT_EQ(stream.size(), 50000);
      // Destroyed without a detach.
    }
    EXPECT_EQ(tbx_test::readFile(path), contents);
  }
}

TEST_F(FileStreamTest, ResizeWritesPendingBytesFirst) {
  std::filesystem::path path = file("resized.txt", "0123456789");
  HLXFileStream stream(HLXFileStream::defaultBufferSize);
  ASSERT_TRUE(stream.attachToFile(fileRef(path), fileStreamWrite));
  // Clears the ten digits, so whatever the file holds at the end comes from the writes below.
  EXPECT_TRUE(stream.resize(0, streamFromStart));
  EXPECT_EQ(stream.writeBytes("abcdef", 6), 6);
  // The resize has to act on a file that already holds "abcdef". Cutting before those bytes arrive
  // would find an empty file. The position moves back from 6 to 4, so XY follows directly on abcd.
  EXPECT_TRUE(stream.resize(4, streamFromStart));
  EXPECT_EQ(stream.position(), 4);
  EXPECT_EQ(stream.writeBytes("XY", 2), 2);
  EXPECT_TRUE(stream.detachFromFile());
  EXPECT_EQ(tbx_test::readFile(path), "abcdXY");
}

TEST_F(FileStreamTest, ReadWriteModeReadsWhatItWrote) {
  std::string contents = patternBytes(100);
  std::filesystem::path path = file("both.bin", contents);
  HLXFileStream stream(16);
  ASSERT_TRUE(stream.attachToFile(fileRef(path), fileStreamReadWrite));
  char bytes[8];
  ASSERT_EQ(stream.readBytes(bytes, 8), 8);
  // The write lands at 8 to 11, inside the 16 bytes a buffer filled from the start would hold, so
  // later reads must not return the old bytes from there.
  EXPECT_EQ(stream.writeBytes("WXYZ", 4), 4);
  EXPECT_EQ(stream.position(), 12);
  stream.reposition(6, streamFromStart);
  ASSERT_EQ(stream.readBytes(bytes, 8), 8);
  // Bytes 6 to 13: two old ones, the four written, and two old ones again.
  EXPECT_EQ(std::string(bytes, 8), contents.substr(6, 2) + "WXYZ" + contents.substr(12, 2));
  // An offset of 0 from the end is position 100, and writing there lengthens the file to 103.
  stream.reposition(0, streamFromEnd);
  EXPECT_EQ(stream.writeBytes("end", 3), 3);
  EXPECT_EQ(stream.size(), 103);
  EXPECT_TRUE(stream.detachFromFile());
  contents.replace(8, 4, "WXYZ");
  EXPECT_EQ(tbx_test::readFile(path), contents + "end");
}

TEST_F(FileStreamTest, WritesToAFullDeviceAreErrors) {
  // On Linux each write to this device fails with error 28, no space left; systems without it skip
  // the test.
  if (!std::filesystem::exists("/dev/full"))
    GTEST_SKIP() << "no /dev/full";
  HLXFileStream unbuffered(0);
  ASSERT_TRUE(unbuffered.attachToFile(fileRef("/dev/full"), fileStreamWrite))
      << text8(unbuffered.errorString());
  // Without a buffer the write goes straight to the device, so the failure shows in the call
  // itself.
  EXPECT_EQ(unbuffered.writeBytes("abc", 3), 0);
  EXPECT_EQ(text8(unbuffered.errorString()), "Could not write to file; File System Error: 28");

  HLXFileStream buffered(HLXFileStream::defaultBufferSize);
  ASSERT_TRUE(buffered.attachToFile(fileRef("/dev/full"), fileStreamWrite));
  // The bytes fit in the buffer, so this write reports success and the failure first appears when
  // the detach writes them out. A caller must check the result of detachFromFile to notice lost
  // data.
  EXPECT_EQ(buffered.writeBytes("abc", 3), 3);
  EXPECT_FALSE(buffered.detachFromFile());
  EXPECT_EQ(text8(buffered.errorString()), "Could not write to file; File System Error: 28");
  // A failed detach still lets go of the file.
  EXPECT_FALSE(buffered.attached());
}

// Opening a pipe to read can wait for a writer without end, and /dev/zero has no end to reach.
// Both modes that read therefore turn such items down at the attach.
TEST_F(FileStreamTest, ReadingStreamsRefusePipesDevicesAndSocketsAtOnce) {
  const std::filesystem::path pipe = scratch.root() / "pipe";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const std::filesystem::path socketPath = scratch.root() / "socket";
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path is a short fixed array; snprintf keeps within it and ends it with a zero. A scratch
  // path too long for it would be cut, and the socket would not be at socketPath.
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
  // bind creates the socket's entry in the file system, which the checks below need to find.
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  for (const std::filesystem::path &item : {pipe, std::filesystem::path("/dev/zero"), socketPath}) {
    for (HLXFileStreamMode mode : {fileStreamRead, fileStreamReadWrite}) {
      HLXFileStream stream(HLXFileStream::defaultBufferSize);
      EXPECT_TRUE(HLXFileStream::isOtherThanRegularFile(fileRef(item))) << item;
      EXPECT_FALSE(stream.attachToFile(fileRef(item), mode)) << item;
      // The message ends with the path, so it differs for each item.
      EXPECT_EQ(text8(stream.errorString()), "Not a regular file: " + item.string());
      EXPECT_FALSE(stream.attached());
    }
  }
  // A pipe without a reader fails the writing open at once instead of waiting for one.
  HLXFileStream writer(0);
  EXPECT_FALSE(writer.attachToFile(fileRef(pipe), fileStreamWrite));
  // rfind with position 0 tests for a prefix, which leaves the system's error number open.
  EXPECT_EQ(text8(writer.errorString()).rfind("Could not open file; File System Error: ", 0), 0u)
      << text8(writer.errorString());
  EXPECT_FALSE(HLXFileStream::isOtherThanRegularFile(fileRef(file("plain.txt", "x"))));
  // A missing file does not count as something other than a regular file, so attaching to it for
  // reading can report that it does not exist.
  EXPECT_FALSE(HLXFileStream::isOtherThanRegularFile(fileRef(scratch.root() / "missing")));
  close(listener);
}
