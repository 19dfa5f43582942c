// Accepting a service's clients: only peers of this user are taken, and a started service ends
// after an idle period under the start lock, so no client connects to a service that is leaving.
#include "XPCServiceListener.h"

#include "XPCConnection.h"
#include "XPCMessageCodec.h"
#include "XPCServiceLocation.h"
#include "XPCServiceSocket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

namespace {

constexpr int kPollMilliseconds = 100;

std::chrono::duration<double> idlePeriod() {
  constexpr double kDefaultSeconds = 60;
  const char *setting = std::getenv("TBX_XPC_IDLE_EXIT_SECONDS");
  if (!setting || !*setting)
    return std::chrono::duration<double>(kDefaultSeconds);
  char *rest = nullptr;
  double seconds = std::strtod(setting, &rest);
  return std::chrono::duration<double>(*rest == '\0' && seconds > 0 ? seconds : kDefaultSeconds);
}

bool waitForClient(int listening) {
  pollfd waiting{listening, POLLIN, 0};
  return poll(&waiting, 1, kPollMilliseconds) > 0;
}

// Tells the client that this instance, alive now, took its connection. A fresh socket has room
// for the few bytes, so this never waits.
bool greet(int client) {
  const auto length = static_cast<ssize_t>(sizeof tbx_xpc::kGreetingFrame);
  return send(client, tbx_xpc::kGreetingFrame, sizeof tbx_xpc::kGreetingFrame, MSG_NOSIGNAL) ==
         length;
}

} // namespace

XPCServiceListener::XPCServiceListener(int listening, std::string socketPath,
                                       xpc_connection_handler_t handler)
    : listening_(listening), socketPath_(std::move(socketPath)), handler_(std::move(handler)) {
  fcntl(listening_, F_SETFL, fcntl(listening_, F_GETFL) | O_NONBLOCK);
}

std::unique_ptr<XPCServiceListener> XPCServiceListener::start(const std::string &name,
                                                              xpc_connection_handler_t handler,
                                                              std::string &error) {
  std::optional<std::string> folder = tbx_xpc::privateServiceFolder(error);
  if (!folder)
    return nullptr;
  std::string socketPath = tbx_xpc::serviceSocketPath(*folder, name);
  tbx_xpc::ServiceLock lock(*folder, name);
  int existing = -1;
  if (tbx_xpc::connectServiceSocket(socketPath, existing, error) ==
      tbx_xpc::ConnectOutcome::connected) {
    close(existing);
    error = "an instance of " + name + " is running already";
    return nullptr;
  }
  int listening = tbx_xpc::bindServiceSocket(socketPath, error);
  if (listening < 0)
    return nullptr;
  std::unique_ptr<XPCServiceListener> listener(
      new XPCServiceListener(listening, socketPath, std::move(handler)));
  listener->thread_ = std::thread([raw = listener.get()] {
    while (!raw->stopping_) {
      if (waitForClient(raw->listening_))
        raw->acceptWaiting();
    }
  });
  return listener;
}

XPCServiceListener::~XPCServiceListener() {
  stopping_ = true;
  if (thread_.joinable())
    thread_.join();
  unlink(socketPath_.c_str());
  close(listening_);
}

bool XPCServiceListener::acceptWaiting() {
  bool accepted = false;
  for (;;) {
    int client = accept4(listening_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0)
      return accepted;
    accepted = true;
    if (!tbx_xpc::peerIsThisUser(client) || !greet(client)) {
      close(client);
      continue;
    }
    {
      std::lock_guard lock(activity_->mutex);
      ++activity_->openConnections;
    }
    auto *connection = new _xpc_connection_s(client, [activity = activity_] {
      std::lock_guard lock(activity->mutex);
      --activity->openConnections;
      activity->lastClosed = std::chrono::steady_clock::now();
    });
    handler_(connection);
    // The handler resumed the connection, whose reader keeps it while the client is there.
    xpc_release(connection);
  }
}

bool XPCServiceListener::isIdleFor(std::chrono::duration<double> period) {
  std::lock_guard lock(activity_->mutex);
  return activity_->openConnections == 0 &&
         std::chrono::steady_clock::now() - activity_->lastClosed >= period;
}

void XPCServiceListener::serveUntilIdle(int listening, const std::string &name,
                                        xpc_connection_handler_t handler) {
  std::string error;
  std::optional<std::string> folder = tbx_xpc::privateServiceFolder(error);
  if (!folder)
    _exit(1);
  XPCServiceListener listener(listening, tbx_xpc::serviceSocketPath(*folder, name),
                              std::move(handler));
  const auto period = idlePeriod();
  for (;;) {
    if (waitForClient(listening)) {
      listener.acceptWaiting();
      continue;
    }
    if (!listener.isIdleFor(period))
      continue;
    // Under the start lock no client can be between finding this instance and connecting to
    // it: one already queued is served, otherwise the socket goes and the next client starts a
    // new instance.
    tbx_xpc::ServiceLock lock(*folder, name);
    if (listener.acceptWaiting())
      continue;
    unlink(listener.socketPath_.c_str());
    _exit(0);
  }
}
