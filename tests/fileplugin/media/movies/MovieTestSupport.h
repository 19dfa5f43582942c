// What the movie box walker tests share: one walk over a file, boxes built byte by byte, movies
// made by ffmpeg in a scratch folder, and a file's bytes changed in place.
#pragma once

#include "fileplugin/core/FileAccess.h"
#include "fileplugin/media/movies/MovieBoxParseContext.h"
#include "host/sdk/HostValues.h"
#include "tests/fileplugin/media/MediaTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace movie_test {

struct WalkResult {
  int32_t status;
  std::string text;
  varnel::MoviePropertiesRecord properties;
};

// One walk in the mode and form; the XMP search follows udta, XMP_.
inline WalkResult walk(const std::filesystem::path &file, uint32_t mode,
                       int32_t form = varnel::kPlainListing, bool verbose = false) {
  media_test::RecordHolder record(file);
  EXPECT_EQ(varnel::openSpecForRead(record.get(), varnel::kReadPermission), 0);
  varnel::MovieBoxParseContext context;
  varnel::initMovieBoxParseContext(&context);
  tbx::TextUniquePtr output;
  WalkResult result{};
  context.mode = mode;
  context.form = form;
  context.verbose = verbose;
  context.file = record.get();
  context.output = &*output;
  context.movieProperties = &result.properties;
  context.searchPath[0] = 0x75647461; // udta
  context.searchPath[1] = 0x584D505F; // XMP_
  result.status = varnel::runMovieBoxParse(&context);
  result.text = tbx_host::textToUtf8(*output);
  return result;
}

inline std::string bigEndian(uint32_t value) {
  return std::string{static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                     static_cast<char>(value >> 8), static_cast<char>(value)};
}

inline std::string header32(uint32_t size, const std::string &type) {
  return bigEndian(size) + type;
}

inline std::string box(const std::string &type, const std::string &payload) {
  return header32(static_cast<uint32_t>(payload.size() + 8), type) + payload;
}

// A data box: type indicator (set 0 and the well-known type), a zero locale, the value.
inline std::string dataBox(uint32_t wellKnownType, const std::string &value) {
  return box("data", bigEndian(wellKnownType) + std::string(4, '\0') + value);
}

// `bytes` with the first occurrence of `from` replaced by `to` (of the same length).
inline std::string patched(std::string bytes, const std::string &from, const std::string &to) {
  const std::size_t at = bytes.find(from);
  EXPECT_NE(at, std::string::npos) << "nothing to patch: " << from;
  EXPECT_EQ(from.size(), to.size());
  if (at != std::string::npos)
    bytes.replace(at, from.size(), to);
  return bytes;
}

class MovieFixture : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(tbx_test::havePeer("ffmpeg")) << "ffmpeg is missing: run scripts/bootstrap";
  }

  // A one-second 64x48 test picture at 5 frames a second, with the arguments before the output.
  std::filesystem::path ffmpeg(const std::string &name, const std::vector<std::string> &arguments) {
    const std::filesystem::path out = scratch_.root() / name;
    std::vector<std::string> argv = {
        "ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=5:duration=1"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    argv.push_back(out.string());
    media_test::runTool(argv);
    return out;
  }

  std::filesystem::path write(const std::string &name, const std::string &bytes) {
    const std::filesystem::path file = scratch_.root() / name;
    tbx_test::writeFile(file, bytes);
    return file;
  }

  tbx_test::ScratchEnvironment scratch_;
};

} // namespace movie_test
