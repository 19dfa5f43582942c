// The shared representations of encoded images: one decoding per distinct input whatever its
// type, counted holders, release only at the host's flush, ordering by bytes, lookup keys that
// decode nothing, and the manager used by many threads at once.
#include "tests/views/graphics/EncodedImage.h"
#include "views/graphics/CGImagePT.h"
#include "views/graphics/ImageRepresentationManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Zenth::QuadChar;

// Has to sort before the user type 2 that the ordering test sets against it, so a change of value
// must keep that order.
constexpr int kUser = IImageRepresentationImpl::kUserTypeImage;

// A PNG of a small picture whose colour depends on the seed.
std::string pngBytes(int seed, int width = 6, int height = 4) {
  // Four bytes a pixel, the last one 255. The second byte counts the pixels, 0 to 23 in the
  // default size, and the casts wrap: seed 100 gives 700 for the third byte, stored as 188. The
  // first byte alone keeps seeds from 0 to 255 apart.
  std::vector<unsigned char> pixels;
  for (int index = 0; index < width * height; ++index)
    pixels.insert(pixels.end(),
                  {static_cast<unsigned char>(seed), static_cast<unsigned char>(index),
                   static_cast<unsigned char>(seed * 7), 255});
  const std::unique_ptr<CGImagePT> image(
      CGImagePT::CreateWithBGRABits(pixels.data(), width, height, width * 4));
  return encodedImage(*image);
}

// A result that is not null counts as one more holder, so a test pairs it with giveUp and then
// flush; otherwise the entry outlives the test in the process-wide manager.
IImageRepresentation represent(const std::string &bytes, QuadChar type = QuadChar::kType_Unknown) {
  return IImageRepresentationManager::GetInstance().CreateRepresentationFromRawBits(
      kUser, bytes.data(), bytes.size(), type);
}

// Gives notice for one holder but leaves ReferenceCount as it was; the subtraction happens in
// flush.
void giveUp(const IImageRepresentation &representation) {
  IImageRepresentationManager::GetInstance().DestroyRepresentation(representation);
}

void flush() {
  IImageRepresentationManager::GetInstance().FlushUnferefencedImages();
}

} // namespace

TEST(ImageRepresentations, ImagesOfTheSameBytesShareOneDecodingUntilTheFlushAfterTheLast) {
  // The manager is shared by the tests of the process, so releases still pending from earlier ones
  // are settled before the count is taken as the baseline.
  flush();
  IImageRepresentationManager &manager = IImageRepresentationManager::GetInstance();
  const std::size_t before = manager.RepresentationCount();
  const std::string png = pngBytes(1);
  IImageRepresentation first = represent(png);
  IImageRepresentation second = represent(png);
  ASSERT_FALSE(first.IsNull());
  EXPECT_TRUE(first.SharesWith(second));
  EXPECT_EQ(first->ReferenceCount(), 2);
  EXPECT_EQ(first.GetSize().width.Value(), 6);
  EXPECT_EQ(manager.RepresentationCount(), before + 1);

  // Identical bytes given as a PDF are the same input.
  IImageRepresentation asPdf = represent(png, QuadChar::kType_PDF);
  EXPECT_TRUE(asPdf.SharesWith(first));
  EXPECT_EQ(first->ReferenceCount(), 3);

  giveUp(asPdf);
  giveUp(second);
  EXPECT_EQ(first->ReferenceCount(), 3) << "nothing is counted off before the flush";
  // Settles both releases at once: 3 holders less 2 leaves the one that belongs to first.
  flush();
  EXPECT_EQ(first->ReferenceCount(), 1);
  EXPECT_NE(first.GetRawCGImageRef(), nullptr);
  giveUp(first);
  // Takes the count from 1 to 0, which removes the entry. The handle can still be asked afterwards
  // and reads as null.
  flush();
  EXPECT_TRUE(first.IsNull()) << "the last holder's flush frees the decoded data";
  EXPECT_EQ(manager.RepresentationCount(), before);
  // A flush of what was already freed, and of a handle outside the set, changes nothing.
  giveUp(first);
  giveUp(IImageRepresentation::kNull);
  flush();
}

TEST(ImageRepresentations, OnlyPdfEpsAndUnknownBytesDecode) {
  const std::string png = pngBytes(2);
  // The bytes are a real PNG in both rounds, so the type alone causes the refusal. The null
  // results hold nothing and need no giveUp.
  for (const QuadChar type : {QuadChar::kType_PNG, QuadChar::kType_JPEG})
    EXPECT_TRUE(represent(png, type).IsNull());
  // A failed decoding is not kept: the same bytes decode when given with a type that reads them.
  IImageRepresentation decoded = represent(png);
  EXPECT_FALSE(decoded.IsNull());
  // One holder, not three: the two refused attempts above left no count behind.
  EXPECT_EQ(decoded->ReferenceCount(), 1);
  giveUp(decoded);
  flush();
  EXPECT_TRUE(represent("not an image at all").IsNull());
  EXPECT_TRUE(represent(std::string()).IsNull());
}

TEST(ImageRepresentations, BytesOrderByContentAPrefixFirstAndNullBeforeAll) {
  const std::string bytes = "abcdef";
  struct Case {
    std::string left, right;
    int order;
  };
  // In the third row the shorter input sorts last, because 'd' against 'c' at index 2 decides
  // before length matters. Length decides when one input is a prefix of the other, as in the first
  // two rows.
  const Case cases[] = {{"abc", "abcdef", -1},
                        {"abcdef", "abc", 1},
                        {"abd", "abcdef", 1},
                        {"abcdef", "abcdef", 0},
                        {"", "a", -1}};
  for (const Case &each : cases) {
    // The final true makes a lookup key over the string's own bytes, so the case has to outlive
    // both objects.
    const IImageRepresentationImpl left(kUser, each.left.data(), each.left.size(),
                                        QuadChar::kType_PNG, true);
    const IImageRepresentationImpl right(kUser, each.right.data(), each.right.size(),
                                         QuadChar::kType_PNG, true);
    const int order = left.Compare(right);
    // The sign of the result is what counts, not its size: the two tests turn a positive order
    // into 1 and a negative one into -1.
    EXPECT_EQ((order > 0) - (order < 0), each.order) << each.left << " / " << each.right;
  }
  const IImageRepresentationImpl empty;
  const IImageRepresentationImpl key(kUser, bytes.data(), bytes.size(), QuadChar::kType_PNG, true);
  // Same bytes as key, so the user type alone can decide the comparison.
  const IImageRepresentationImpl otherUser(2, bytes.data(), bytes.size(), QuadChar::kType_PNG,
                                           true);
  EXPECT_LT(empty.Compare(key), 0);
  EXPECT_GT(key.Compare(empty), 0);
  EXPECT_EQ(empty.Compare(IImageRepresentationImpl()), 0);
  EXPECT_LT(key.Compare(otherUser), 0) << "user types order before bytes";
}

TEST(ImageRepresentations, LookupKeysBorrowTheBytesAndDecodeNothing) {
  const std::string png = pngBytes(3);
  const IImageRepresentationImpl key(kUser, png.data(), png.size(), QuadChar::kType_Unknown, true);
  EXPECT_FALSE(key.IsNull());
  EXPECT_EQ(key.GetKind(), IImageRepresentationImpl::kKindNone);
  EXPECT_EQ(key.GetRawCGImageRef(), nullptr);
  // Compares pointers, not content: the key points into png, which must stay alive and unchanged
  // while the key is in use.
  EXPECT_EQ(key.GetBytes(), reinterpret_cast<const unsigned char *>(png.data()));
  EXPECT_EQ(key.GetByteLength(), png.size());
  // Identifiers grow with every construction, keys included.
  const IImageRepresentationImpl next;
  EXPECT_GT(next.ID(), key.ID());
  EXPECT_EQ(IImageRepresentation::kNull.ID(), 0u);
}

TEST(ImageRepresentations, ManyThreadsCreatingAndGivingUpWhileAnotherFlushes) {
  flush();
  IImageRepresentationManager &manager = IImageRepresentationManager::GetInstance();
  const std::size_t before = manager.RepresentationCount();
  std::vector<std::string> inputs;
  for (int seed = 0; seed < 6; ++seed)
    inputs.push_back(pngBytes(100 + seed));
  std::atomic<bool> done{false};
  std::thread flusher([&] {
    while (!done)
      manager.FlushUnferefencedImages();
  });
  std::vector<std::thread> workers;
  for (int worker = 0; worker < 8; ++worker)
    workers.emplace_back([&, worker] {
      for (int round = 0; round < 40; ++round) {
        // Workers step through the six inputs one place apart, and workers 0 and 6, like 1 and 7,
        // follow the same sequence, so equal bytes are requested by several threads.
        const std::string &bytes = inputs[(worker + round) % inputs.size()];
        std::unique_ptr<IImage> image(
            IImage::CreateFromEncodedRawBits(bytes.data(), bytes.size(), QuadChar::kType_Unknown));
        // A failed assertion returns from this lambda only and ends this worker's rounds; the
        // thread is still joined below.
        ASSERT_NE(image, nullptr);
        // Image and clone are both destroyed at the end of the round, the clone first, so creation
        // and release keep overlapping with the flusher.
        std::unique_ptr<IImage> clone(image->Clone());
        EXPECT_EQ(clone->PixelSize().width.Value(), 6);
      }
    });
  for (std::thread &worker : workers)
    worker.join();
  // Set after the workers are joined, so that flushing goes on alongside all of their work.
  done = true;
  flusher.join();
  // The flusher may see done before it has settled the last releases, so one more flush is needed
  // before the count is compared.
  manager.FlushUnferefencedImages();
  EXPECT_EQ(manager.RepresentationCount(), before) << "the last flush frees every representation";
}
