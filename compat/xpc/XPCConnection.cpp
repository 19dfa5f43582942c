// XPC connections: a reader thread per connection turns frames into events on the connection's
// queue; replies are matched to their requests by number.
#include "XPCConnection.h"

#include "XPCMessageCodec.h"
#include "XPCServiceLaunch.h"

#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <thread>

using tbx_xpc::ObjectReference;

namespace {

constexpr size_t kFirstReadLength = 64 * 1024;
// Connections a client makes before it gives up on instances that end without taking them: one
// that was going away and one that fails as it starts.
constexpr int kConnectAttempts = 3;

// A message's buffer, grown by realloc: glibc grows a large block by remapping its pages, so
// growing it copies nothing and touches no page twice (a vector's growth does both, which on a
// message of megabytes costs more than the transfer).
class MessageBuffer {
public:
  MessageBuffer() = default;
  MessageBuffer(const MessageBuffer &) = delete;
  MessageBuffer &operator=(const MessageBuffer &) = delete;
  ~MessageBuffer() { std::free(bytes_); }

  bool resize(size_t length) {
    void *grown = std::realloc(bytes_, length);
    if (!grown)
      return false;
    bytes_ = static_cast<uint8_t *>(grown);
    length_ = length;
    return true;
  }
  uint8_t *data() { return bytes_; }
  size_t size() const { return length_; }
  // Hands the bytes over to data that frees them when it goes; the buffer is empty after.
  dispatch_data_t release() {
    dispatch_data_t data =
        dispatch_data_create(bytes_, length_, nullptr, DISPATCH_DATA_DESTRUCTOR_FREE);
    bytes_ = nullptr;
    length_ = 0;
    return data;
  }

private:
  uint8_t *bytes_ = nullptr;
  size_t length_ = 0;
};

} // namespace

_xpc_connection_s::_xpc_connection_s(std::string serviceName, dispatch_queue_t queue)
    : xpc_object_s(XPC_TYPE_CONNECTION), name(std::move(serviceName)), isClient_(true),
      queue_(queue), greeted_(false) {
  if (queue_)
    dispatch_retain(queue_);
  else
    queue_ = dispatch_queue_create(("xpc connection " + name).c_str(), DISPATCH_QUEUE_SERIAL);
}

_xpc_connection_s::_xpc_connection_s(int connectedSocket, std::function<void()> tornDown)
    : xpc_object_s(XPC_TYPE_CONNECTION), isClient_(false),
      queue_(dispatch_queue_create("xpc peer connection", DISPATCH_QUEUE_SERIAL)),
      tornDown_(std::move(tornDown)), socket_(connectedSocket), greeted_(true) {}

_xpc_connection_s::~_xpc_connection_s() {
  if (finalizer)
    finalizer(context);
  if (socket_ >= 0)
    close(socket_);
  for (auto &[identifier, pending] : pendingReplies_)
    dispatch_release(pending.queue);
  dispatch_release(queue_);
  if (tornDown_)
    tornDown_();
}

void _xpc_connection_s::setEventHandler(xpc_handler_t handler) {
  std::lock_guard lock(mutex_);
  eventHandler_ = std::move(handler);
}

void _xpc_connection_s::resume() {
  {
    std::lock_guard lock(mutex_);
    if (state_ != State::created)
      return;
    state_ = State::running;
  }
  if (isClient_) {
    std::string error;
    int descriptor = tbx_xpc::connectToService(name, error);
    std::lock_guard lock(mutex_);
    if (state_ == State::cancelled) {
      if (descriptor >= 0)
        close(descriptor);
      return;
    }
    if (descriptor < 0) {
      state_ = State::interrupted;
      deliverEvent(XPC_ERROR_CONNECTION_INVALID, true);
      return;
    }
    socket_ = descriptor;
  }
  // The reader keeps the connection alive until the peer is gone.
  retain();
  std::thread([this] { readMessages(); }).detach();
}

bool _xpc_connection_s::writeFrame(const tbx_xpc::EncodedFrame &frame) {
  // Large values go out from where they lie, gathered with the frame's own bytes.
  std::vector<iovec> pieces = frame.pieces();
  size_t first = 0;
  while (first < pieces.size()) {
    msghdr message{};
    message.msg_iov = pieces.data() + first;
    message.msg_iovlen = std::min<size_t>(pieces.size() - first, IOV_MAX);
    ssize_t count = ::sendmsg(socket_, &message, MSG_NOSIGNAL);
    if (count < 0 && errno == EINTR)
      continue;
    if (count <= 0)
      return false;
    auto written = static_cast<size_t>(count);
    while (first < pieces.size() && written >= pieces[first].iov_len)
      written -= pieces[first++].iov_len;
    if (written > 0) {
      pieces[first].iov_base = static_cast<uint8_t *>(pieces[first].iov_base) + written;
      pieces[first].iov_len -= written;
    }
  }
  return true;
}

void _xpc_connection_s::send(xpc_object_t message, dispatch_queue_t replyQueue,
                             xpc_handler_t replyHandler) {
  tbx_xpc::Dictionary *dictionary = tbx_xpc::asDictionary(message);
  if (!dictionary)
    return;
  bool expectsReply = static_cast<bool>(replyHandler);
  uint64_t identifier;
  xpc_object_t failure = nullptr;
  {
    std::lock_guard lock(mutex_);
    identifier = nextIdentifier_++;
    if (state_ == State::cancelled || state_ == State::created)
      failure = XPC_ERROR_CONNECTION_INVALID;
    else if (state_ == State::interrupted || socket_ < 0)
      failure = XPC_ERROR_CONNECTION_INTERRUPTED;
    else if (expectsReply) {
      dispatch_queue_t queue = replyQueue ? replyQueue : queue_;
      dispatch_retain(queue);
      pendingReplies_[identifier] = PendingReply{queue, replyHandler};
    }
  }
  if (failure) {
    if (expectsReply) {
      dispatch_queue_t queue = replyQueue ? replyQueue : queue_;
      dispatch_async(queue, [replyHandler, failure] { replyHandler(failure); });
    }
    return;
  }
  tbx_xpc::MessageRoute route{identifier, dictionary->route.replyTo, expectsReply};
  tbx_xpc::EncodedFrame frame = tbx_xpc::encodeFrame(*dictionary, route);
  // A failed write shows as the peer's end, which the reader reports.
  std::lock_guard lock(writeMutex_);
  if (greeted_) {
    writeFrame(frame);
  } else {
    keptFrames_.push_back(std::move(frame));
    writeFrame(keptFrames_.back());
  }
}

bool _xpc_connection_s::receive(uint8_t *buffer, size_t length) {
  size_t done = 0;
  while (done < length) {
    ssize_t count = recv(socket_, buffer + done, length - done, 0);
    if (count < 0 && errno == EINTR)
      continue;
    if (count <= 0)
      return false;
    done += static_cast<size_t>(count);
  }
  return true;
}

bool _xpc_connection_s::awaitGreeting() {
  for (int attempt = 1;; ++attempt) {
    uint8_t header[tbx_xpc::kFrameHeaderLength];
    if (receive(header, sizeof header)) {
      if (tbx_xpc::frameLength(header) != 0) {
        endWithError("the service sent a message before its greeting");
        return false;
      }
      std::lock_guard lock(writeMutex_);
      greeted_ = true;
      keptFrames_.clear();
      return true;
    }
    {
      std::lock_guard lock(mutex_);
      if (state_ == State::cancelled)
        return false;
    }
    if (attempt == kConnectAttempts) {
      endWithError("the service ended " + std::to_string(attempt) +
                   " times before taking the connection");
      return false;
    }
    std::string error;
    int descriptor = tbx_xpc::connectToService(name, error);
    if (descriptor < 0) {
      endWithError(error);
      return false;
    }
    if (!replaceSocket(descriptor))
      return false;
  }
}

bool _xpc_connection_s::replaceSocket(int descriptor) {
  std::lock_guard writeLock(writeMutex_);
  {
    std::lock_guard lock(mutex_);
    if (state_ == State::cancelled) {
      close(descriptor);
      return false;
    }
    close(socket_);
    socket_ = descriptor;
  }
  // A failed write shows as this connection's end too, which the next wait for the greeting meets.
  for (const auto &frame : keptFrames_) {
    if (!writeFrame(frame))
      break;
  }
  return true;
}

void _xpc_connection_s::readMessages() {
  if (isClient_ && !awaitGreeting()) {
    release();
    return;
  }
  const size_t limit = tbx_xpc::maximumFrameLength();
  for (;;) {
    uint8_t header[tbx_xpc::kFrameHeaderLength];
    if (!receive(header, sizeof header)) {
      endWithError("the peer closed the connection");
      break;
    }
    uint32_t length = tbx_xpc::frameLength(header);
    if (length > limit) {
      endWithError("a message of " + std::to_string(length) + " bytes is over the limit");
      break;
    }
    // The buffer grows as the bytes arrive: a peer that announces a large message and sends
    // little holds little memory.
    MessageBuffer payload;
    bool complete = true, held = true;
    while (complete && held && payload.size() < length) {
      const size_t have = payload.size();
      held = payload.resize(std::min<size_t>(length, std::max(kFirstReadLength, 2 * have)));
      complete = held && receive(payload.data() + have, payload.size() - have);
    }
    if (!held) {
      endWithError("no memory for a message of " + std::to_string(length) + " bytes");
      break;
    }
    if (!complete) {
      endWithError("the peer closed the connection within a message");
      break;
    }
    // The message's data values point into the buffer it arrived in rather than copy it.
    const uint8_t *bytes = payload.data();
    const size_t size = payload.size();
    dispatch_data_t storage = payload.release();
    std::string error;
    ObjectReference message = tbx_xpc::decodeMessage(bytes, size, error, storage);
    dispatch_release(storage);
    if (!message) {
      endWithError("a message does not decode: " + error);
      break;
    }
    auto &route = static_cast<tbx_xpc::Dictionary &>(*message).route;
    if (route.replyTo != 0)
      deliverReply(route.replyTo, std::move(message));
    else
      deliverEvent(message.get(), false);
  }
  release();
}

void _xpc_connection_s::endWithError(const std::string &) {
  std::lock_guard lock(mutex_);
  if (state_ == State::cancelled)
    return;
  state_ = State::interrupted;
  shutdown(socket_, SHUT_RDWR);
  // A client may learn of a service that went away; a service's client is gone for good.
  xpc_object_t error = isClient_ ? XPC_ERROR_CONNECTION_INTERRUPTED : XPC_ERROR_CONNECTION_INVALID;
  failPendingReplies(error);
  deliverEvent(error, !isClient_);
}

// Called with mutex_ held.
void _xpc_connection_s::failPendingReplies(xpc_object_t error) {
  for (auto &[identifier, pending] : pendingReplies_) {
    dispatch_queue_t queue = pending.queue;
    dispatch_async(queue, [handler = std::move(pending.handler), error] { handler(error); });
    dispatch_release(queue);
  }
  pendingReplies_.clear();
}

void _xpc_connection_s::deliverEvent(xpc_object_t event, bool finalEvent) {
  retain();
  xpc_retain(event);
  bool isCancelEvent = event == XPC_ERROR_CONNECTION_INVALID;
  dispatch_async(queue_, [this, event, finalEvent, isCancelEvent] {
    xpc_handler_t handler;
    {
      std::lock_guard lock(mutex_);
      // After cancel, the invalid-connection error is the only event still delivered.
      if (state_ != State::cancelled || isCancelEvent)
        handler = finalEvent ? std::move(eventHandler_) : eventHandler_;
      if (finalEvent)
        eventHandler_ = nullptr;
    }
    if (handler)
      handler(event);
    xpc_release(event);
    release();
  });
}

void _xpc_connection_s::deliverReply(uint64_t identifier, ObjectReference reply) {
  std::lock_guard lock(mutex_);
  auto found = pendingReplies_.find(identifier);
  if (found == pendingReplies_.end())
    return;
  retain();
  xpc_object_t message = reply.release();
  dispatch_async(found->second.queue, [this, identifier, message] {
    PendingReply pending{nullptr, nullptr};
    {
      // A cancel in the meantime has answered this request with its error already.
      std::lock_guard lock(mutex_);
      auto waiting = pendingReplies_.find(identifier);
      if (waiting != pendingReplies_.end()) {
        pending = std::move(waiting->second);
        pendingReplies_.erase(waiting);
      }
    }
    if (pending.handler) {
      pending.handler(message);
      dispatch_release(pending.queue);
    }
    xpc_release(message);
    release();
  });
}

void _xpc_connection_s::cancel() {
  std::lock_guard lock(mutex_);
  if (state_ == State::cancelled)
    return;
  bool wasStarted = state_ != State::created;
  state_ = State::cancelled;
  if (socket_ >= 0)
    shutdown(socket_, SHUT_RDWR);
  failPendingReplies(XPC_ERROR_CONNECTION_INVALID);
  if (wasStarted || eventHandler_)
    deliverEvent(XPC_ERROR_CONNECTION_INVALID, true);
}
