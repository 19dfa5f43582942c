// Tests of the Support framework's conversions to Core Graphics and AppKit geometry and of byte
// buffers as Core Graphics data consumers and providers.
#include "host/support/ByteBuffer.h"
#include "host/support/CoordNative.h"

#include <CoreFoundation/CoreFoundation.h>
#include <CoreGraphics/CoreGraphics.h>
#include <Foundation/NSGeometry.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>

using namespace Zenth;

// The tests below depend on this: they pass a CGRect to NSEqualRects and a CGSize to NSEqualSizes
// without converting.
static_assert(std::is_same_v<NSRect, CGRect> && std::is_same_v<NSPoint, CGPoint> &&
                  std::is_same_v<NSSize, CGSize>,
              "AppKit geometry is Core Graphics geometry on 64-bit platforms");
// A CGRect is four doubles without padding, the origin before the size.
static_assert(sizeof(CGRect) == 4 * sizeof(double) && offsetof(CGRect, size) == 2 * sizeof(double));

namespace {

std::string ProviderBytes(CGDataProviderRef provider) {
  // A Copy function hands its result to the caller, so the data is released here, after its bytes
  // are in the string. The explicit length keeps zero bytes.
  CFDataRef data = CGDataProviderCopyData(provider);
  std::string bytes(reinterpret_cast<const char *>(CFDataGetBytePtr(data)),
                    static_cast<std::size_t>(CFDataGetLength(data)));
  CFRelease(data);
  return bytes;
}

std::string BufferBytes(const ByteBuffer &buffer) {
  return std::string(reinterpret_cast<const char *>(buffer.GetBytes()), buffer.GetLength());
}

} // namespace

TEST(CoordNative, RectanglesAndPointsRoundTripExactly) {
  // The largest double and 1e-300 would become infinity and zero on a detour through float, so
  // exact equality shows that the full double is kept.
  const double large = std::numeric_limits<double>::max();
  const CoordRect rects[] = {
      {0, 0, 0, 0},
      {1.25, -2.5, 300.75, 0.125},
      {-10, -20, -5, -7}, // negative size kept
      {1e-300, 3, large, 1},
  };
  for (const CoordRect &rect : rects) {
    SCOPED_TRACE(testing::Message() << rect.x.Value() << ' ' << rect.y.Value() << ' '
                                    << rect.width.Value() << ' ' << rect.height.Value());
    const CGRect cgRect = MakeCGRect(rect);
    EXPECT_TRUE(CGRectEqualToRect(cgRect, CGRectMake(rect.x.Value(), rect.y.Value(),
                                                     rect.width.Value(), rect.height.Value())));
    EXPECT_EQ(MakeCoordRect(cgRect), rect);

    const NSRect nativeRect = MakeNativeRect(rect);
    EXPECT_TRUE(NSEqualRects(nativeRect, cgRect));
    EXPECT_EQ(MakeCoordRect(nativeRect), rect);

    const CoordPoint point(rect.x, rect.y);
    EXPECT_TRUE(CGPointEqualToPoint(MakeCGPoint(point), cgRect.origin));
    EXPECT_EQ(MakeCoordPoint(MakeCGPoint(point)), point);
    EXPECT_TRUE(NSEqualPoints(MakeNativePoint(point), NSMakePoint(rect.x.Value(), rect.y.Value())));
    EXPECT_EQ(MakeCoordPoint(MakeNativePoint(point)), point);

    EXPECT_TRUE(NSEqualSizes(MakeNativeSize(CoordSize(rect.width, rect.height)), cgRect.size));
  }
}

TEST(ByteBufferDataConsumer, AppendsEveryWriteToTheBuffer) {
  // The buffer starts with bytes of its own, which the writes must follow and not replace.
  ByteBuffer buffer("head:", 5);
  CGDataConsumerRef consumer = buffer.CreateCGDataConsumer();
  ASSERT_NE(consumer, nullptr);
  // A count of 1 means the caller holds the sole reference and has to release it.
  EXPECT_EQ(CFGetRetainCount(consumer), 1);

  EXPECT_EQ(CGDataConsumerPutBytes(consumer, "one,", 4), 4u);
  EXPECT_EQ(CGDataConsumerPutBytes(consumer, "two", 3), 3u);
  const std::string large(100000, 'x');
  EXPECT_EQ(CGDataConsumerPutBytes(consumer, large.data(), large.size()), large.size());
  EXPECT_EQ(BufferBytes(buffer), "head:one,two" + large);

  // A second holder keeps the consumer writing after the creator lets go.
  CGDataConsumerRetain(consumer);
  CGDataConsumerRelease(consumer);
  EXPECT_EQ(CGDataConsumerPutBytes(consumer, "!", 1), 1u);
  // The terms are "head:", "one,two", the long run and "!".
  EXPECT_EQ(buffer.GetLength(), 5 + 7 + large.size() + 1);
  EXPECT_EQ(CFGetRetainCount(consumer), 1);
  CGDataConsumerRelease(consumer);
}

TEST(ByteBufferDataProvider, ReadsBackWhatTheConsumerWrote) {
  ByteBuffer buffer;
  CGDataConsumerRef consumer = buffer.CreateCGDataConsumer();
  std::string written;
  // Writing all 256 byte values one at a time includes zero, which would end a C string, and the
  // values above 127, which are negative where char is signed.
  for (int index = 0; index < 256; ++index) {
    const char byte = static_cast<char>(index);
    written += byte;
    ASSERT_EQ(CGDataConsumerPutBytes(consumer, &byte, 1), 1u);
  }
  CGDataConsumerRelease(consumer);

  CGDataProviderRef provider = buffer.CreateCGDataProvider();
  ASSERT_NE(provider, nullptr);
  EXPECT_EQ(CFGetRetainCount(provider), 1);
  EXPECT_EQ(ProviderBytes(provider), written);
  CGDataProviderRelease(provider);
}

TEST(ByteBufferDataProvider, KeepsItsBytesWhenTheBufferChangesOrGoesAway) {
  auto buffer = std::make_unique<ByteBuffer>("%PDF-1.4", 8);
  CGDataProviderRef provider = buffer->CreateCGDataProvider();
  // This second reference is why the count is 2 further down.
  CGDataProviderRetain(provider);

  // The temporary string lives until the end of this statement, long enough for Append to read
  // from it.
  buffer->Append(std::string(4096, 'z').data(), 4096); // grows the buffer
  // Append may move the bytes elsewhere, while this line overwrites one in place. The provider
  // must be unaffected by both, and then by the destruction of the buffer.
  buffer->GetBytes()[0] = '#';
  EXPECT_EQ(ProviderBytes(provider), "%PDF-1.4");
  buffer.reset();
  EXPECT_EQ(ProviderBytes(provider), "%PDF-1.4");

  EXPECT_EQ(CFGetRetainCount(provider), 2);
  CGDataProviderRelease(provider);
  EXPECT_EQ(CFGetRetainCount(provider), 1);
  CGDataProviderRelease(provider);
}

TEST(ByteBufferDataProvider, EmptyBufferGivesAnEmptyProvider) {
  const ByteBuffer buffer;
  CGDataProviderRef provider = buffer.CreateCGDataProvider();
  // An empty buffer still gives a real provider, one that supplies no bytes, so callers need no
  // special case for it.
  ASSERT_NE(provider, nullptr);
  EXPECT_EQ(ProviderBytes(provider), "");
  CGDataProviderRelease(provider);
}
