// The service side of XPC: accepts the clients of one service on its socket and hands each
// connection to the service's handler. xpc_main runs one for the program; tests run one inside
// their own process to drive a service's handler through real connections.
#pragma once

#include <xpc/xpc.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class XPCServiceListener {
public:
  // Serves name inside this process on a thread of its own: binds the service's socket in the
  // private folder as a started service would. Null, with the reason in error, when it cannot.
  static std::unique_ptr<XPCServiceListener>
  start(const std::string &name, xpc_connection_handler_t handler, std::string &error);
  // Stops accepting and removes the socket; connections already made go on.
  ~XPCServiceListener();
  XPCServiceListener(const XPCServiceListener &) = delete;
  XPCServiceListener &operator=(const XPCServiceListener &) = delete;

  // Accepts clients on the calling thread for ever; once no connection has been open for the
  // idle period (TBX_XPC_IDLE_EXIT_SECONDS, 60 by default), removes the socket and ends the
  // process, as the platform's service manager ends an idle service.
  [[noreturn]] static void serveUntilIdle(int listening, const std::string &name,
                                          xpc_connection_handler_t handler);

private:
  struct Activity {
    std::mutex mutex;
    int openConnections = 0;
    std::chrono::steady_clock::time_point lastClosed = std::chrono::steady_clock::now();
  };

  XPCServiceListener(int listening, std::string socketPath, xpc_connection_handler_t handler);
  // Accepts every client waiting now; answers whether there was one.
  bool acceptWaiting();
  bool isIdleFor(std::chrono::duration<double> period);

  const int listening_;
  const std::string socketPath_;
  const xpc_connection_handler_t handler_;
  const std::shared_ptr<Activity> activity_ = std::make_shared<Activity>();
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};
