// Reading a whole file into container data for the image reader's second attempt: files of known
// size, files whose size the system cannot tell on old and new hosts, empty ones, and the FIFOs
// and devices it refuses.
#include "fileplugin/media/images/ImageProperties.h"

#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/PluginState.h"
#include "host/sdk/HostValues.h"
#include "tests/fileplugin/media/MediaTestSupport.h"
#include "tests/support/UnsizedFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <random>
#include <string>

namespace {

using namespace varnel;
namespace fs = std::filesystem;

// Random bytes; without zero bytes where they must pass as a command line's arguments.
std::string randomBytes(std::size_t size, bool withZeros = true) {
  std::mt19937 generator(7);
  std::string bytes(size, '\0');
  for (char &byte : bytes)
    byte = static_cast<char>(withZeros ? generator() : 1 + generator() % 255);
  return bytes;
}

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

TEST_F(ImageFileReading, UnsizedFileIsReadToItsEndOnOldAndNewHosts) {
  const tbx_test::UnsizedFile file({randomBytes(120000, false), randomBytes(100000, false)});
  ASSERT_EQ(fs::file_size(file.path()), 0u);
  for (int32_t version : {54, 60}) {
    SCOPED_TRACE(version);
    gExtensionVersion = version;
    const auto [status, stream] = readIntoContainer(file.path());
    EXPECT_EQ(status, 0);
    EXPECT_EQ(stream.size(), file.contents().size());
    EXPECT_TRUE(stream == file.contents());
  }
}

TEST_F(ImageFileReading, EmptyFileGivesSuccessAndAZeroRecord) {
  for (int32_t version : {54, 60}) {
    SCOPED_TRACE(version);
    gExtensionVersion = version;
    const fs::path empty = scratch_.root() / ("empty-" + std::to_string(version) + ".png");
    tbx_test::writeFile(empty, "");
    EXPECT_EQ(readIntoContainer(empty).first, 0);
    media_test::RecordHolder record(empty);
    ImagePropertiesRecord properties;
    EXPECT_EQ(readImagePropertiesOfSpec(record.get(), &properties), 0);
    EXPECT_EQ(properties.width, 0);
    EXPECT_EQ(properties.codecType, 0u);
    EXPECT_EQ(properties.codecName[0], '\0');
    EXPECT_EQ(properties.dataSize, 0);
  }
}

// A FIFO without a writer once held the reader for ever, and /dev/zero filled the memory: both are
// refused at once with -23, and no stream is made.
TEST_F(ImageFileReading, FifosAndDevicesAreRefusedAtOnce) {
  const fs::path fifo = scratch_.root() / "picture.jpg";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(readIntoContainer(fifo).first, kOpenFailedError);
  EXPECT_EQ(readIntoContainer("/dev/zero").first, kOpenFailedError);
  // The image reader leaves a FIFO unopened, and the second attempt refuses it.
  media_test::RecordHolder record(fifo);
  ImagePropertiesRecord properties;
  EXPECT_EQ(readImagePropertiesOfSpec(record.get(), &properties), kOpenFailedError);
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
