// Drives Pagewright's handlers and their connections through the XPC stand-in inside the test
// process: converters per connection, retries, finalizers and ignored events.
#include "PagewrightTestSupport.h"

#include "compat/xpc/XPCServiceListener.h"
#include "psconvert/Pagewright.h"
#include "tests/support/ScratchEnvironment.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace tbx_test;
using namespace std::chrono_literals;

constexpr const char *kInProcessName = "org.tabrix.test.PagewrightInProcess";

class PagewrightHandlerTest : public ::testing::Test {
protected:
  void SetUp() override {
    Pagewright::SetConversionObserver([this](const Pagewright &pagewright) {
      std::lock_guard lock(mutex);
      conversions.push_back({&pagewright, pagewright.converter()});
    });
    std::string error;
    listener = XPCServiceListener::start(kInProcessName, Pagewright::Listener, error);
    ASSERT_TRUE(listener) << error;
    program = readFile(fixture("box.eps"));
  }
  void TearDown() override {
    listener.reset();
    Pagewright::SetConversionObserver(nullptr);
  }
  std::vector<std::pair<const Pagewright *, CGPSConverterRef>> seen() {
    std::lock_guard lock(mutex);
    return conversions;
  }
  // Sends a valid request and waits for its reply, which comes after everything sent before.
  void expectAnswered(RecordingClient &client) {
    xpc_object_t request = convertRequest(&program);
    xpc_object_t reply = client.waitFor(client.send(request));
    xpc_release(request);
    ASSERT_EQ(xpc_get_type(reply), XPC_TYPE_DICTIONARY);
    size_t length = 0;
    EXPECT_NE(xpc_dictionary_get_data(reply, "PDFData", &length), nullptr);
    EXPECT_GT(length, 100u);
  }

  PagewrightScratch scratch;
  std::mutex mutex;
  std::vector<std::pair<const Pagewright *, CGPSConverterRef>> conversions;
  std::unique_ptr<XPCServiceListener> listener;
  std::string program;
};

TEST_F(PagewrightHandlerTest, ARequestWithoutPostScriptReachesTheConverterTwiceAndIsRefused) {
  RecordingClient client(kInProcessName);
  xpc_object_t request = convertRequest(nullptr);
  int refused = client.send(request);
  xpc_release(request);
  expectAnswered(client);
  xpc_object_t answer = client.outcomeOf(refused);
  ASSERT_NE(answer, nullptr);
  ASSERT_EQ(xpc_get_type(answer), XPC_TYPE_DICTIONARY);
  EXPECT_EQ(xpc_dictionary_get_value(answer, "PDFData"), nullptr);
  EXPECT_STREQ(xpc_dictionary_get_string(answer, "Error"), "there is no PostScript to convert");
  EXPECT_EQ(seen().size(), 3u);
}

TEST_F(PagewrightHandlerTest, AConnectionKeepsOneConverterAndAnotherGetsItsOwn) {
  RecordingClient first(kInProcessName);
  expectAnswered(first);
  expectAnswered(first);
  RecordingClient second(kInProcessName);
  expectAnswered(second);
  auto conversions = seen();
  ASSERT_EQ(conversions.size(), 3u);
  EXPECT_EQ(conversions[0], conversions[1]);
  EXPECT_NE(conversions[0].first, conversions[2].first);
  EXPECT_NE(conversions[0].second, conversions[2].second);
  EXPECT_NE(conversions[0].second, nullptr);
}

TEST_F(PagewrightHandlerTest, TheFinalizerDeletesTheConnectionsObjectWhenItEnds) {
  CGPSConverterRef converter = nullptr;
  {
    RecordingClient client(kInProcessName);
    expectAnswered(client);
    converter = seen().at(0).second;
    // Held here as well, so its count shows when the connection's object lets go.
    CFRetain(converter);
    EXPECT_EQ(CFGetRetainCount(converter), 2);
  }
  for (int attempt = 0; attempt < 3000 && CFGetRetainCount(converter) > 1; ++attempt)
    std::this_thread::sleep_for(10ms);
  EXPECT_EQ(CFGetRetainCount(converter), 1);
  CFRelease(converter);
  Pagewright::Finalizer(nullptr);
}

TEST_F(PagewrightHandlerTest, OtherCommandsMessagesWithoutMsgAndErrorsAreIgnored) {
  RecordingClient client(kInProcessName);
  xpc_object_t other = convertRequest(&program, "render");
  xpc_object_t withoutMsg = convertRequest(&program, nullptr);
  int otherIndex = client.send(other);
  int withoutMsgIndex = client.send(withoutMsg);
  xpc_release(other);
  xpc_release(withoutMsg);
  expectAnswered(client);
  EXPECT_EQ(client.outcomeOf(otherIndex), nullptr);
  EXPECT_EQ(client.outcomeOf(withoutMsgIndex), nullptr);
  // Only the valid request reached a converter.
  EXPECT_EQ(seen().size(), 1u);

  // An error event makes no object for its connection.
  xpc_connection_t unused = xpc_connection_create(kInProcessName, nullptr);
  Pagewright::HandleEvent(unused, XPC_ERROR_CONNECTION_INTERRUPTED);
  Pagewright::HandleEvent(unused, XPC_ERROR_CONNECTION_INVALID);
  EXPECT_EQ(xpc_connection_get_context(unused), nullptr);
  xpc_release(unused);
}

// Waits until the count is the one wanted; false when it is not within a minute.
bool countBecomes(size_t (*count)(), size_t wanted) {
  for (int attempt = 0; attempt < 6000; ++attempt) {
    if (count() == wanted)
      return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

// With one slot, a second client waits its turn; a client that goes while waiting leaves the
// queue, and one that goes while converting ends its interpreter at once (the time limit would
// let it run for five minutes), after which the next client is served.
TEST_F(PagewrightHandlerTest, TheCapQueuesConversionsAndAClientThatGoesEndsItsOwn) {
  scratch.set("TBX_PS_CONVERSION_CONCURRENCY", "1");
  scratch.set("TBX_PS_CONVERSION_TIME_LIMIT", "300");
  const std::string loop = readFile(fixture("endless-loop.ps"));
  auto converting = std::make_unique<RecordingClient>(kInProcessName);
  xpc_object_t endless = convertRequest(&loop);
  converting->send(endless);
  ASSERT_TRUE(countBecomes(Pagewright::ConversionsRunning, 1));

  auto queued = std::make_unique<RecordingClient>(kInProcessName);
  queued->send(endless);
  ASSERT_TRUE(countBecomes(Pagewright::ConversionsWaiting, 1));
  EXPECT_EQ(Pagewright::ConversionsRunning(), 1u);
  queued.reset();
  EXPECT_TRUE(countBecomes(Pagewright::ConversionsWaiting, 0));
  EXPECT_EQ(Pagewright::ConversionsRunning(), 1u);

  RecordingClient next(kInProcessName);
  xpc_object_t valid = convertRequest(&program);
  int answer = next.send(valid);
  ASSERT_TRUE(countBecomes(Pagewright::ConversionsWaiting, 1));
  converting.reset();
  EXPECT_TRUE(countBecomes(Pagewright::ConversionsWaiting, 0));
  xpc_object_t reply = next.waitFor(answer);
  ASSERT_EQ(xpc_get_type(reply), XPC_TYPE_DICTIONARY);
  EXPECT_NE(xpc_dictionary_get_data(reply, "PDFData", nullptr), nullptr);
  EXPECT_TRUE(countBecomes(Pagewright::ConversionsRunning, 0));
  // The endless program reached a converter once: its retry was not tried after the cancel.
  EXPECT_EQ(seen().size(), 2u);
  xpc_release(valid);
  xpc_release(endless);
}

} // namespace
