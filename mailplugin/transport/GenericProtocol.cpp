// GenericProtocol: construction, destruction, the owned references and the two locks.
#include "mailplugin/transport/GenericProtocol.h"

#include <cerrno>

#include "mailplugin/core/Debug.h"
#include "mailplugin/core/HLXConfig.h"

// Owns what one socket connection needs: the socket, its TLS context and read buffer, a dynamic
// store, the run-loop sources and two mutexes. The setters take over what they are given and free
// what it replaces, and the destructor gives back the rest. Locks are held through ScopedLock,
// which asks takeLock and unlocks at the end of its scope.
const char *const kGenericProtocolRunLoopMode = "HLX_GenericProtocolRunLoopMode";

namespace {

constexpr int32_t kWaitLockTimeoutMilliseconds = 30'000;
constexpr int32_t kReceiveBufferLockTimeoutMilliseconds = 15'000;

// Takes over the caller's reference without retaining it. Null just releases the old one; the same
// value again changes no count.
template <typename Reference> void replaceOwned(Reference *slot, Reference value) {
  if (*slot == value)
    return;
  if (*slot)
    CFRelease(*slot);
  *slot = value;
}

} // namespace

// One character replaces one, so the length stays the same: "A", tab, "B", CR, LF is shown as
// "A`B~~".
std::string transcriptText(const std::string &text) {
  std::string shown = text;
  for (char &character : shown) {
    if (character == '\t')
      character = '`';
    else if (character == '\r' || character == '\n')
      character = '~';
  }
  return shown;
}

// A mutex that could not be made leaves its flag false, and takeLock then refuses it.
GenericProtocol::GenericProtocol() {
  setWaitLockCreated(initialiseRecursiveMutex(&waitLock_));
  setReceiveBufferLockCreated(initialiseRecursiveMutex(&receiveBufferLock_));
}

// Has to run on the thread whose run loop holds the sources, since they are removed from the
// current loop only.
GenericProtocol::~GenericProtocol() {
  setTLSContext(nullptr);
  setTLSReadBuffer(nullptr);
  CFRunLoopRef loop = CFRunLoopGetCurrent();
  if (socketRLSource_) {
    // Modes are matched by their text, so a newly made string finds the mode. The source has to be
    // removed from the mode it was added to.
    CFStringRef mode =
        CFStringCreateWithCString(nullptr, kGenericProtocolRunLoopMode, kCFStringEncodingUTF8);
    CFRunLoopRemoveSource(loop, socketRLSource_, mode);
    CFRelease(mode);
    CFRelease(socketRLSource_);
  }
  if (socket_) {
    CFSocketInvalidate(socket_);
    CFRelease(socket_);
  }
  if (dynStoreRLSource_) {
    CFRunLoopRemoveSource(loop, dynStoreRLSource_, kCFRunLoopDefaultMode);
    CFRunLoopSourceInvalidate(dynStoreRLSource_);
    CFRelease(dynStoreRLSource_);
  }
  if (dynStore_)
    CFRelease(dynStore_);
  if (waitLockCreated_)
    pthread_mutex_destroy(&waitLock_);
  if (receiveBufferLockCreated_)
    pthread_mutex_destroy(&receiveBufferLock_);
}

void GenericProtocol::setSocket(CFSocketRef socket) {
  replaceOwned(&socket_, socket);
}

void GenericProtocol::setTLSContext(SSLContextRef context) {
  if (tlsContext_ && tlsContext_ != context)
    SSLDisposeContext(tlsContext_);
  tlsContext_ = context;
}

// The buffer must come from new[], as it is freed with delete[].
void GenericProtocol::setTLSReadBuffer(char *buffer) {
  if (tlsReadBuffer_ != buffer)
    delete[] tlsReadBuffer_;
  tlsReadBuffer_ = buffer;
}

void GenericProtocol::setSocketRLSource(CFRunLoopSourceRef source) {
  replaceOwned(&socketRLSource_, source);
}

void GenericProtocol::setDynStoreRLSource(CFRunLoopSourceRef source) {
  replaceOwned(&dynStoreRLSource_, source);
}

void GenericProtocol::setDynStore(SCDynamicStoreRef store) {
  replaceOwned(&dynStore_, store);
}

void GenericProtocol::receiveData(const std::string &, const std::string &, bool *, bool *) {}

bool GenericProtocol::updateStatus() {
  return false;
}

// Without waiting, a busy lock gives false and no error text. With waiting, it gives up after 30
// seconds for the wait lock or 15 for the receive buffer's.
bool GenericProtocol::takeLock(ProtocolLock lock, bool waitForIt) {
  bool isWaitLock = lock == ProtocolLock::wait;
  pthread_mutex_t *mutex = isWaitLock ? &waitLock_ : &receiveBufferLock_;
  if (!(isWaitLock ? waitLockCreated() : receiveBufferLockCreated()))
    return false;
  int result;
  if (waitForIt) {
    timespec deadline = hlxLockDeadline(isWaitLock ? kWaitLockTimeoutMilliseconds
                                                   : kReceiveBufferLockTimeoutMilliseconds);
    result = hlxPthreadMutexTimedLock(mutex, &deadline);
  } else {
    result = pthread_mutex_trylock(mutex);
    if (result == EBUSY)
      return false;
  }
  // Also judges the result of pthread_mutex_trylock, so timedLockAcquired has to equal 0. Any
  // result but success or a time-out marks the lock as not created, and later calls fail at once.
  if (result == timedLockAcquired)
    return true;
  if (result == timedLockTimedOut)
    mutableGPErrorString() = "Timed out trying to capture Wait Lock.";
  else if (isWaitLock)
    setWaitLockCreated(false);
  else
    setReceiveBufferLockCreated(false);
  if (!gpErrorString().empty() && debugMode())
    debugOutput(__FILE__, __LINE__,
                std::string(isWaitLock ? "lockWaitLock: " : "lockReceiveBufferLock: ") +
                    gpErrorString());
  return false;
}

// The lock may not have been obtained; held_ tells, and decides whether the destructor unlocks.
GenericProtocol::ScopedLock::ScopedLock(GenericProtocol &protocol, ProtocolLock lock,
                                        bool waitForIt)
    : mutex_(lock == ProtocolLock::wait ? &protocol.waitLock_ : &protocol.receiveBufferLock_),
      held_(protocol.takeLock(lock, waitForIt)) {}

// Must run on the thread that took the lock, as a recursive mutex belongs to its thread.
GenericProtocol::ScopedLock::~ScopedLock() {
  if (held_)
    pthread_mutex_unlock(mutex_);
}
