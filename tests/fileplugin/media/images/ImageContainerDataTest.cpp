// Container data of one encoded image: the streams, their order and contents.
#include "fileplugin/media/images/ImageContainerData.h"

#include "fileplugin/core/ErrorCodes.h"
#include "host/sdk/HostValues.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace varnel;

using Builder = int32_t (*)(const void *, uint32_t, int16_t, int16_t, const tbx::Text &,
                            tbx::BinaryData &);

struct BuilderCase {
  const char *imageType;
  Builder build;
};

// Both builders have the same signature, so one loop can run the same checks on either. The text
// beside each is the type expected of its first stream.
const BuilderCase kBuilders[] = {{"JPEG", buildJpegContainerData}, {"PNGf", buildPngContainerData}};

std::string typeOf(const tbx::BinaryData &container, int32_t index) {
  tbx::QuadCharUniquePtr type;
  container.GetType(index, *type);
  std::string text;
  for (int32_t position = 0; position < 4; ++position)
    text += static_cast<char>((*type)[position]);
  return text;
}

// The buffer is sized from the stream and then filled from offset 0, so zero bytes inside the
// stream survive into the comparison.
std::string streamBytes(const tbx::BinaryData &container, int32_t index) {
  std::string bytes(container.GetSize(index), '\0');
  container.GetData(index, 0, static_cast<uint32_t>(bytes.size()), bytes.data());
  return bytes;
}

tbx::TextUniquePtr text(const std::string &utf8) {
  tbx::TextUniquePtr value;
  tbx_host::assignUtf8(*value, utf8);
  return value;
}

TEST(ImageContainerData, StreamsInOrderWithAndWithoutAName) {
  // The explicit length carries the text past its zero byte. Without it the constructor would stop
  // there, and the test could not show that zeros are kept.
  const std::string image = std::string("\xFF\xD8\xFF\xE0 not really an image \0 \xFF\xD9", 27);
  for (const BuilderCase &builder : kBuilders) {
    SCOPED_TRACE(builder.imageType);
    for (const std::string name : {"", "thumb of Ärger.jpg"}) {
      tbx::BinaryDataUniquePtr container;
      ASSERT_EQ(builder.build(image.data(), static_cast<uint32_t>(image.size()), 640, 480,
                              *text(name), *container),
                0);
      // Without a name the container holds the image and the SIZE stream; with one, FNAM follows
      // as the third.
      ASSERT_EQ(container->GetCount(), name.empty() ? 2 : 3);
      EXPECT_EQ(typeOf(*container, 0), builder.imageType);
      EXPECT_EQ(streamBytes(*container, 0), image);
      EXPECT_EQ(typeOf(*container, 1), "SIZE");
      // SIZE holds width, then height, as 16-bit numbers with the high byte first: 640 is 0x0280
      // and 480 is 0x01E0.
      EXPECT_EQ(streamBytes(*container, 1), std::string("\x02\x80\x01\xE0", 4));
      int16_t width = 0, height = 0;
      EXPECT_EQ(container->GetSIZEData(width, height), 0);
      EXPECT_EQ(width, 640);
      EXPECT_EQ(height, 480);
      if (!name.empty()) {
        EXPECT_EQ(typeOf(*container, 2), "FNAM");
        tbx::TextUniquePtr path;
        ASSERT_EQ(container->GetFNAMData(*path), 0);
        // The name is searched for within the path, so the stored text may have more around it.
        EXPECT_NE(tbx_host::textToUtf8(*path).find(name), std::string::npos);
      }
    }
  }
}

TEST(ImageContainerData, NullBytesAddNothing) {
  for (const BuilderCase &builder : kBuilders) {
    tbx::BinaryDataUniquePtr container;
    // The size of 10 is not zero, so the refusal comes from the null pointer and not from an empty
    // input.
    EXPECT_EQ(builder.build(nullptr, 10, 1, 1, *text("a.jpg"), *container), kParameterError);
    EXPECT_EQ(container->GetCount(), 0);
  }
}

TEST(ImageContainerData, StreamsAreAppendedBehindExistingOnes) {
  tbx::BinaryDataUniquePtr container;
  const char bytes[] = "PNG";
  // Each call without a name adds two streams, 2 + 2 = 4, so index 2 is the first stream of the
  // second call. Both builders accept the same three bytes, which are no real image.
  ASSERT_EQ(buildPngContainerData(bytes, 3, 1, 2, *text(""), *container), 0);
  ASSERT_EQ(buildJpegContainerData(bytes, 3, 3, 4, *text(""), *container), 0);
  ASSERT_EQ(container->GetCount(), 4);
  EXPECT_EQ(typeOf(*container, 2), "JPEG");
}

} // namespace
