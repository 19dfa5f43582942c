// GenericProtocol: connecting through a background socket connect, the socket's call-back, and
// disconnecting and cleaning up.
#include "mailplugin/transport/GenericProtocol.h"

#include <CoreFoundation/CFErrno.h>
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <vector>

#include "mailplugin/core/Debug.h"

namespace {

// The caller owns the returned string and releases it. Adding and removing the source each build
// their own copy, which works because Core Foundation compares mode names by their text, not by
// pointer.
CFStringRef createPrivateModeName() {
  return CFStringCreateWithCString(nullptr, kGenericProtocolRunLoopMode, kCFStringEncodingUTF8);
}

// Gives an empty string for a null address, one shorter than a sockaddr_in, or another family than
// IPv4.
std::string dottedAddress(CFDataRef address) {
  if (!address || CFDataGetLength(address) < static_cast<CFIndex>(sizeof(sockaddr_in)))
    return {};
  sockaddr_in ipv4;
  // Copied out rather than cast, since the data's bytes need not be aligned for a sockaddr_in.
  std::memcpy(&ipv4, CFDataGetBytePtr(address), sizeof ipv4);
  if (ipv4.sin_family != AF_INET)
    return {};
  char text[INET_ADDRSTRLEN] = {};
  return inet_ntop(AF_INET, &ipv4.sin_addr, text, sizeof text) ? text : "";
}

void socketCallback(CFSocketRef, CFSocketCallBackType type, CFDataRef address, const void *data,
                    void *info) {
  // The context holds a plain pointer to the client without retaining it, so the socket must be
  // invalidated before the client goes away.
  auto *protocol = static_cast<GenericProtocol *>(info);
  if (!protocol)
    return;
  if (type == kCFSocketConnectCallBack) {
    // Core Foundation passes a null data pointer for a successful connect and a pointer to the
    // error code for a failed one; 0 stands for success from here on.
    protocol->socketSessionConnected(data ? *static_cast<const SInt32 *>(data) : 0);
  } else if (type == kCFSocketDataCallBack && data) {
    auto bytes = static_cast<CFDataRef>(data);
    CFIndex length = CFDataGetLength(bytes);
    // A data call-back with zero bytes is how CFSocket reports that the peer has closed its side.
    if (length > 0)
      protocol->socketDataAvailable(
          dottedAddress(address),
          std::string(reinterpret_cast<const char *>(CFDataGetBytePtr(bytes)), length));
    else
      protocol->socketSessionDisconnected();
  }
}

// Resolves with the reentrant resolver; answers the first IPv4 address, or the resolver's error
// number (h_errno) through *error.
bool resolveHost(const std::string &host, in_addr *address, int *error) {
  hostent entry{};
  hostent *result = nullptr;
  std::vector<char> buffer(2048);
  int status;
  // ERANGE means the scratch buffer was too small for the answer, so it doubles, 2048 to 4096 and
  // so on, until the entry fits or another status ends the loop.
  while ((status = gethostbyname_r(host.c_str(), &entry, buffer.data(), buffer.size(), &result,
                                   error)) == ERANGE)
    buffer.resize(buffer.size() * 2);
  if (status != 0 || !result || result->h_addrtype != AF_INET || !result->h_addr_list[0]) {
    // A lookup can succeed without a usable IPv4 address and leave the error at 0; the caller's
    // message needs a real reason to print.
    if (*error == 0)
      *error = HOST_NOT_FOUND;
    return false;
  }
  std::memcpy(address, result->h_addr_list[0], sizeof *address);
  return true;
}

} // namespace

bool GenericProtocol::gpConnect(const std::string &host, int32_t port, int32_t timeoutSeconds) {
  mutableGPErrorString().clear();
  mutableTranscript().clear();
  mutableGPReceiveBuffer().clear();
  mutableGPData().clear();
  mutableGPSendBuffer().clear();
  setIgnoreNextLF(false);

  if (connectionState() == gpStateConnected) {
    // Returns directly instead of through fail, which would abort the connection that is already
    // up.
    mutableGPErrorString() =
        "Already connected to '" + gpHost() + ":" + std::to_string(gpPort()) + "'.";
    return false;
  }
  auto fail = [this](const std::string &error) {
    mutableGPErrorString() = error;
    if (debugMode())
      debugOutput(__FILE__, __LINE__, "gpConnect: " + error);
    // The abort resets host, port and time-out but leaves the error string and transcript alone,
    // so the caller can still read why the attempt failed.
    gpAbortConnection();
    return false;
  };
  if (connectionState() != gpStateNotConnected)
    return fail("This socket is in an unknown state. Try disconnecting.");

  CFSocketContext context{0, this, nullptr, nullptr, nullptr};
  CFSocketRef newSocket =
      CFSocketCreate(nullptr, PF_INET, SOCK_STREAM, IPPROTO_TCP,
                     kCFSocketDataCallBack | kCFSocketConnectCallBack, socketCallback, &context);
  if (!newSocket)
    return fail("Could not create a TCP/IP Socket.");
  setSocket(newSocket);
  mutableGPHost() = host;
  setGPPort(port);
  // Anything below one second, such as 0 or -5, becomes 30. This has to be set before expectReply,
  // which starts the deadline from it.
  setGPTimeout(timeoutSeconds < 1 ? 30 : timeoutSeconds);
  // The clock starts before the name is resolved, so time spent in the resolver counts against the
  // time-out.
  expectReply();
  if (debugMode())
    debugOutput(__FILE__, __LINE__,
                "Attempting to connect to: " + host + ":" + std::to_string(port) +
                    "; with timeout: " + std::to_string(gpTimeout()));

  in_addr resolved{};
  int resolverError = 0;
  if (!resolveHost(host, &resolved, &resolverError))
    return fail("Could not resolve Host Name to IP Address. BSD Error: " +
                std::string(hstrerror(resolverError)) + " (" + std::to_string(resolverError) + ")");
  sockaddr_in target{};
  target.sin_family = AF_INET;
  // The port goes in network byte order: 587 is 0x024B and is stored as the bytes 02 4B.
  target.sin_port = htons(static_cast<uint16_t>(port));
  target.sin_addr = resolved;
  CFDataRef address =
      CFDataCreate(nullptr, reinterpret_cast<const UInt8 *>(&target), sizeof target);
  if (!address)
    return fail("Could not create TCP/IP Address Structure.");

  int32_t waitNumber = 0;
  if (!serverTransmitsFirst() && !getWaitCount(&waitNumber)) {
    CFRelease(address);
    return false;
  }
  // A negative time-out makes CFSocket connect in the background; the outcome comes later as a
  // connect call-back, which reaches socketSessionConnected.
  CFSocketConnectToAddress(socket(), address, -1);
  CFRelease(address);
  setSocketRLSource(CFSocketCreateRunLoopSource(nullptr, socket(), 0));
  CFStringRef mode = createPrivateModeName();
  // The source is added in the private mode alone, so no call-back runs until this thread's loop
  // runs in that mode. A connect that finishes at once is therefore still reported inside the wait
  // below.
  CFRunLoopAddSource(CFRunLoopGetCurrent(), socketRLSource(), mode);
  CFRelease(mode);
  // With a server that speaks first, true means only that the attempt has begun: the state becomes
  // connected later, in socketSessionConnected, and the waiting is left to the caller.
  if (serverTransmitsFirst())
    return true;

  enterWaitLoop(waitNumber);
  releaseWaitCount(waitNumber);
  // The wait can end for other reasons than a finished connect, so both the error string and the
  // state are checked.
  if (gpErrorString().empty() && connectionState() == gpStateConnected)
    return true;
  if (gpErrorString().empty())
    mutableGPErrorString() =
        "There was an error connecting to '" + host + ":" + std::to_string(port) + "'.";
  // fail assigns the error string to itself here, which leaves it unchanged.
  return fail(gpErrorString());
}

// On failure the state is left as it was and only the error text is set; gpConnect reads both once
// its wait ends.
void GenericProtocol::socketSessionConnected(int32_t errorCode) {
  if (errorCode != 0)
    mutableGPErrorString() = "There was an error connecting to '" + gpHost() + ":" +
                             std::to_string(gpPort()) +
                             "'. BSD Error: " + CFMacErrnoDescription(errorCode) + " (" +
                             std::to_string(errorCode) + ")";
  else
    setConnectionState(gpStateConnected);
  // gpConnect took no wait number when the server transmits first, so it has no wait of its own to
  // end here.
  if (!serverTransmitsFirst())
    exitWaitLoop();
}

bool GenericProtocol::gpDisconnect() {
  if (connectionState() == gpStateConnected) {
    // Buffered bytes go out while the connection still counts as connected: a send refuses any
    // other state.
    if (sendBufferingEnabled() && !gpSendBuffer().empty())
      flushSendBuffer();
    setConnectionState(gpStateDisconnecting);
  } else if (debugMode()) {
    debugOutput(__FILE__, __LINE__,
                "Disconnect called when not actually connected; State: " +
                    std::to_string(connectionState()));
  }
  cleanupSocket();
  return true;
}

// Unlike gpDisconnect, this sends nothing that is still buffered; the next gpConnect empties the
// send buffer.
bool GenericProtocol::gpAbortConnection() {
  if (connectionState() == gpStateConnected)
    setConnectionState(gpStateDisconnecting);
  else if (debugMode())
    debugOutput(__FILE__, __LINE__,
                "AbortConnection called when not actually connected; State: " +
                    std::to_string(connectionState()));
  cleanupSocket();
  return true;
}

// Returns the client to its unconnected state for both ways of ending a connection and for a
// failed connect. It must run on the thread that connected, because the source is removed from the
// current thread's run loop.
void GenericProtocol::cleanupSocket() {
  { ScopedLock receiveBufferLock(*this, ProtocolLock::receiveBuffer); }
  // TLS is closed while the socket still exists, since SecureTransport's writes go out through it.
  closeTLS();
  CFRunLoopRef loop = CFRunLoopGetCurrent();
  if (socketRLSource()) {
    CFStringRef mode = createPrivateModeName();
    CFRunLoopRemoveSource(loop, socketRLSource(), mode);
    CFRelease(mode);
    setSocketRLSource(nullptr);
  }
  setRunLoopRunning(false);
  if (socket()) {
    // Invalidating stops further call-backs to this client; dropping the reference alone would
    // not, if something else still retained the socket.
    CFSocketInvalidate(socket());
    setSocket(nullptr);
  }
  // The address watch ends with the connection, so the cached addresses and names are emptied too:
  // nothing would report a change to them any more.
  removeDynamicStore();
  mutableLocalIP().clear();
  mutableLocalIPList().clear();
  mutableLocalHost().clear();
  mutableLocalHostList().clear();
  mutableGPHost().clear();
  mutableGPListeningIP().clear();
  setGPPort(0);
  setGPTimeout(30);
  setTimedOut(false);
  setGPTimeoutCountdown(0);
  setWaitCount(0);
  setConnectionState(gpStateNotConnected);
}
