// CFSocket: a non-blocking BSD socket whose connect and data events a version-1 run-loop source
// delivers, with sends that wait in poll up to a time-out.
#include <CoreFoundation/CFErrno.h>
#include <CoreFoundation/CFSocket.h>

#include "CFInternal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <vector>

namespace {

// What one data event reads at most; a busier peer is served over several passes of the loop.
constexpr size_t kReadChunkSize = 64 * 1024;

} // namespace

struct __CFSocket final : CFRuntimeBase {
  // The context's info is released here and not on invalidation, so it lasts as long as the socket
  // object. The descriptor is closed only if still valid: CFSocketInvalidate has already dealt
  // with it otherwise, and its number may by then belong to another open file.
  ~__CFSocket() override {
    if (context.release)
      context.release(context.info);
    if (valid && descriptor >= 0 && (flags & kCFSocketCloseOnInvalidate))
      close(descriptor);
  }
  CFTypeID typeID() const override { return kCFRuntimeTypeIDSocket; }

  int descriptor = -1;
  // The low two bits hold one kind (1 read, 2 accept, 3 data) and not separate flags; connect is
  // the bit 4.
  CFOptionFlags callBackTypes = 0;
  CFOptionFlags flags = kCFSocketCloseOnInvalidate;
  CFSocketCallBack callout = nullptr;
  CFSocketContext context{};
  std::atomic<bool> valid{true};
  // A background connect not yet reported, and the errno of a connect that failed at once.
  bool connecting = false;
  int immediateConnectError = 0;
  // The peer closed (or the connect failed): nothing more is read.
  bool reachedEnd = false;
  // Empty until a peer is known; copyPeerAddress then answers null.
  std::vector<UInt8> peerAddress;
  // The one source made for this socket, not retained: the source retains the socket.
  std::atomic<CFRunLoopSourceRef> source{nullptr};
};

namespace {

// Masking with 3 isolates the kind: read with connect is 5, and 5 & 3 = 1 counts as wanting data,
// while accept (2) does not.
bool wantsData(CFSocketRef socket) {
  CFOptionFlags kind = socket->callBackTypes & kCFSocketDataCallBack;
  return kind == kCFSocketDataCallBack || kind == kCFSocketReadCallBack;
}

bool setNonBlocking(int descriptor) {
  int flags = fcntl(descriptor, F_GETFL);
  return flags >= 0 && fcntl(descriptor, F_SETFL, flags | O_NONBLOCK) == 0;
}

CFSocketRef createSocketObject(int descriptor, CFOptionFlags callBackTypes,
                               CFSocketCallBack callout, const CFSocketContext *context) {
  auto *socket = new __CFSocket;
  socket->descriptor = descriptor;
  socket->callBackTypes = callBackTypes;
  socket->callout = callout;
  if (context) {
    socket->context = *context;
    // Whatever retain returns replaces info, so the call-back and the final release both work on
    // the retained pointer.
    if (context->retain)
      socket->context.info = const_cast<void *>(context->retain(context->info));
  }
  return socket;
}

void rememberPeerAddress(CFSocketRef socket) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (getpeername(socket->descriptor, reinterpret_cast<sockaddr *>(&address), &length) == 0) {
    auto *bytes = reinterpret_cast<const UInt8 *>(&address);
    socket->peerAddress.assign(bytes, bytes + length);
  }
}

void call(CFSocketRef socket, CFSocketCallBackType type, CFDataRef address, const void *data) {
  // Every bit of the type must be set: a read socket (1) gets no data event (3), since 1 & 3 is 1.
  // Validity is tested on each call because an earlier call-back may have invalidated the socket.
  if (socket->valid && socket->callout && (socket->callBackTypes & type) == type)
    socket->callout(socket, type, address, data, socket->context.info);
}

CFDataRef copyPeerAddress(CFSocketRef socket) {
  return socket->peerAddress.empty()
             ? nullptr
             : CFDataCreate(nullptr, socket->peerAddress.data(),
                            static_cast<CFIndex>(socket->peerAddress.size()));
}

void deliverEndOfStream(CFSocketRef socket) {
  // Set before the call-back and even when no data is wanted: eventsOf then asks for nothing,
  // whereas a closed peer would keep poll reporting the descriptor readable.
  socket->reachedEnd = true;
  if (!wantsData(socket))
    return;
  CFDataRef empty = CFDataCreate(nullptr, nullptr, 0);
  CFDataRef address = copyPeerAddress(socket);
  call(socket, socket->callBackTypes & kCFSocketDataCallBack, address, empty);
  if (address)
    CFRelease(address);
  CFRelease(empty);
}

void finishConnect(CFSocketRef socket) {
  socket->connecting = false;
  // An error that connect returned at once is used as it stands; SO_ERROR is asked only for a
  // connect that went on in the background.
  int error = socket->immediateConnectError;
  if (error == 0) {
    socklen_t length = sizeof error;
    if (getsockopt(socket->descriptor, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
      error = errno;
  }
  if (error == 0)
    rememberPeerAddress(socket);
  SInt32 macError = error == 0 ? 0 : static_cast<SInt32>(CFErrnoToMacErrno(error));
  // macError lives on this stack frame, so the call-back may use the pointer only until it
  // returns.
  call(socket, kCFSocketConnectCallBack, nullptr, error == 0 ? nullptr : &macError);
  // A caller that waits for the server's first bytes learns of the failure without waiting.
  if (error != 0 && socket->valid)
    deliverEndOfStream(socket);
}

void readAvailable(CFSocketRef socket) {
  // A read socket is only told that bytes are waiting; its call-back has to read them from the
  // descriptor itself.
  if ((socket->callBackTypes & kCFSocketDataCallBack) == kCFSocketReadCallBack) {
    call(socket, kCFSocketReadCallBack, nullptr, nullptr);
    return;
  }
  std::vector<UInt8> buffer(kReadChunkSize);
  sockaddr_storage from{};
  socklen_t fromLength = sizeof from;
  ssize_t count = recvfrom(socket->descriptor, buffer.data(), buffer.size(), MSG_DONTWAIT,
                           reinterpret_cast<sockaddr *>(&from), &fromLength);
  // Nothing to read after all, or an interrupted call, is not the end of the stream; a later pass
  // polls again.
  if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
    return;
  // A count of 0 and any remaining error end in the same way, with an empty data event that
  // carries no errno.
  if (count <= 0) {
    deliverEndOfStream(socket);
    return;
  }
  CFDataRef data = CFDataCreate(nullptr, buffer.data(), count);
  // Linux reports no sender address for a connected TCP socket, so the length comes back 0 and the
  // remembered peer is used.
  CFDataRef address = fromLength > 0 ? CFDataCreate(nullptr, reinterpret_cast<UInt8 *>(&from),
                                                    static_cast<CFIndex>(fromLength))
                                     : copyPeerAddress(socket);
  call(socket, kCFSocketDataCallBack, address, data);
  if (address)
    CFRelease(address);
  CFRelease(data);
}

const void *retainSocket(const void *info) {
  return CFRetain(info);
}
// Called when the source goes away: the socket forgets it before letting go.
void releaseSocket(const void *info) {
  auto *socket = static_cast<__CFSocket *>(const_cast<void *>(info));
  // This must precede the release, which may destroy the socket. A pointer left behind would have
  // CFSocketCreateRunLoopSource retain a source that is gone.
  socket->source = nullptr;
  CFRelease(info);
}

int descriptorOf(void *info) {
  auto *socket = static_cast<__CFSocket *>(info);
  return socket->valid ? socket->descriptor : -1;
}

short eventsOf(void *info) {
  auto *socket = static_cast<__CFSocket *>(info);
  if (!socket->valid)
    return 0;
  // A background connect shows its completion as writability, so POLLOUT is asked for until
  // finishConnect clears the flag; only then does reading begin.
  if (socket->connecting)
    return POLLOUT;
  if (socket->reachedEnd || !wantsData(socket))
    return 0;
  return POLLIN;
}

// The returned events are ignored and the socket's own state picks the step. One pass does one
// thing: after a finished connect, data waits for the next pass.
void performSocket(void *info, short) {
  auto *socket = static_cast<__CFSocket *>(info);
  // The call-back may invalidate and release the socket; it lives until this pass is over.
  CFRetain(socket);
  if (socket->valid) {
    if (socket->connecting)
      finishConnect(socket);
    else if (!socket->reachedEnd)
      readAvailable(socket);
  }
  CFRelease(socket);
}

// Waits for room to send until the deadline; false on time-out (errno ETIMEDOUT) or error.
bool waitForRoom(int descriptor, std::chrono::steady_clock::time_point deadline, bool limited) {
  // The time left is worked out anew on each turn, so interruptions do not stretch the deadline.
  // Waits are capped at 60,000 ms to fit poll's int: with 150,000 ms left it waits 60,000, 60,000
  // and then 30,000. A poll that returns 0 just loops, and the test at the top decides on the
  // time-out. Without a limit, -1 waits indefinitely.
  while (true) {
    int milliseconds = -1;
    if (limited) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        errno = ETIMEDOUT;
        return false;
      }
      milliseconds = static_cast<int>(std::min<long long>(left.count(), 60'000));
    }
    pollfd entry{descriptor, POLLOUT, 0};
    int ready = poll(&entry, 1, milliseconds);
    if (ready > 0)
      return true;
    if (ready < 0 && errno != EINTR)
      return false;
  }
}

} // namespace

CFTypeID CFSocketGetTypeID() {
  return kCFRuntimeTypeIDSocket;
}

CFSocketRef CFSocketCreate(CFAllocatorRef, SInt32 protocolFamily, SInt32 socketType,
                           SInt32 protocol, CFOptionFlags callBackTypes, CFSocketCallBack callout,
                           const CFSocketContext *context) {
  int descriptor = ::socket(protocolFamily, socketType | SOCK_CLOEXEC | SOCK_NONBLOCK, protocol);
  if (descriptor < 0)
    return nullptr;
  return createSocketObject(descriptor, callBackTypes, callout, context);
}

CFSocketRef CFSocketCreateWithNative(CFAllocatorRef, CFSocketNativeHandle descriptor,
                                     CFOptionFlags callBackTypes, CFSocketCallBack callout,
                                     const CFSocketContext *context) {
  // On failure the descriptor is left open and still belongs to the caller.
  if (descriptor < 0 || !setNonBlocking(descriptor))
    return nullptr;
  CFSocketRef socket = createSocketObject(descriptor, callBackTypes, callout, context);
  rememberPeerAddress(socket);
  return socket;
}

CFSocketError CFSocketConnectToAddress(CFSocketRef socket, CFDataRef address,
                                       CFTimeInterval timeout) {
  if (!socket || !socket->valid || !address) {
    errno = EINVAL;
    return kCFSocketError;
  }
  auto *target = reinterpret_cast<const sockaddr *>(CFDataGetBytePtr(address));
  auto length = static_cast<socklen_t>(CFDataGetLength(address));
  int result = connect(socket->descriptor, target, length);
  int error = result == 0 ? 0 : errno;
  if (timeout < 0) {
    // Even a connect that succeeded or failed at once takes this path, so the outcome reaches the
    // call-back from the run loop and not from inside this call. A refusal is stored for
    // finishConnect, while EINPROGRESS is stored as 0.
    socket->connecting = true;
    socket->immediateConnectError = (error == EINPROGRESS || error == EINTR) ? 0 : error;
    // A loop already asleep in poll chose its events before the connect began; the signal makes it
    // ask eventsOf again. Without a source yet, the connecting flag waits for the one made later.
    if (CFRunLoopSourceRef source = socket->source)
      CFRunLoopSourceSignal(source);
    return kCFSocketSuccess;
  }
  if (error != 0 && error != EINPROGRESS && error != EINTR)
    return kCFSocketError;
  if (error != 0) {
    auto deadline = std::chrono::steady_clock::now() +
                    std::chrono::milliseconds(static_cast<long long>(timeout * 1000));
    // With a time-out of 0 the deadline is already now, but limited is false and it goes unread.
    if (!waitForRoom(socket->descriptor, deadline, timeout > 0))
      return errno == ETIMEDOUT ? kCFSocketTimeout : kCFSocketError;
    socklen_t size = sizeof error;
    // poll also wakes for a refused connect, so being writable proves nothing; SO_ERROR holds the
    // real outcome.
    if (getsockopt(socket->descriptor, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
      errno = error;
      return kCFSocketError;
    }
  }
  rememberPeerAddress(socket);
  return kCFSocketSuccess;
}

CFSocketError CFSocketSendData(CFSocketRef socket, CFDataRef address, CFDataRef data,
                               CFTimeInterval timeout) {
  if (!socket || !socket->valid || !data) {
    errno = EINVAL;
    return kCFSocketError;
  }
  const UInt8 *bytes = CFDataGetBytePtr(data);
  size_t left = static_cast<size_t>(CFDataGetLength(data));
  const sockaddr *target =
      address ? reinterpret_cast<const sockaddr *>(CFDataGetBytePtr(address)) : nullptr;
  auto targetLength = address ? static_cast<socklen_t>(CFDataGetLength(address)) : 0;
  // One deadline covers the whole send, not each piece of it.
  auto deadline = std::chrono::steady_clock::now() +
                  std::chrono::milliseconds(static_cast<long long>(timeout * 1000));
  bool limited = timeout > 0;
  // Each turn sends what fits: if 60,000 of 100,000 bytes are taken, the next turn starts at the
  // remaining 40,000. A time-out or error can therefore follow a partial send, and sending the
  // same data again would repeat bytes. continue jumps to the test of left, which ends the loop
  // once it reaches 0.
  do {
    ssize_t sent =
        sendto(socket->descriptor, bytes, left, MSG_NOSIGNAL | MSG_DONTWAIT, target, targetLength);
    if (sent >= 0) {
      bytes += sent;
      left -= static_cast<size_t>(sent);
      continue;
    }
    if (errno == EINTR)
      continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK)
      return kCFSocketError;
    if (!waitForRoom(socket->descriptor, deadline, limited))
      return errno == ETIMEDOUT ? kCFSocketTimeout : kCFSocketError;
  } while (left > 0);
  return kCFSocketSuccess;
}

CFRunLoopSourceRef CFSocketCreateRunLoopSource(CFAllocatorRef allocator, CFSocketRef socket,
                                               CFIndex order) {
  if (!socket || !socket->valid)
    return nullptr;
  // Later calls share the first source, so their allocator and order have no effect.
  if (CFRunLoopSourceRef existing = socket->source)
    return static_cast<CFRunLoopSourceRef>(const_cast<void *>(CFRetain(existing)));
  CFRunLoopSourceContext1 context{};
  context.version = 1;
  context.info = socket;
  context.retain = retainSocket;
  context.release = releaseSocket;
  context.getFileDescriptor = descriptorOf;
  context.getEvents = eventsOf;
  context.perform = performSocket;
  CFRunLoopSourceRef source =
      CFRunLoopSourceCreate(allocator, order, reinterpret_cast<CFRunLoopSourceContext *>(&context));
  // Stored without a retain: the source already retains the socket, and a reference back would
  // keep both alive for good.
  socket->source = source;
  return source;
}

void CFSocketInvalidate(CFSocketRef socket) {
  // The exchange lets only the first caller through, so the descriptor is closed once even when
  // two threads invalidate together.
  if (!socket || !socket->valid.exchange(false))
    return;
  // Invalidating the source may drop its reference to the socket, which could be the last; this
  // one keeps the fields below readable.
  CFRetain(socket);
  // The source goes before the descriptor is closed, so that no loop polls a number the system may
  // hand out again.
  if (CFRunLoopSourceRef source = socket->source.exchange(nullptr))
    CFRunLoopSourceInvalidate(source);
  if (socket->descriptor >= 0 && (socket->flags & kCFSocketCloseOnInvalidate))
    close(socket->descriptor);
  CFRelease(socket);
}

Boolean CFSocketIsValid(CFSocketRef socket) {
  return socket && socket->valid;
}

CFOptionFlags CFSocketGetSocketFlags(CFSocketRef socket) {
  return socket ? socket->flags : 0;
}

void CFSocketSetSocketFlags(CFSocketRef socket, CFOptionFlags flags) {
  if (socket)
    socket->flags = flags;
}

CFSocketNativeHandle CFSocketGetNative(CFSocketRef socket) {
  // The descriptor field keeps its old number after invalidation, hence the test of valid.
  return socket && socket->valid ? socket->descriptor : -1;
}
