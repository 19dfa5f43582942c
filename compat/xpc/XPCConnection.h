// The object behind xpc_connection_t, shared by the client and the service side.
#pragma once

#include "XPCMessageCodec.h"
#include "XPCObject.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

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
  bool receive(uint8_t *buffer, size_t length);
  // Waits for the service's greeting. While the connection ends without one, the instance it
  // reached was going away and never read it: connects again, a few times at most, and sends
  // what was sent so far once more. False when the connection ended instead.
  bool awaitGreeting();
  // Puts descriptor in place of the socket that ended and writes the kept frames to it; false,
  // with descriptor closed, when the connection was cancelled meanwhile.
  bool replaceSocket(int descriptor);
  // Ends the connection after its peer went away or sent what does not decode.
  void endWithError(const std::string &reason);
  void deliverEvent(xpc_object_t event, bool finalEvent);
  void deliverReply(uint64_t identifier, tbx_xpc::ObjectReference reply);
  void failPendingReplies(xpc_object_t error);
  // Called with writeMutex_ held.
  bool writeFrame(const tbx_xpc::EncodedFrame &frame);

  const bool isClient_;
  dispatch_queue_t queue_;
  std::function<void()> tornDown_;
  std::mutex mutex_;
  State state_ = State::created;
  int socket_ = -1;
  xpc_handler_t eventHandler_;
  uint64_t nextIdentifier_ = 1;
  std::map<uint64_t, PendingReply> pendingReplies_;
  // Orders the writes to the socket and guards what follows; taken before mutex_ when both are.
  std::mutex writeMutex_;
  bool greeted_;
  // What a client sent before the greeting, to be sent again should the instance never take it.
  std::vector<tbx_xpc::EncodedFrame> keptFrames_;
};
