// Reading a whole file into container data for the image reader's second attempt: files of known
// size, FIFOs (whose size is not known in advance) on old and new hosts, and empty ones.
#include "fileplugin/media/images/ImageProperties.h"

#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/PluginState.h"
#include "host/sdk/HostValues.h"
#include "tests/fileplugin/media/MediaTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

namespace {

using namespace varnel;
namespace fs = std::filesystem;

std::string randomBytes(std::size_t size) {
  std::mt19937 generator(7);
  std::string bytes(size, '\0');
  for (char &byte : bytes)
    byte = static_cast<char>(generator());
  return bytes;
}

// Feeds the bytes into a FIFO from another thread for as long as the reader reads.
class FifoWriter {
public:
  FifoWriter(const fs::path &path, std::string bytes) : bytes_(std::move(bytes)) {
    // A reader that stops early must fail the test, not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
    thread_ = std::thread([this, path] {
      const int descriptor = open(path.c_str(), O_WRONLY | O_CLOEXEC);
      if (descriptor < 0)
        return;
      std::size_t written = 0;
      while (written < bytes_.size()) {
        const ssize_t step = write(descriptor, bytes_.data() + written, bytes_.size() - written);
        if (step <= 0)
          break;
        written += static_cast<std::size_t>(step);
      }
      close(descriptor);
    });
  }
  ~FifoWriter() { thread_.join(); }
  FifoWriter(const FifoWriter &) = delete;
  FifoWriter &operator=(const FifoWriter &) = delete;

private:
  std::string bytes_;
  std::thread thread_;
};

class ImageFileReading : public ::testing::Test {
protected:
  void TearDown() override { gExtensionVersion = savedVersion_; }

  // Reads the file into a new container: the status, and the one "JPEG" stream's bytes.
  static std::pair<int32_t, std::string> readIntoContainer(const fs::path &file) {
    media_test::RecordHolder record(file);
    tbx::BinaryDataUniquePtr container;
    const int32_t status = readFileIntoContainerData(record.get(), *container);
    EXPECT_EQ(record.get()->file, nullptr) << "the record was left open";
    if (status != 0 || container->GetCount() == 0)
      return {status, {}};
    EXPECT_EQ(container->GetCount(), 1);
    tbx::QuadCharUniquePtr type;
    container->GetType(0, *type);
    EXPECT_EQ(std::string({static_cast<char>((*type)[0]), static_cast<char>((*type)[1]),
                           static_cast<char>((*type)[2]), static_cast<char>((*type)[3])}),
              "JPEG");
    std::string bytes(container->GetSize(0), '\0');
    container->GetData(0, 0, static_cast<uint32_t>(bytes.size()), bytes.data());
    return {status, bytes};
  }

  tbx_test::ScratchEnvironment scratch_;
  int32_t savedVersion_ = gExtensionVersion;
};

TEST_F(ImageFileReading, FileOfKnownSizeBecomesOneStream) {
  const std::string bytes = randomBytes(3 * 1024 * 1024 + 17);
  const fs::path file = scratch_.root() / "notes.txt"; // whatever the file holds or is named
  tbx_test::writeFile(file, bytes);
  for (int32_t version : {54, 60}) {
    gExtensionVersion = version;
    const auto [status, stream] = readIntoContainer(file);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(stream == bytes);
  }
}

TEST_F(ImageFileReading, FifoIsReadToItsEndOnOldAndNewHosts) {
  const std::string bytes = randomBytes(25 * 1000 * 1000);
  for (int32_t version : {54, 60}) {
    SCOPED_TRACE(version);
    gExtensionVersion = version;
    const fs::path fifo = scratch_.root() / ("movie-" + std::to_string(version) + ".jpg");
    FifoWriter writer(fifo, bytes);
    const auto [status, stream] = readIntoContainer(fifo);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(stream.size(), bytes.size());
    EXPECT_TRUE(stream == bytes);
  }
}

TEST_F(ImageFileReading, EmptyFifoGivesSuccessAndAZeroRecord) {
  for (int32_t version : {54, 60}) {
    SCOPED_TRACE(version);
    gExtensionVersion = version;
    const fs::path fifo = scratch_.root() / ("empty-" + std::to_string(version) + ".png");
    {
      FifoWriter writer(fifo, "");
      EXPECT_EQ(readIntoContainer(fifo).first, 0);
    }
    fs::remove(fifo);
    FifoWriter writer(fifo, "");
    media_test::RecordHolder record(fifo);
    ImagePropertiesRecord properties;
    EXPECT_EQ(readImagePropertiesOfSpec(record.get(), &properties), 0);
    EXPECT_EQ(properties.width, 0);
    EXPECT_EQ(properties.codecType, 0u);
    EXPECT_EQ(properties.codecName[0], '\0');
    EXPECT_EQ(properties.dataSize, 0);
  }
}

TEST_F(ImageFileReading, ImageInAFifoIsTypedFromItsBytes) {
  // The image reader maps regular files only: a FIFO is read into memory and typed from there.
  const fs::path pixmap = scratch_.root() / "in.ppm";
  const fs::path jpeg = scratch_.root() / "source.jpg";
  media_test::writePortablePixmap(pixmap, 33, 17);
  media_test::runTool({"cjpeg", "-outfile", jpeg.string(), pixmap.string()});
  const std::string bytes = tbx_test::readFile(jpeg);
  gExtensionVersion = 60;
  const fs::path fifo = scratch_.root() / "picture.jpg";
  FifoWriter writer(fifo, bytes);
  media_test::RecordHolder record(fifo);
  ImagePropertiesRecord properties;
  ASSERT_EQ(readImagePropertiesOfSpec(record.get(), &properties), 0);
  EXPECT_EQ(properties.width, 33);
  EXPECT_EQ(properties.height, 17);
  EXPECT_EQ(properties.dataSize, static_cast<int32_t>(bytes.size()));
  EXPECT_STREQ(properties.codecName, "Photo - JPEG");
}

TEST_F(ImageFileReading, MissingFileGivesTheOpenError) {
  tbx_test::writeFile(scratch_.root() / "here.jpg", "x");
  media_test::RecordHolder present(scratch_.root() / "here.jpg");
  fs::remove(scratch_.root() / "here.jpg");
  tbx::BinaryDataUniquePtr container;
  EXPECT_NE(readFileIntoContainerData(present.get(), *container), 0);
  EXPECT_EQ(container->GetCount(), 0);
  EXPECT_EQ(readFileIntoContainerData(nullptr, *container), kParameterError);
}

} // namespace
