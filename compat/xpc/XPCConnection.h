// The object behind xpc_connection_t, shared by the client and the service side.
#pragma once

#include "XPCObject.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>

struct _xpc_connection_s;

namespace tbx_xpc {
// The connection behind object, or null when it is none.
_xpc_connection_s *asConnection(xpc_object_t object);
} // namespace tbx_xpc

struct _xpc_connection_s final : xpc_object_s {
  // A client's connection to the service called name, delivering on queue (retained).
  _xpc_connection_s(std::string serviceName, dispatch_queue_t queue);
  // A service's connection to one client over a connected socket; tornDown runs when the object
  // goes away.
  _xpc_connection_s(int connectedSocket, std::function<void()> tornDown);
  ~_xpc_connection_s() override;

  void setEventHandler(xpc_handler_t handler);
  void resume();
  void send(xpc_object_t message, dispatch_queue_t replyQueue, xpc_handler_t replyHandler);
  void cancel();

  const std::string name;
  void *context = nullptr;
  xpc_finalizer_t finalizer = nullptr;

private:
  enum class State { created, running, interrupted, cancelled };
  struct PendingReply {
    dispatch_queue_t queue; // retained
    xpc_handler_t handler;
  };

  void readMessages();
  // Ends the connection after its peer went away or sent what does not decode.
  void endWithError(const std::string &reason);
  void deliverEvent(xpc_object_t event, bool finalEvent);
  void deliverReply(uint64_t identifier, tbx_xpc::ObjectReference reply);
  void failPendingReplies(xpc_object_t error);
  bool writeFrame(const std::vector<uint8_t> &frame);

  const bool isClient_;
  dispatch_queue_t queue_;
  std::function<void()> tornDown_;
  std::mutex mutex_;
  State state_ = State::created;
  int socket_ = -1;
  xpc_handler_t eventHandler_;
  uint64_t nextIdentifier_ = 1;
  std::map<uint64_t, PendingReply> pendingReplies_;
  std::mutex writeMutex_;
};
