// Tests of XPC connections against a service served inside the test process: replies, order,
// cancel, finalizers, owner-only files, frames that do not decode and services that break the
// protocol.
#include "XPCTestSupport.h"

#include "compat/xpc/XPCMessageCodec.h"
#include "compat/xpc/XPCServiceListener.h"
#include "tests/support/PeakMemory.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>
#include <thread>

namespace {

using namespace tbx_test;
using namespace std::chrono_literals;

// Serves a small XPC service from the test process itself and checks both ends of its connections.
// The fixture points currentRecord at a fresh record and starts a listener; serveConnection then
// ties each connection it takes to that record, which test bodies poll while client-side objects
// arrive in EventLogs. Some tests bypass the client library and write raw frames to the service's
// socket, and others put a fake service in front of the client. Handlers run on other threads, so
// a record or log has to outlive the connections that write to it, hence the waits for finalizers
// and for the invalid-connection error.
constexpr const char *kInProcessName = "org.tabrix.test.InProcess";

// What the in-process service saw.
struct ServiceRecord {
  // Guards commands and errorEvents, which the event handler changes while a test thread may be
  // reading them. The two atomic counters are used without it.
  std::mutex mutex;
  std::vector<std::string> commands;
  int errorEvents = 0;
  // Raised when a connection is taken and matched by finalized when it is gone; the two are equal
  // once no service connection is left.
  std::atomic<int> accepted{0};
  std::atomic<int> finalized{0};
};

// serveConnection is handed nothing but the connection, so the record reaches it through this
// global. It must be set before a listener starts. Later events find the record through the
// connection's context instead.
ServiceRecord *currentRecord = nullptr;

// The context is the pointer serveConnection stored, so the record must still exist when the last
// finalizer runs.
void countFinalized(void *context) {
  static_cast<ServiceRecord *>(context)->finalized++;
}

// Answers "echo" with its "payload", records every command, and never answers "hold".
void serveConnection(xpc_connection_t connection) {
  // Counted before the finalizer is set, so finalized cannot run ahead of accepted.
  currentRecord->accepted++;
  xpc_connection_set_context(connection, currentRecord);
  xpc_connection_set_finalizer_f(connection, countFinalized);
  xpc_connection_set_event_handler(connection, [connection](xpc_object_t event) {
    auto *record = static_cast<ServiceRecord *>(xpc_connection_get_context(connection));
    std::lock_guard lock(record->mutex);
    // An error object is no dictionary, so it is counted and left before any key is looked up.
    if (xpc_get_type(event) == XPC_TYPE_ERROR) {
      ++record->errorEvents;
      return;
    }
    // A message without "msg" gives null here and is recorded as an empty string, so it still
    // counts as a command seen.
    const char *command = xpc_dictionary_get_string(event, "msg");
    record->commands.push_back(command ? command : "");
    if (command && std::string(command) == "echo") {
      // The reply is made from the request, which is what leads it back to the handler waiting for
      // that request rather than to the client's event handler.
      xpc_object_t reply = xpc_dictionary_create_reply(event);
      size_t length = 0;
      const void *payload = xpc_dictionary_get_data(event, "payload", &length);
      xpc_dictionary_set_data(reply, "payload", payload, length);
      xpc_connection_send_message(connection, reply);
      xpc_release(reply);
    }
  });
  // A connection starts suspended; context, finalizer and handler are all in place before the
  // first event can be delivered.
  xpc_connection_resume(connection);
}

class XPCConnectionTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Comes before the start, since a connection could be taken as soon as the listener is up.
    currentRecord = &record;
    std::string error;
    listener = XPCServiceListener::start(kInProcessName, serveConnection, error);
    ASSERT_TRUE(listener) << error;
  }
  // Every connection the service took must be finalized before its record goes.
  void TearDown() override {
    listener.reset();
    // Finalizers run asynchronously, so this polls for up to 3000 times 10 ms, 30 seconds. A
    // connection never finalized then fails the comparison below instead of hanging the test.
    for (int attempt = 0; attempt < 3000 && record.finalized.load() < record.accepted.load();
         ++attempt)
      std::this_thread::sleep_for(10ms);
    EXPECT_EQ(record.finalized.load(), record.accepted.load());
  }

  // The handler keeps a pointer to events, so the log must stay until the invalid-connection error
  // has arrived. The caller owns the connection returned and has to cancel and release it.
  xpc_connection_t connect(EventLog &events, dispatch_queue_t queue = nullptr) {
    xpc_connection_t connection = xpc_connection_create(kInProcessName, queue);
    xpc_connection_set_event_handler(connection, events.handler());
    xpc_connection_resume(connection);
    return connection;
  }

  // Waits until the service has seen count commands.
  bool serviceSaw(size_t count) {
    for (int attempt = 0; attempt < 3000; ++attempt) {
      {
        // The lock ends with this inner block, before the sleep, so that the service's handler can
        // add commands between two looks.
        std::lock_guard lock(record.mutex);
        if (record.commands.size() >= count)
          return true;
      }
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  // Members are destroyed in reverse order: the listener goes first, then the record its
  // connections write to, and last the scratch environment holding the socket's folder.
  XPCScratch scratch;
  ServiceRecord record;
  std::unique_ptr<XPCServiceListener> listener;
};

TEST_F(XPCConnectionTest, RequestsGetTheirRepliesInOrderOnTheGivenQueue) {
  EventLog events, replies;
  dispatch_queue_t replyQueue = dispatch_queue_create("replies", DISPATCH_QUEUE_SERIAL);
  xpc_connection_t connection = connect(events);
  // While the reply queue is busy no reply handler runs: they run on that queue.
  dispatch_semaphore_t gate = dispatch_semaphore_create(0);
  // The queue is serial, so this block holds back everything queued after it until the gate is
  // signalled.
  dispatch_async(replyQueue, [gate] { dispatch_semaphore_wait(gate, DISPATCH_TIME_FOREVER); });
  std::string payload(1 << 20, 'p');
  for (int index = 0; index < 3; ++index) {
    // The first byte marks each 1 MiB payload as 'a', 'b' or 'c', so a reply out of order shows in
    // the check of bytes[0].
    payload[0] = static_cast<char>('a' + index);
    xpc_object_t request = makeRequest("echo");
    xpc_dictionary_set_data(request, "payload", payload.data(), payload.size());
    xpc_connection_send_message_with_reply(connection, request, replyQueue, replies.handler());
    xpc_release(request);
  }
  // Half a second without a reply while the gate is shut; a wait that times out takes nothing from
  // the log, so the loop below still begins with the first reply.
  EXPECT_EQ(replies.waitForNext(500ms), nullptr);
  dispatch_semaphore_signal(gate);
  for (int index = 0; index < 3; ++index) {
    // The log holds the reference to each reply, so the loop does not release them.
    xpc_object_t reply = replies.waitForNext();
    ASSERT_EQ(xpc_get_type(reply), XPC_TYPE_DICTIONARY);
    size_t length = 0;
    const auto *bytes =
        static_cast<const char *>(xpc_dictionary_get_data(reply, "payload", &length));
    ASSERT_EQ(length, payload.size());
    EXPECT_EQ(bytes[0], 'a' + index);
  }
  // The block that waited on the gate has ended once the replies ran after it on its queue.
  dispatch_release(gate);
  xpc_connection_cancel(connection);
  xpc_release(connection);
  dispatch_release(replyQueue);
  EXPECT_EQ(events.waitForNext(), XPC_ERROR_CONNECTION_INVALID);
}

TEST_F(XPCConnectionTest, MessagesOfOneConnectionArriveInOrder) {
  EventLog events;
  xpc_connection_t connection = connect(events);
  for (int index = 0; index < 100; ++index) {
    xpc_object_t message = makeRequest(std::to_string(index).c_str());
    xpc_connection_send_message(connection, message);
    xpc_release(message);
  }
  // No command follows the hundredth, so the vector no longer grows while the loop below reads it
  // without the mutex.
  ASSERT_TRUE(serviceSaw(100));
  for (int index = 0; index < 100; ++index)
    EXPECT_EQ(record.commands[static_cast<size_t>(index)], std::to_string(index));
  xpc_connection_cancel(connection);
  xpc_release(connection);
  EXPECT_EQ(events.waitForNext(), XPC_ERROR_CONNECTION_INVALID);
}

TEST_F(XPCConnectionTest, CancelAnswersPendingRepliesAndTheHandlerOnceWithInvalid) {
  EventLog events, replies;
  xpc_connection_t connection = connect(events);
  xpc_object_t request = makeRequest("hold");
  xpc_connection_send_message_with_reply(connection, request, nullptr, replies.handler());
  // Waits until the request has reached the service, so that cancel meets a reply that is truly
  // pending and not a message still to be sent.
  ASSERT_TRUE(serviceSaw(1));
  xpc_connection_cancel(connection);
  // The second cancel must add nothing: the count of one event at the end would show a repeated
  // error.
  xpc_connection_cancel(connection);
  EXPECT_EQ(replies.waitForNext(), XPC_ERROR_CONNECTION_INVALID);
  EXPECT_EQ(events.waitForNext(), XPC_ERROR_CONNECTION_INVALID);
  // Requests after cancel are answered with the error too, and nothing else arrives.
  xpc_connection_send_message_with_reply(connection, request, nullptr, replies.handler());
  EXPECT_EQ(replies.waitForNext(), XPC_ERROR_CONNECTION_INVALID);
  EXPECT_EQ(events.waitForNext(300ms), nullptr);
  EXPECT_EQ(events.count(), 1u);
  xpc_release(request);
  xpc_release(connection);
}

TEST_F(XPCConnectionTest, AServiceConnectionIsFinalizedOnceWhenItsClientGoes) {
  EventLog events;
  xpc_connection_t connection = connect(events);
  // The service records "hello" without answering it, so the connection is known to be taken
  // before finalized is checked to be zero.
  xpc_object_t message = makeRequest("hello");
  xpc_connection_send_message(connection, message);
  xpc_release(message);
  ASSERT_TRUE(serviceSaw(1));
  EXPECT_EQ(record.finalized.load(), 0);
  xpc_connection_cancel(connection);
  xpc_release(connection);
  EXPECT_EQ(events.waitForNext(), XPC_ERROR_CONNECTION_INVALID);
  for (int attempt = 0; attempt < 3000 && record.finalized.load() == 0; ++attempt)
    std::this_thread::sleep_for(10ms);
  EXPECT_EQ(record.finalized.load(), 1);
  std::lock_guard lock(record.mutex);
  // The client's going reaches the service's handler as exactly one error event, beside the one
  // finalizer call.
  EXPECT_EQ(record.errorEvents, 1);
}

TEST_F(XPCConnectionTest, TheFolderAndSocketAreTheOwnersOnly) {
  struct stat folder {
  }, socket{};
  // lstat does not follow a symbolic link, so a link standing in for the folder or socket would
  // fail the type checks below.
  ASSERT_EQ(lstat(scratch.serviceFolder().c_str(), &folder), 0);
  ASSERT_EQ(
      lstat((scratch.serviceFolder() / (std::string(kInProcessName) + ".socket")).c_str(), &socket),
      0);
  EXPECT_TRUE(S_ISDIR(folder.st_mode));
  // The mask 07777 takes in the set-id and sticky bits as well, so the mode must be exactly 0700
  // with none of them set.
  EXPECT_EQ(folder.st_mode & 07777, 0700u);
  EXPECT_TRUE(S_ISSOCK(socket.st_mode));
  EXPECT_EQ(socket.st_mode & 07777, 0600u);
  EXPECT_EQ(folder.st_uid, geteuid());
}

// Writes bytes to the service's socket (then ends writing, when asked) and answers whether the
// service greeted the connection and then closed it.
bool serviceClosesAfter(const std::filesystem::path &socketPath, const std::vector<uint8_t> &bytes,
                        bool endWriting = false) {
  int descriptor = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Copies at most one byte less than the array holds; the zeroed structure then supplies the
  // terminating zero.
  std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
  if (connect(descriptor, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
    close(descriptor);
    return false;
  }
  // The service may close before everything is written; MSG_NOSIGNAL turns the resulting SIGPIPE,
  // which would end the test process, into an error code.
  send(descriptor, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  if (endWriting)
    shutdown(descriptor, SHUT_WR);
  // A service that keeps the connection open makes the read below time out after 30 seconds with
  // an errno other than ECONNRESET, which counts as not closed.
  timeval limit{30, 0};
  setsockopt(descriptor, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  uint8_t greeting[tbx_xpc::kFrameHeaderLength];
  // MSG_WAITALL gathers the full header even if it comes in pieces; a frame of length zero is the
  // greeting.
  bool greeted = recv(descriptor, greeting, sizeof greeting, MSG_WAITALL) == sizeof greeting &&
                 tbx_xpc::frameLength(greeting) == 0;
  char buffer[16];
  // Any byte after the greeting makes count positive, so a service that answers bad input instead
  // of closing fails too.
  ssize_t count = recv(descriptor, buffer, sizeof buffer, 0);
  // Closing with bytes still unread resets the connection instead of ending it.
  bool closed = count == 0 || (count < 0 && errno == ECONNRESET);
  close(descriptor);
  return greeted && closed;
}

// Peers that announce large messages and send little of them hold little of the service's
// memory: its buffer grows with what arrives, not with what was announced.
TEST_F(XPCConnectionTest, AnnouncedMessagesHoldOnlyWhatArrived) {
  auto socketPath = scratch.serviceFolder() / (std::string(kInProcessName) + ".socket");
  constexpr uint32_t kAnnounced = 200u << 20;
  // The length goes out lowest byte first: 200 MiB is 0x0C800000, sent as 00 00 80 0C.
  const uint8_t header[tbx_xpc::kFrameHeaderLength] = {kAnnounced & 0xff, (kAnnounced >> 8) & 0xff,
                                                       (kAnnounced >> 16) & 0xff, kAnnounced >> 24};
  // More than the socket's buffers hold: once it is sent, the service has read the header.
  const std::string part(1 << 20, 'x');
  const uint64_t peakBefore = tbx_test::peakResidentKiB();
  std::vector<int> peers;
  for (int index = 0; index < 8; ++index) {
    int descriptor = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    // The leading colons are needed because the fixture's own connect hides the socket function
    // inside its tests.
    ASSERT_EQ(::connect(descriptor, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(send(descriptor, header, sizeof header, MSG_NOSIGNAL),
              static_cast<ssize_t>(sizeof header));
    size_t sent = 0;
    // send may accept part of the bytes, so the loop goes on from where it stopped.
    while (sent < part.size()) {
      ssize_t count = send(descriptor, part.data() + sent, part.size() - sent, MSG_NOSIGNAL);
      ASSERT_GT(count, 0);
      sent += static_cast<size_t>(count);
    }
    // Kept open so that all eight unfinished messages are held at once when the peak is measured.
    peers.push_back(descriptor);
  }
  // A quarter of what the announcements claim, room enough for a sanitizer's shadow memory.
  EXPECT_LT(tbx_test::peakResidentKiB() - peakBefore, 400u * 1024)
      << "eight announced messages of 200 MiB";
  for (int descriptor : peers)
    close(descriptor);
}

TEST_F(XPCConnectionTest, RandomTruncatedAndOversizedFramesEndOnlyTheirConnection) {
  // The listener already runs, so this relies on the limit being looked up after SetUp. The second
  // frame below announces 01 00 01 00, lowest byte first: 65537, one byte over.
  scratch.set("TBX_XPC_MAX_MESSAGE_BYTES", "65536");
  auto socketPath = scratch.serviceFolder() / (std::string(kInProcessName) + ".socket");
  // A fixed seed gives the same frames on every run, so a failure can be repeated.
  std::mt19937 random(78);
  // Announces 4 GiB less one byte: refused from the header alone, never read.
  EXPECT_TRUE(serviceClosesAfter(socketPath, {0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3}));
  // Just over the limit set above.
  EXPECT_TRUE(serviceClosesAfter(socketPath, {0x01, 0x00, 0x01, 0x00}));
  std::vector<std::vector<uint8_t>> inputs;
  for (int round = 0; round < 30; ++round) {
    // Between 0 and 63 bytes, so the length fits the first header byte and the other three stay
    // zero.
    std::vector<uint8_t> payload(random() % 64);
    for (auto &byte : payload)
      byte = static_cast<uint8_t>(random());
    std::vector<uint8_t> frame = {static_cast<uint8_t>(payload.size()), 0, 0, 0};
    frame.insert(frame.end(), payload.begin(), payload.end());
    inputs.push_back(frame);
  }
  // A valid header whose payload stops short, and half a header.
  inputs.push_back({100, 0, 0, 0, 1, 2, 3});
  // These inputs, like the random ones, are sent with writing ended afterwards; otherwise the
  // service could go on waiting for the missing bytes, as with 3 sent of 100 announced.
  inputs.push_back({100, 0});
  for (const auto &input : inputs)
    EXPECT_TRUE(serviceClosesAfter(socketPath, input, true));

  // The service still serves a well-behaved client.
  EventLog events, replies;
  xpc_connection_t connection = connect(events);
  xpc_object_t request = makeRequest("echo");
  xpc_connection_send_message_with_reply(connection, request, nullptr, replies.handler());
  EXPECT_EQ(xpc_get_type(replies.waitForNext()), XPC_TYPE_DICTIONARY);
  xpc_release(request);
  xpc_connection_cancel(connection);
  xpc_release(connection);
  EXPECT_EQ(events.waitForNext(), XPC_ERROR_CONNECTION_INVALID);
}

// Services that break the protocol, played by a socket of the test's own, interrupt the client;
// one that ends every connection unread is given up on after a few connections.
TEST(XPCClientFraming, AServiceThatBreaksTheProtocolInterruptsTheClient) {
  const struct {
    const char *name;
    bool greets;
    bool sendsGarbage;
  } services[] = {
      {"garbage after the greeting", true, true},
      {"garbage in place of the greeting", false, true},
      {"every connection ended without a greeting", false, false},
  };
  for (const auto &service : services) {
    SCOPED_TRACE(service.name);
    XPCScratch scratch;
    std::filesystem::create_directories(scratch.serviceFolder());
    // create_directories leaves the mode to the umask, while a folder open to others is passed
    // over, as the folder tests further down show.
    chmod(scratch.serviceFolder().c_str(), 0700);
    // The file name is the service name the client asks for below plus ".socket"; that is how the
    // client finds this fake.
    auto socketPath = scratch.serviceFolder() / "org.tabrix.test.Garbage.socket";
    int listening = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(listening, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listening, 4), 0);
    std::atomic<bool> stopping{false};
    std::atomic<int> taken{0};
    std::thread fakeService([&service, listening, &stopping, &taken] {
      while (!stopping) {
        // Waits at most 100 ms at a time, so the thread notices stopping even when no client
        // comes.
        pollfd waiting{listening, POLLIN, 0};
        if (poll(&waiting, 1, 100) <= 0)
          continue;
        int client = accept(listening, nullptr, nullptr);
        ++taken;
        if (service.greets)
          send(client, tbx_xpc::kGreetingFrame, sizeof tbx_xpc::kGreetingFrame, MSG_NOSIGNAL);
        if (service.sendsGarbage) {
          // The header announces nine bytes and nine follow, so the frame is complete and it is
          // its content that has to be refused.
          const uint8_t garbage[] = {9, 0, 0, 0, 0xde, 0xad, 0xbe, 0xef, 0, 1, 2, 3, 4};
          send(client, garbage, sizeof garbage, MSG_NOSIGNAL);
          char buffer[256];
          // Reads until the client closes its end, so the break comes from the client's refusal of
          // the garbage and not from this side hanging up first.
          while (recv(client, buffer, sizeof buffer, 0) > 0) {
          }
        }
        close(client);
      }
    });
    expectRequestInterrupted("org.tabrix.test.Garbage", "anything");
    stopping = true;
    // The thread still polls the listening socket, so it is joined before that socket is closed.
    fakeService.join();
    close(listening);
    // Garbage must end the matter on the first connection, while one closed without a greeting
    // makes the client try again, so more than one is taken.
    if (service.sendsGarbage)
      EXPECT_EQ(taken.load(), 1);
    else
      EXPECT_GT(taken.load(), 1) << "the client connected again";
  }
}

// Whoever holds the folder's name first, it is never used: the service and its clients meet in
// a fresh private folder beside it, which every process of the user finds.
TEST(XPCPrivateFolder, ATakenFolderNameIsNeverUsed) {
  const struct {
    const char *name;
    bool needsRoot;
    void (*plant)(const std::filesystem::path &folder);
  } takers[] = {
      {"another user's folder", true,
       [](const std::filesystem::path &folder) {
         std::filesystem::create_directories(folder);
         ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
       }},
      {"a folder open to others", false,
       [](const std::filesystem::path &folder) {
         std::filesystem::create_directories(folder);
         chmod(folder.c_str(), 0755);
       }},
  };
  for (const auto &taker : takers) {
    SCOPED_TRACE(taker.name);
    // Giving a folder to another user takes root, so without it this case is skipped and the other
    // still runs.
    if (taker.needsRoot && geteuid() != 0)
      continue;
    XPCScratch scratch;
    // Planted before the listener starts, so the service finds the name already taken.
    taker.plant(scratch.serviceFolder());
    ServiceRecord record;
    currentRecord = &record;
    std::string error;
    auto listener = XPCServiceListener::start(kInProcessName, serveConnection, error);
    ASSERT_TRUE(listener) << error;
    xpc_object_t reply = requestOnce(kInProcessName, "echo");
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(xpc_get_type(reply), XPC_TYPE_DICTIONARY);
    xpc_release(reply);
    listener.reset();
    EXPECT_TRUE(std::filesystem::is_empty(scratch.serviceFolder())) << "nothing went into it";
    size_t freshFolders = 0;
    // rfind from position 0 tests for a prefix. The planted folder is named "tbx-xpc" without the
    // final dash and is not counted; a single match means that service and client settled on the
    // same fresh folder.
    for (const auto &entry : std::filesystem::directory_iterator(scratch.runtime()))
      freshFolders += entry.path().filename().string().rfind("tbx-xpc-", 0) == 0;
    EXPECT_EQ(freshFolders, 1u);
    // The record is local to this pass of the loop, so the finalizers that write to it have to
    // finish before it goes.
    for (int attempt = 0; attempt < 3000 && record.finalized.load() < record.accepted.load();
         ++attempt)
      std::this_thread::sleep_for(10ms);
  }
}

TEST(XPCPrivateFolder, ARuntimeFolderOpenToOthersIsPassedOver) {
  XPCScratch scratch;
  // Undoes the 0700 that the scratch environment gave the runtime folder; the service must then
  // use a folder under the temporary one, named for the user id, such as tbx-xpc-1000 for user
  // 1000.
  chmod(scratch.runtime().c_str(), 0755);
  ServiceRecord record;
  currentRecord = &record;
  std::string error;
  auto listener = XPCServiceListener::start(kInProcessName, serveConnection, error);
  ASSERT_TRUE(listener) << error;
  EXPECT_FALSE(std::filesystem::exists(scratch.serviceFolder()));
  EXPECT_TRUE(
      std::filesystem::exists(scratch.temporary() / ("tbx-xpc-" + std::to_string(geteuid()))));
}

} // namespace
