// GenericProtocol: sending lines with their transcript, send buffering, and the low-level send.
#include "mailplugin/transport/GenericProtocol.h"

#include <CoreFoundation/CFErrno.h>

#include <cerrno>

#include "mailplugin/core/Debug.h"

namespace {

// Sends text over the connection, plain or through TLS, and can hold small sends back until a size
// limit is reached. sendData checks the connection, restarts the reply deadline, records the line,
// then holds the payload or passes it to internalSendData, whose negative codes select the error
// text. flushSendBuffer comes back through sendData with the bypass flag set, so held bytes go
// straight out and are not recorded a second time.
constexpr int64_t kSendSocketError = -1;
constexpr int64_t kSendTimedOut = -2;
constexpr int64_t kSendNoSocket = -38;
constexpr int64_t kSendNoMemory = -41;

std::string bsdErrorText() {
  CFIndex code = CFErrnoToMacErrno(errno);
  return std::string(CFMacErrnoDescription(code)) + " (" + std::to_string(code) + ")";
}

} // namespace

// True means sent or held in the buffer, so it does not prove that the bytes have reached the
// socket.
bool GenericProtocol::sendData(const std::string &text, bool addCRLF, bool log, bool censor) {
  mutableGPErrorString().clear();
  if (connectionState() != gpStateConnected) {
    mutableGPErrorString() = "Not Connected.";
    return false;
  }
  if (!socket() || !CFSocketIsValid(socket())) {
    mutableGPErrorString() = "The TCP/IP Socket is no longer available.";
    return false;
  }
  // An empty text with addCRLF still sends a bare line end of 2 bytes.
  if (text.size() + (addCRLF ? 2 : 0) == 0) {
    mutableGPErrorString() = "Nothing to Send.";
    return false;
  }
  expectReply();

  if (!sendBufferBypass() && (log || extraDebugInfo())) {
    std::string line = censor ? "< [CENSORED]" : "< " + transcriptText(text);
    if (debugMode())
      debugOutput(__FILE__, __LINE__, line);
    if (log)
      mutableTranscript().push_back(std::move(line));
  }

  std::string payload = addCRLF ? text + "\r\n" : text;
  int64_t result = static_cast<int64_t>(payload.size());
  if (!sendBufferingEnabled() || sendBufferBypass()) {
    // With a limit of 100 and 80 bytes held, a 30-byte payload makes 110: the 80 go out first and
    // the 30 are held. A 120-byte payload can never be held, so it goes out directly, after the
    // flush to keep the order.
    result = internalSendData(payload.data(), payload.size());
  } else if (gpSendBuffer().size() + payload.size() > sendBufferSize()) {
    flushSendBuffer();
    if (payload.size() > sendBufferSize())
      result = internalSendData(payload.data(), payload.size());
    else
      mutableGPSendBuffer() = std::move(payload);
  } else {
    mutableGPSendBuffer() += payload;
  }

  if (result == kSendSocketError)
    mutableGPErrorString() = "There was an error sending the data.  BSD Error: " + bsdErrorText();
  else if (result == kSendTimedOut)
    mutableGPErrorString() = "Timed out trying to send the data.  BSD Error: " + bsdErrorText();
  else if (result == kSendNoSocket)
    mutableGPErrorString() = "Socket is NULL.";
  else if (result == kSendNoMemory)
    mutableGPErrorString() = "Could not allocate memory for the data that was being sent.";
  if (!gpErrorString().empty() && debugMode())
    debugOutput(__FILE__, __LINE__, "sendData: " + gpErrorString());
  return result >= 0;
}

int64_t GenericProtocol::internalSendData(const char *bytes, size_t length) {
  if (!socket())
    return kSendNoSocket;
  // The bypass is set while SecureTransport writes its own finished records; without it they would
  // be passed to SSLWrite again.
  if ((tlsActive() || tlsNegotiating()) && !tlsBypass()) {
    if (!tlsContext())
      return errSSLInternal;
    size_t processed = 0;
    OSStatus status = SSLWrite(tlsContext(), bytes, length, &processed);
    if (status == noErr || status == errSSLClosedGraceful)
      return static_cast<int64_t>(processed);
    return status;
  }
  // The data object borrows the caller's bytes and does not free them.
  CFDataRef data = CFDataCreateWithBytesNoCopy(nullptr, reinterpret_cast<const UInt8 *>(bytes),
                                               static_cast<CFIndex>(length), kCFAllocatorNull);
  if (!data)
    return kSendNoMemory;
  CFSocketError result = CFSocketSendData(socket(), nullptr, data, gpTimeout());
  CFRelease(data);
  if (result == kCFSocketSuccess)
    return static_cast<int64_t>(length);
  return result == kCFSocketTimeout ? kSendTimedOut : kSendSocketError;
}

void GenericProtocol::flushSendBuffer() {
  if (gpSendBuffer().empty())
    return;
  std::string buffered = std::move(mutableGPSendBuffer());
  // A moved-from string has no guaranteed content, so it is emptied explicitly.
  mutableGPSendBuffer().clear();
  setSendBufferBypass(true);
  sendData(buffered, false, false, false);
  setSendBufferBypass(false);
}

void GenericProtocol::enableSendBuffering(uint64_t size) {
  if (sendBufferingEnabled() && size < sendBufferSize())
    flushSendBuffer();
  setSendBufferSize(size);
  setSendBufferingEnabled(size > 0);
}

void GenericProtocol::disableSendBuffering() {
  enableSendBuffering(0);
}
