// Tests of the Core Graphics stand-in's data consumers and providers and its geometry helpers.
#include <CoreGraphics/CoreGraphics.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// What a consumer's or provider's callbacks saw.
struct CallbackLog {
  std::string written;
  // The largest size_t, so writes are taken whole until a test lowers the limit to force a short
  // write.
  size_t acceptLimit = static_cast<size_t>(-1);
  int releases = 0;
};

// Logs only the smaller of count and acceptLimit and returns that length: with a limit of 1, "xyz"
// adds "x" and returns 1.
size_t LogPut(void *info, const void *buffer, size_t count) {
  auto *log = static_cast<CallbackLog *>(info);
  const size_t accepted = count < log->acceptLimit ? count : log->acceptLimit;
  log->written.append(static_cast<const char *>(buffer), accepted);
  return accepted;
}

void LogConsumerRelease(void *info) {
  ++static_cast<CallbackLog *>(info)->releases;
}

// Ignores the data and size it is handed: the bytes in these tests are static or absent, so
// nothing has to be freed.
void LogProviderRelease(void *info, const void *, size_t) {
  ++static_cast<CallbackLog *>(info)->releases;
}

// The data from CGDataProviderCopyData belongs to the caller, so its bytes go into a string before
// CFRelease gives up the hold on them. The length comes from the data, so an empty provider gives
// an empty string.
std::string ProviderBytes(CGDataProviderRef provider) {
  CFDataRef data = CGDataProviderCopyData(provider);
  std::string bytes(reinterpret_cast<const char *>(CFDataGetBytePtr(data)),
                    static_cast<size_t>(CFDataGetLength(data)));
  CFRelease(data);
  return bytes;
}

} // namespace

TEST(CGDataConsumer, PassesWritesToCallbacksAndReleasesInfoOnceAtTheLastRelease) {
  CallbackLog log;
  const CGDataConsumerCallbacks callbacks = {LogPut, LogConsumerRelease};
  CGDataConsumerRef consumer = CGDataConsumerCreate(&log, &callbacks);
  ASSERT_NE(consumer, nullptr);
  EXPECT_EQ(CFGetTypeID(consumer), CGDataConsumerGetTypeID());

  EXPECT_EQ(CGDataConsumerPutBytes(consumer, "abc", 3), 3u);
  EXPECT_EQ(CGDataConsumerPutBytes(consumer, "de", 2), 2u);
  log.acceptLimit = 1;
  EXPECT_EQ(CGDataConsumerPutBytes(consumer, "xyz", 3), 1u) << "a short write is reported";
  // The limit is still 1 here, so LogPut would read a byte through the null buffer if it were
  // called. The consumer has to return 0 without calling it.
  EXPECT_EQ(CGDataConsumerPutBytes(consumer, nullptr, 4), 0u);
  EXPECT_EQ(log.written, "abcdex");

  EXPECT_EQ(CGDataConsumerRetain(consumer), consumer);
  EXPECT_EQ(CFGetRetainCount(consumer), 2);
  // Takes the count from 2 to 1, so info must not be released yet.
  CGDataConsumerRelease(consumer);
  EXPECT_EQ(log.releases, 0);
  CGDataConsumerRelease(consumer);
  EXPECT_EQ(log.releases, 1);
}

TEST(CGDataConsumer, RefusesMissingCallbacksAndToleratesNull) {
  const CGDataConsumerCallbacks noPut = {nullptr, LogConsumerRelease};
  EXPECT_EQ(CGDataConsumerCreate(nullptr, nullptr), nullptr);
  EXPECT_EQ(CGDataConsumerCreate(nullptr, &noPut), nullptr);
  EXPECT_EQ(CGDataConsumerRetain(nullptr), nullptr);
  CGDataConsumerRelease(nullptr);
  EXPECT_EQ(CGDataConsumerPutBytes(nullptr, "a", 1), 0u);
}

TEST(CGDataProvider, ReadsItsBytesAndReleasesThemOnceAtTheLastRelease) {
  CallbackLog log;
  // Static storage outlives the provider, which is given 8 characters: sizeof is 9 with the
  // terminator.
  static const char bytes[] = "provided";
  CGDataProviderRef provider =
      CGDataProviderCreateWithData(&log, bytes, sizeof bytes - 1, LogProviderRelease);
  ASSERT_NE(provider, nullptr);
  EXPECT_EQ(CFGetTypeID(provider), CGDataProviderGetTypeID());
  EXPECT_NE(CGDataProviderGetTypeID(), CGDataConsumerGetTypeID());
  EXPECT_EQ(ProviderBytes(provider), "provided");

  // A balanced pair brings the count back to 1, so the release callback must stay silent until the
  // release after it.
  CGDataProviderRetain(provider);
  CGDataProviderRelease(provider);
  EXPECT_EQ(log.releases, 0);
  CGDataProviderRelease(provider);
  EXPECT_EQ(log.releases, 1);
}

TEST(CGDataProvider, EmptyAndInvalidData) {
  CGDataProviderRef empty = CGDataProviderCreateWithData(nullptr, nullptr, 0, nullptr);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(ProviderBytes(empty), "");
  CGDataProviderRelease(empty);

  // Bytes that are missing are refused, and the release callback still lets go of info.
  CallbackLog log;
  EXPECT_EQ(CGDataProviderCreateWithData(&log, nullptr, 5, LogProviderRelease), nullptr);
  EXPECT_EQ(log.releases, 1);
  EXPECT_EQ(CGDataProviderCopyData(nullptr), nullptr);
  CGDataProviderRelease(nullptr);
}

TEST(CGGeometry, MakeAndCompare) {
  const CGRect rect = CGRectMake(1.5, -2, 3, 4.25);
  // 1.5, -2, 3 and 4.25 are exact in binary floating point, so plain equality is enough.
  EXPECT_EQ(rect.origin.x, 1.5);
  EXPECT_EQ(rect.origin.y, -2);
  EXPECT_EQ(rect.size.width, 3);
  EXPECT_EQ(rect.size.height, 4.25);
  EXPECT_TRUE(CGRectEqualToRect(rect, CGRect{CGPointMake(1.5, -2), CGSizeMake(3, 4.25)}));
  // Only the height differs, 4.25 against 4, so the comparison has to reach the last field.
  EXPECT_FALSE(CGRectEqualToRect(rect, CGRectMake(1.5, -2, 3, 4)));
  EXPECT_TRUE(CGRectEqualToRect(CGRectZero, CGRectMake(0, 0, 0, 0)));
  EXPECT_TRUE(CGPointEqualToPoint(CGPointZero, CGPointMake(0, 0)));
  EXPECT_TRUE(CGSizeEqualToSize(CGSizeZero, CGSizeMake(0, 0)));
  EXPECT_FALSE(CGPointEqualToPoint(CGPointMake(1, 2), CGPointMake(2, 1)));
}
