// Helpers for Pagewright's tests: a scratch environment for the real service, fixtures, and a
// client connection that records the replies to its requests.
#pragma once

#include "psconvert/PagewrightServiceName.h"
#include "tests/support/ScratchEnvironment.h"

#include <dispatch/dispatch.h>
#include <xpc/xpc.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace tbx_test {

inline std::filesystem::path fixture(const std::string &name) {
  return std::filesystem::path(TBX_SOURCE_DIR) / "tests/psconvert/fixtures" / name;
}

// A scratch environment whose services come from build/libexec, with a private runtime folder;
// services end soon after their last connection so that no test leaves one behind for long.
class PagewrightScratch : public ScratchEnvironment {
public:
  PagewrightScratch() {
    std::filesystem::create_directories(root() / "runtime");
    chmod((root() / "runtime").c_str(), 0700);
    set("XDG_RUNTIME_DIR", (root() / "runtime").string());
    set("TBX_XPC_SERVICES_DIR", std::string(TBX_BUILD_DIR) + "/libexec");
    set("TBX_XPC_IDLE_EXIT_SECONDS", "2");
    // Far above what any fixture needs on a loaded machine; tests of the limit set their own.
    set("TBX_PS_CONVERSION_TIME_LIMIT", "60");
  }
};

// One client connection; each request's outcome (a reply or an error) is kept by number.
class RecordingClient {
public:
  explicit RecordingClient(const char *serviceName = kPagewrightServiceName)
      : queue_(dispatch_queue_create("recording client", DISPATCH_QUEUE_SERIAL)),
        connection_(xpc_connection_create(serviceName, queue_)),
        arrived_(dispatch_semaphore_create(0)) {
    xpc_connection_set_event_handler(connection_, [](xpc_object_t) {});
    xpc_connection_resume(connection_);
  }
  ~RecordingClient() {
    xpc_connection_cancel(connection_);
    // The cancel answers what is still pending; wait for it so no handler outlives this object.
    dispatch_sync(queue_, [] {});
    xpc_release(connection_);
    for (auto &[index, outcome] : outcomes_)
      xpc_release(outcome);
    dispatch_release(arrived_);
    dispatch_release(queue_);
  }
  RecordingClient(const RecordingClient &) = delete;
  RecordingClient &operator=(const RecordingClient &) = delete;

  // Sends a request; the answer is kept under the number returned.
  int send(xpc_object_t request) {
    int index = next_++;
    xpc_connection_send_message_with_reply(connection_, request, queue_,
                                           [this, index](xpc_object_t outcome) {
                                             {
                                               std::lock_guard lock(mutex_);
                                               outcomes_[index] = xpc_retain(outcome);
                                             }
                                             dispatch_semaphore_signal(arrived_);
                                           });
    return index;
  }
  // Waits until request index has an answer; null when none came in time.
  xpc_object_t waitFor(int index, std::chrono::seconds limit = std::chrono::seconds(120)) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      if (xpc_object_t outcome = outcomeOf(index))
        return outcome;
      if (std::chrono::steady_clock::now() > deadline)
        return nullptr;
      dispatch_semaphore_wait(arrived_, dispatch_time(DISPATCH_TIME_NOW, 100000000));
    }
  }
  xpc_object_t outcomeOf(int index) {
    std::lock_guard lock(mutex_);
    auto found = outcomes_.find(index);
    return found == outcomes_.end() ? nullptr : found->second;
  }

private:
  dispatch_queue_t queue_;
  xpc_connection_t connection_;
  dispatch_semaphore_t arrived_;
  std::mutex mutex_;
  std::map<int, xpc_object_t> outcomes_;
  int next_ = 0;
};

// The children of a process, of all its threads.
inline std::vector<pid_t> childrenOf(pid_t pid) {
  std::vector<pid_t> children;
  std::error_code failure;
  for (const auto &task :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", failure)) {
    std::ifstream list(task.path() / "children");
    for (pid_t child = 0; list >> child;)
      children.push_back(child);
  }
  return children;
}

// A "convert" request (with "PSData" unless program is null).
inline xpc_object_t convertRequest(const std::string *program, const char *msg = "convert") {
  xpc_object_t request = xpc_dictionary_create(nullptr, nullptr, 0);
  if (msg)
    xpc_dictionary_set_string(request, "msg", msg);
  if (program)
    xpc_dictionary_set_data(request, "PSData", program->data(), program->size());
  return request;
}

} // namespace tbx_test
