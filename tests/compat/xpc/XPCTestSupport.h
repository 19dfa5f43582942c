// Helpers for the XPC stand-in's tests: a scratch environment with a private runtime folder and
// the test services folder, and recorders of events and replies.
#pragma once

#include "tests/support/ScratchEnvironment.h"

#include <dispatch/dispatch.h>
#include <gtest/gtest.h>
#include <xpc/xpc.h>

#include <sys/stat.h>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

namespace tbx_test {

constexpr const char *kTestServiceName = "org.tabrix.test.XPCTestService";

// HOME, TMPDIR and XDG_RUNTIME_DIR in a scratch folder; services come from the test services
// folder and end after idleSeconds without a connection.
class XPCScratch : public ScratchEnvironment {
public:
  explicit XPCScratch(const std::string &idleSeconds = "2") {
    std::filesystem::create_directories(runtime());
    chmod(runtime().c_str(), 0700);
    set("XDG_RUNTIME_DIR", runtime().string());
    set("TBX_XPC_SERVICES_DIR", std::string(TBX_BUILD_DIR) + "/tests/xpc-services");
    set("TBX_XPC_IDLE_EXIT_SECONDS", idleSeconds);
  }
  std::filesystem::path runtime() const { return root() / "runtime"; }
  std::filesystem::path serviceFolder() const { return runtime() / "tbx-xpc"; }
};

// Keeps every object handed to a handler (retained) and lets a test wait for the next one.
class EventLog {
public:
  EventLog() : arrived_(dispatch_semaphore_create(0)) {}
  ~EventLog() {
    for (xpc_object_t event : events_)
      xpc_release(event);
    dispatch_release(arrived_);
  }
  EventLog(const EventLog &) = delete;
  EventLog &operator=(const EventLog &) = delete;

  // Objects keep arriving until the connection's invalid-connection error: a test waits for it
  // before the log goes.
  xpc_handler_t handler() {
    return [this](xpc_object_t event) {
      {
        std::lock_guard lock(mutex_);
        events_.push_back(xpc_retain(event));
      }
      dispatch_semaphore_signal(arrived_);
    };
  }
  // The next object, or null when none arrives within the time given.
  xpc_object_t waitForNext(std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    if (dispatch_semaphore_wait(
            arrived_, dispatch_time(DISPATCH_TIME_NOW, std::chrono::nanoseconds(limit).count())) !=
        0)
      return nullptr;
    std::lock_guard lock(mutex_);
    return events_[taken_++];
  }
  size_t count() {
    std::lock_guard lock(mutex_);
    return events_.size();
  }

private:
  std::mutex mutex_;
  std::vector<xpc_object_t> events_;
  size_t taken_ = 0;
  dispatch_semaphore_t arrived_;
};

// A request dictionary with "msg" set.
inline xpc_object_t makeRequest(const char *command) {
  xpc_object_t request = xpc_dictionary_create(nullptr, nullptr, 0);
  xpc_dictionary_set_string(request, "msg", command);
  return request;
}

// Sends one request on a new connection to the service and closes it again; answers the reply
// (retained: the caller releases it), or null when none came.
inline xpc_object_t requestOnce(const char *service, const char *command) {
  EventLog events, replies;
  xpc_connection_t connection = xpc_connection_create(service, nullptr);
  xpc_connection_set_event_handler(connection, events.handler());
  xpc_connection_resume(connection);
  xpc_object_t request = makeRequest(command);
  xpc_connection_send_message_with_reply(connection, request, nullptr, replies.handler());
  xpc_object_t reply = replies.waitForNext();
  if (reply)
    xpc_retain(reply);
  xpc_connection_cancel(connection);
  events.waitForNext();
  xpc_release(request);
  xpc_release(connection);
  return reply;
}

// Sends command with a reply on a new connection to service, whose end must interrupt it: the
// reply and then an event carry the interrupted error, and cancel gives the invalid one.
inline void expectRequestInterrupted(const char *service, const char *command) {
  EventLog events, replies;
  xpc_connection_t connection = xpc_connection_create(service, nullptr);
  xpc_connection_set_event_handler(connection, events.handler());
  xpc_connection_resume(connection);
  xpc_object_t request = makeRequest(command);
  xpc_connection_send_message_with_reply(connection, request, nullptr, replies.handler());
  EXPECT_EQ(replies.waitForNext(), XPC_ERROR_CONNECTION_INTERRUPTED);
  // Waited for before cancel, after which no event but the invalid-connection error comes.
  EXPECT_EQ(events.waitForNext(), XPC_ERROR_CONNECTION_INTERRUPTED);
  xpc_connection_cancel(connection);
  EXPECT_EQ(events.waitForNext(), XPC_ERROR_CONNECTION_INVALID);
  xpc_release(request);
  xpc_release(connection);
}

} // namespace tbx_test
