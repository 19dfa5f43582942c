// Pictures of a few dozen bytes that declare far more than they hold: a PNG text chunk of 2 GiB
// and JPEGs of 16384 x 16384 pixels. Each is read (properties, image, thumbnail) in a child process
// of its own, whose peak size grows by a bounded amount where it once grew by gigabytes, and
// the JPEGs are refused rather than decoded from nothing.
#include "tests/support/FixtureTools.h"
#include "tests/support/PeakMemory.h"
#include "tests/support/ScratchEnvironment.h"

#include <ImageIO/ImageIO.h>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string bigEndian32(uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
          static_cast<char>(value >> 8), static_cast<char>(value)};
}

// A PNG of 16 x 16 pixels whose header is followed by an iTXt chunk that claims 0x7FFFFFF0 bytes
// and holds a few.
std::string pngWithHugeTextChunk() {
  const std::string header =
      "IHDR" + bigEndian32(16) + bigEndian32(16) + std::string("\x08\x02\0\0\0", 5);
  const auto checksum = static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef *>(header.data()), static_cast<uInt>(header.size())));
  return std::string("\x89PNG\r\n\x1a\n", 8) + bigEndian32(13) + header + bigEndian32(checksum) +
         bigEndian32(0x7FFFFFF0) + "iTXtXML:com.adobe.xmp";
}

// A JPEG cjpeg writes of a 16 x 16 picture, with its frame header telling 16384 x 16384.
std::string jpegTelling16384(const fs::path &folder, bool progressive) {
  const fs::path pixmap = folder / "small.ppm", jpeg = folder / "small.jpg";
  tbx_test::writePortablePixmap(pixmap, 16, 16);
  std::vector<std::string> argv = {"cjpeg"};
  if (progressive)
    argv.push_back("-progressive");
  argv.insert(argv.end(), {"-outfile", jpeg.string(), pixmap.string()});
  tbx_test::runTool(argv);
  std::string bytes = tbx_test::readFile(jpeg);
  for (std::size_t at = 2; at + 9 <= bytes.size();) {
    const auto marker = static_cast<uint8_t>(bytes[at + 1]);
    if (marker == 0xC0 || marker == 0xC2) {
      bytes.replace(at + 5, 4, std::string("\x40\x00\x40\x00", 4));
      break;
    }
    at += 2 + (static_cast<uint8_t>(bytes[at + 2]) << 8 | static_cast<uint8_t>(bytes[at + 3]));
  }
  return bytes;
}

struct Outcome {
  bool properties = false, image = false, thumbnail = false;
  uint64_t growthKiB = 0;
};

// Reads the bytes as the image reader does, in a child process, whose report comes back through
// a pipe.
Outcome readInChild(const std::string &bytes) {
  int channel[2];
  if (pipe(channel) != 0)
    return {};
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    const uint64_t before = tbx_test::peakResidentKiB();
    CFDataRef data = CFDataCreate(nullptr, reinterpret_cast<const UInt8 *>(bytes.data()),
                                  static_cast<CFIndex>(bytes.size()));
    CGImageSourceRef source = CGImageSourceCreateWithData(data, nullptr);
    Outcome outcome;
    if (CFDictionaryRef properties = CGImageSourceCopyPropertiesAtIndex(source, 0, nullptr)) {
      outcome.properties = true;
      CFRelease(properties);
    }
    if (CGImageRef image = CGImageSourceCreateImageAtIndex(source, 0, nullptr)) {
      outcome.image = true;
      CGImageRelease(image);
    }
    const double side = 80;
    CFNumberRef number = CFNumberCreate(nullptr, kCFNumberDoubleType, &side);
    const void *keys[] = {kCGImageSourceCreateThumbnailFromImageAlways,
                          kCGImageSourceThumbnailMaxPixelSize};
    const void *values[] = {kCFBooleanTrue, number};
    CFDictionaryRef options = CFDictionaryCreate(
        nullptr, keys, values, 2, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    if (CGImageRef thumbnail = CGImageSourceCreateThumbnailAtIndex(source, 0, options)) {
      outcome.thumbnail = true;
      CGImageRelease(thumbnail);
    }
    outcome.growthKiB = tbx_test::peakResidentKiB() - before;
    const ssize_t written = write(channel[1], &outcome, sizeof outcome);
    _exit(written == sizeof outcome ? 0 : 1);
  }
  close(channel[1]);
  Outcome outcome;
  const bool received = read(channel[0], &outcome, sizeof outcome) == sizeof outcome;
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(received && WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return outcome;
}

TEST(CraftedImages, ReadWithinBoundedMemoryAndRefused) {
  tbx_test::ScratchEnvironment scratch;
  const struct {
    const char *name;
    std::string bytes;
  } cases[] = {
      {"PNG with a 2 GiB text chunk", pngWithHugeTextChunk()},
      {"progressive JPEG of 16384 x 16384", jpegTelling16384(scratch.root(), true)},
      {"baseline JPEG of 16384 x 16384", jpegTelling16384(scratch.root(), false)},
  };
  for (const auto &item : cases) {
    SCOPED_TRACE(item.name);
    ASSERT_LT(item.bytes.size(), 1024u);
    const Outcome outcome = readInChild(item.bytes);
    EXPECT_FALSE(outcome.image);
    EXPECT_FALSE(outcome.thumbnail);
    // The reader's own tables and buffers take a few megabytes; the fault took gigabytes.
    EXPECT_LT(outcome.growthKiB, 64u * 1024);
  }
}

} // namespace
