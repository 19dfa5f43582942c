// Tests of dispatch data: a copy, a buffer taken over and a borrowed buffer, and when each lets go.
#include <dispatch/dispatch.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

TEST(DispatchData, CopiesTakesOverOrBorrowsTheBufferAsItsDestructorSays) {
  const std::string text = "%!PS showpage";
  enum class Kind { copied, takenOver, borrowed };
  for (Kind kind : {Kind::copied, Kind::takenOver, Kind::borrowed}) {
    int destructions = 0;
    // Allocated with malloc because the takenOver case hands it to a destructor that calls free.
    // No terminator is copied, so later strings are built with an explicit size.
    char *buffer = static_cast<char *>(std::malloc(text.size()));
    std::memcpy(buffer, text.data(), text.size());
    dispatch_block_t destructor = DISPATCH_DATA_DESTRUCTOR_DEFAULT;
    if (kind == Kind::takenOver)
      destructor = DISPATCH_DATA_DESTRUCTOR_FREE;
    if (kind == Kind::borrowed)
      destructor = [&destructions] { ++destructions; };
    dispatch_data_t data = dispatch_data_create(buffer, text.size(), nullptr, destructor);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(dispatch_data_get_size(data), text.size());

    const void *bytes = nullptr;
    size_t size = 0;
    dispatch_data_t map = dispatch_data_create_map(data, &bytes, &size);
    ASSERT_EQ(size, text.size());
    EXPECT_EQ(std::string(static_cast<const char *>(bytes), size), text);
    // Only the copied case has storage of its own; the other two map the very buffer passed in.
    EXPECT_EQ(bytes == buffer, kind != Kind::copied);
    // The map holds the bytes as long as the data does.
    dispatch_release(data);
    EXPECT_EQ(destructions, 0);
    EXPECT_EQ(std::string(static_cast<const char *>(bytes), size), text);
    dispatch_release(map);
    // The map was the last holder, and the count is already 1 when its release returns.
    EXPECT_EQ(destructions, kind == Kind::borrowed ? 1 : 0);
    // In the takenOver case the data has freed the buffer, and a second free would be an error.
    if (kind != Kind::takenOver)
      std::free(buffer);
  }
}

TEST(DispatchData, RunsABorrowedBuffersDestructorOnTheGivenQueue) {
  dispatch_queue_t queue = dispatch_queue_create("data destructor", DISPATCH_QUEUE_SERIAL);
  static const char bytes[] = "borrowed";
  bool onQueue = false;
  const void *key = &onQueue;
  // The flag's address serves as both key and value, which makes it unique to this test.
  dispatch_queue_set_specific(queue, key, &onQueue, nullptr);
  // The bytes are static because the data only borrows them.
  dispatch_data_t data = dispatch_data_create(bytes, sizeof bytes, queue, [&onQueue, key] {
    onQueue = dispatch_get_specific(key) == &onQueue;
  });
  dispatch_release(data);
  // The destructor is queued by the release above; this empty turn waits for it before the flag is
  // read.
  dispatch_sync(queue, [] {});
  EXPECT_TRUE(onQueue);
  dispatch_release(queue);
}

} // namespace
