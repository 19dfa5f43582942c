// GenericProtocol: TLS over the connected socket through SecureTransport, with the handshake run
// on the calling thread's run loop in the private mode, and the status texts.
#include "mailplugin/transport/GenericProtocol.h"

#include <CoreFoundation/CFErrno.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <map>
#include <new>

#include "mailplugin/core/Debug.h"
#include "mailplugin/text/Base64.h"

namespace {

// Runs a SecureTransport session on top of the protocol's own socket. SecureTransport does no I/O
// itself: it calls the two callbacks, which take received ciphertext from the TLS buffer and send
// records through internalSendData with the TLS bypass set. gpNegotiateTLS configures a context,
// repeats the handshake while the run loop turns, and stores the context only on success. From
// then on decryptTLSBuffer turns buffered ciphertext into plain bytes in the receive buffer, until
// closeTLS ends the session and clears its state.
constexpr uint32_t kTLSReadBufferStep = 1024;
constexpr CFTimeInterval kHandshakeSlice = 0.01;

// The connection reference is the GenericProtocol pointer that configureTLSContext registered, so
// the object must outlive the context.
OSStatus tlsReadCallback(SSLConnectionRef connection, void *data, size_t *length) {
  if (!connection)
    return noErr;
  return static_cast<GenericProtocol *>(const_cast<void *>(connection))
      ->socketTLSRead(data, length);
}

OSStatus tlsWriteCallback(SSLConnectionRef connection, const void *data, size_t *length) {
  if (!connection)
    return noErr;
  return static_cast<GenericProtocol *>(const_cast<void *>(connection))
      ->socketTLSWrite(data, length);
}

void logLine(const std::string &line) {
  if (debugMode())
    debugOutput(__FILE__, __LINE__, line);
}

// The certificates of a PEM file, as SecureTransport's trusted roots; null when it holds none.
CFArrayRef copyCertificatesOfFile(const std::string &path) {
  // A file that cannot be opened leaves the text empty, which ends in the same null result as a
  // file without certificates. The caller releases a non-null array.
  std::string text;
  if (FILE *file = fopen(path.c_str(), "rb")) {
    char buffer[65536];
    size_t count;
    while ((count = fread(buffer, 1, sizeof buffer, file)) > 0)
      text.append(buffer, count);
    fclose(file);
  }
  const std::string begin = "-----BEGIN CERTIFICATE-----";
  const std::string end = "-----END CERTIFICATE-----";
  CFMutableArrayRef certificates = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
  for (size_t start = text.find(begin); start != std::string::npos;
       start = text.find(begin, start)) {
    // A block without its end marker stops the scan, but the certificates found before it are
    // kept.
    size_t stop = text.find(end, start);
    if (stop == std::string::npos)
      break;
    std::string body;
    // Line breaks and other white space are dropped, so the decoder gets one unbroken Base64
    // string.
    for (size_t i = start + begin.size(); i < stop; ++i)
      if (!isspace(static_cast<unsigned char>(text[i])))
        body.push_back(text[i]);
    std::string der = base64DecodeString(body);
    CFDataRef data = CFDataCreate(nullptr, reinterpret_cast<const UInt8 *>(der.data()),
                                  static_cast<CFIndex>(der.size()));
    // A block that does not decode to a certificate is skipped without failing the file. The array
    // retains what it is given, so the local reference is released at once.
    if (SecCertificateRef certificate = SecCertificateCreateWithData(nullptr, data)) {
      CFArrayAppendValue(certificates, certificate);
      CFRelease(certificate);
    }
    CFRelease(data);
    start = stop + end.size();
  }
  if (CFArrayGetCount(certificates) == 0) {
    CFRelease(certificates);
    return nullptr;
  }
  return certificates;
}

const char *protocolName(SSLProtocol protocol) {
  switch (protocol) {
  case kSSLProtocol2:
    return "SSL 2";
  case kSSLProtocol3:
    return "SSL 3";
  case kTLSProtocol1:
    return "TLS 1";
  default:
    return "Uknown";
  }
}

} // namespace

// Turns a status into text with its number at the end. Besides SecureTransport's codes it knows
// -1, -2 and -41, the results of internalSendData that socketTLSWrite passes up through the TLS
// calls. For -1 and -2 the text also holds the current errno, so it must be called before other
// calls can change that.
std::string stringFromTLSError(OSStatus code) {
  static const std::map<OSStatus, const char *> texts = {
      {errSSLProtocol, "TLS Protocol error."},
      {errSSLNegotiation, "TLS cipher suite negotiation failed."},
      {errSSLFatalAlert, "TLS fatal alert encountered."},
      {errSSLWouldBlock, "TLS Function is blocked; waiting for I/O. (non-fatal)"},
      {errSSLSessionNotFound, "An attempt to restore an unknown TLS session failed."},
      {errSSLClosedGraceful, "TLS connection closed gracefully."},
      {errSSLClosedAbort, "TLS connection closed due to an error."},
      {errSSLXCertChainInvalid, "Invalid TLS certificate chain."},
      {errSSLBadCert, "Bad TLS certificate format."},
      {errSSLCrypto, "An underlying TLS cryptographic error was encountered."},
      {errSSLInternal, "Internal TLS error."},
      {errSSLModuleAttach, "TLS Module attach failure."},
      {errSSLUnknownRootCert, "TLS certificate chaing is valid, but root is not trusted."},
      {errSSLNoRootCert, "No root certificate for the TLS certificate chain."},
      {errSSLCertExpired, "The TLS certificate chain had an expired certificate."},
      {errSSLCertNotYetValid, "The TLS certificate chain had a certificate that is not yet valid."},
      {errSSLClosedNoNotify, "The server closed the TLS session with no notification."},
      {errSSLBufferOverflow, "An insufficient buffer was provided in the TLS session."},
      {errSSLBadCipherSuite, "A bad TLS cipher suite was encountered."},
      {errSSLPeerUnexpectedMsg, "An unexpected TLS message was received."},
      {errSSLPeerBadRecordMac, "A bad TLS record MAC was encountered."},
      {errSSLPeerDecryptionFail, "TLS decryption failed."},
      {errSSLPeerRecordOverflow, "A TLS record overflow occurred."},
      {errSSLPeerDecompressFail, "TLS decompression failed."},
      {errSSLPeerHandshakeFail, "TLS handshake failed."},
      {errSSLPeerBadCert, "A bad TLS certificate was encountered."},
      {errSSLPeerUnsupportedCert, "An unsupported TLS certificate format was encountered."},
      {errSSLPeerCertRevoked, "The TLS certificate was revoked."},
      {errSSLPeerCertExpired, "The TLS certificate expired."},
      {errSSLPeerCertUnknown, "The TLS certificate is unknown."},
      {errSSLIllegalParam, "An illegal TLS parameter was encountered."},
      {errSSLPeerUnknownCA, "An unknown TLS certificate authority was encountered."},
      {errSSLPeerAccessDenied, "TLS Access was deinied."},
      {errSSLPeerDecodeError, "A TLS decoding error occurred."},
      {errSSLPeerDecryptError, "A TLS decryption error occurred."},
      {errSSLPeerExportRestriction, "A TLS export restriction occurred."},
      {errSSLPeerProtocolVersion, "A bad TLS protocol version was encountered."},
      {errSSLPeerInsufficientSecurity, "There is insufficient security for this TLS operation."},
      {errSSLPeerInternalError, "An internal TLS error occurred."},
      {errSSLPeerUserCancelled, "The user canceled the TLS operation."},
      {errSSLPeerNoRenegotiation, "No TLS renegotiation is allowed."},
      {errSSLConnectionRefused, "The peer dropped the TLS connection before responding."},
      {errSSLDecryptionFail, "TLS decryption failed."},
      {errSSLBadRecordMac, "A bad TLS record MAC was encountered."},
      {errSSLRecordOverflow, "A TLS record overflow occurred."},
      {errSSLBadConfiguration, "A TLS configuration error occurred."},
      {-41, "Could not allocate memory for the TLS data that was being sent."},
  };
  std::string text;
  if (code == -1 || code == -2) {
    CFIndex number = CFErrnoToMacErrno(errno);
    text = std::string(code == -1 ? "There was an error sending the TLS data. BSD Error: "
                                  : "Timed out trying to send the TLS data. BSD Error: ") +
           CFMacErrnoDescription(number) + " (" + std::to_string(number) + ")";
  } else {
    auto found = texts.find(code);
    text = found == texts.end() ? "Unknown TLS Error." : found->second;
  }
  return text + " (" + std::to_string(code) + ")";
}

// Prepares a new context before its handshake. On failure the error text is set and false
// returned, while the context stays the caller's to dispose of.
bool GenericProtocol::configureTLSContext(SSLContextRef context, bool setPeerName) {
  OSStatus status = SSLSetIOFuncs(context, tlsReadCallback, tlsWriteCallback);
  if (status != noErr) {
    mutableGPErrorString() = "Could not set TLS IO Functions: " + stringFromTLSError(status);
    return false;
  }
  status = SSLSetConnection(context, this);
  if (status != noErr) {
    mutableGPErrorString() =
        "Could not set TLS Connection Reference: " + stringFromTLSError(status);
    return false;
  }
  // Servers are checked: roots from the certificate-authority file, unless switched off.
  if ((status = SSLSetAllowsAnyRoot(context, false)) != noErr)
    logLine("Could not set AllowsAnyRoot" + stringFromTLSError(status));
  // With verifyPeer_ off, SecureTransport does not check the certificate chain and the authority
  // file is not read.
  SSLSetEnableCertVerify(context, verifyPeer_);
  if (verifyPeer_ && !certificateAuthorityFile_.empty()) {
    CFArrayRef roots = copyCertificatesOfFile(certificateAuthorityFile_);
    if (!roots) {
      mutableGPErrorString() =
          "Could not read the certificate authorities of '" + certificateAuthorityFile_ + "'.";
      return false;
    }
    // The last argument makes these roots replace the system's instead of adding to them, so only
    // chains that end in the file's certificates are accepted.
    status = SSLSetTrustedRoots(context, roots, true);
    CFRelease(roots);
    if (status != noErr) {
      mutableGPErrorString() = "Could not set TLS Trusted Roots: " + stringFromTLSError(status);
      return false;
    }
  }
  // The name set here is what the server's certificate is matched against. When the caller or
  // verifyHost_ leaves it out, a valid chain for another host is not refused on account of its
  // name.
  if (setPeerName && verifyHost_) {
    status = SSLSetPeerDomainName(context, gpHost().data(), gpHost().size());
    if (status != noErr) {
      mutableGPErrorString() = "Could not set TLS Peer Domain Name: " + stringFromTLSError(status);
      return false;
    }
  }
  return true;
}

// Needs a connected socket and returns true at once when a session already exists. Until the
// handshake succeeds, the context belongs to this method, which disposes of it on each failure
// path.
bool GenericProtocol::gpNegotiateTLS(bool setPeerName) {
  mutableGPErrorString().clear();
  if (connectionState() != gpStateConnected) {
    mutableGPErrorString() = "Can't Negotiate TLS: not connected.";
    return false;
  }
  if (tlsActive() && tlsContext()) {
    logLine("gpNegotiateTLS called, but TLS is already Active.");
    return true;
  }
  SSLContextRef context = nullptr;
  OSStatus status = SSLNewContext(false, &context);
  if (status != noErr) {
    mutableGPErrorString() = "Could not create TLS Context: " + stringFromTLSError(status);
    return false;
  }
  if (!configureTLSContext(context, setPeerName)) {
    SSLDisposeContext(context);
    return false;
  }

  // From here internalSendData takes its TLS branch for ordinary sends, while the handshake's own
  // records get through by the bypass in socketTLSWrite.
  setTLSNegotiating(true);
  if (serverTransmitsFirst())
    setTLSActive(true);
  CFStringRef mode =
      CFStringCreateWithCString(nullptr, kGenericProtocolRunLoopMode, kCFStringEncodingUTF8);
  // The handshake ends when it completes, fails, or has taken the time-out: a peer that drips
  // its part does not hold it open for longer.
  CFAbsoluteTime deadline = CFAbsoluteTimeGetCurrent() + gpTimeout();
  bool stalled = false;
  // errSSLWouldBlock means that the read callback lacked bytes. The run loop then gets 0.01
  // seconds to let socket events in, and the same call resumes the handshake where it stopped.
  while ((status = SSLHandshake(context)) == errSSLWouldBlock) {
    CFRunLoopRunInMode(mode, kHandshakeSlice, false);
    // The socket may have closed while the run loop ran. The status is replaced because
    // errSSLWouldBlock would describe a wait, not a lost connection.
    if (connectionState() != gpStateConnected) {
      status = errSSLClosedAbort;
      break;
    } else if (CFAbsoluteTimeGetCurrent() > deadline) {
      stalled = true;
      break;
    }
  }
  CFRelease(mode);
  setTLSNegotiating(false);

  if (stalled || status != noErr) {
    setTLSActive(false);
    mutableGPErrorString() =
        "TLS Handshake failed: " +
        (stalled ? std::string("Timed out waiting for the TLS handshake to complete.")
                 : stringFromTLSError(status));
    logLine(gpErrorString());
    SSLDisposeContext(context);
    return false;
  }
  // The context must be stored before the waiting data is processed, since decryptTLSBuffer reads
  // through tlsContext().
  setTLSContext(context);
  setTLSActive(true);
  // A reply that came with the end of the handshake is waiting in the TLS buffer.
  while (!tlsBuffer().empty()) {
    size_t before = tlsBuffer().size();
    // A pass that takes nothing from the buffer ends the loop; an incomplete record stays there
    // for bytes that arrive later, and would otherwise keep the loop going for ever.
    if (!processReceivedData(std::string()) || tlsBuffer().size() == before)
      break;
  }
  // Set beforehand, so that a failed query logs the default text and not an uninitialised value.
  SSLProtocol protocol = kSSLProtocolUnknown;
  SSLGetNegotiatedProtocolVersion(context, &protocol);
  logLine(std::string("Protocol: ") + protocolName(protocol));
  return true;
}

// Hands over all the bytes asked for or none. If SecureTransport wants 5 and 3 are buffered, the
// length becomes 0, the 3 stay and errSSLWouldBlock asks it to try again later. Once the
// connection is gone no more can come, so the answer is errSSLClosedAbort.
OSStatus GenericProtocol::socketTLSRead(void *data, size_t *length) {
  if (!data || !length)
    return paramErr;
  size_t wanted = *length;
  *length = 0;
  if (tlsBuffer().size() < wanted)
    return connectionState() == gpStateConnected ? errSSLWouldBlock : errSSLClosedAbort;
  tlsBuffer().copy(static_cast<char *>(data), wanted);
  mutableTLSBuffer().erase(0, wanted);
  *length = wanted;
  return noErr;
}

OSStatus GenericProtocol::socketTLSWrite(const void *data, size_t *length) {
  if (!data || !length)
    return paramErr;
  size_t wanted = *length;
  *length = 0;
  // The bytes are already a TLS record or handshake message, so they must go to the socket as they
  // are. The flag is cleared before the result is looked at, so a failed write does not leave
  // later sends unencrypted.
  setTLSBypass(true);
  int64_t sent = internalSendData(static_cast<const char *>(data), wanted);
  setTLSBypass(false);
  // The send codes are passed on as they are, which is how -1, -2 and -41 can reach
  // stringFromTLSError.
  if (sent < 0)
    return static_cast<OSStatus>(sent);
  *length = static_cast<size_t>(sent);
  return noErr;
}

// Grows the length in steps of 1024 and never shrinks it: from 0, a count of 1500 gives 2048. A
// failed allocation leaves buffer and length as they were, so callers must check the length
// afterwards.
void GenericProtocol::resizeTLSReadBuffer(uint32_t count) {
  uint32_t size = tlsReadBufferLength();
  while (size < count)
    size += kTLSReadBufferStep;
  if (tlsReadBuffer() && size == tlsReadBufferLength())
    return;
  char *buffer = new (std::nothrow) char[size];
  if (!buffer)
    return;
  setTLSReadBuffer(buffer);
  setTLSReadBufferLength(size);
}

// Makes one SSLRead over what is buffered, with the plain bytes added to the receive buffer. It
// needs a stored context; SSLRead itself empties the TLS buffer by way of socketTLSRead.
GenericProtocol::TLSDecryption GenericProtocol::decryptTLSBuffer() {
  if (tlsBuffer().empty())
    return TLSDecryption::nothingToDo;
  // Decrypted data is not longer than its ciphertext, so the ciphertext's size is enough room for
  // the result.
  auto needed = static_cast<uint32_t>(tlsBuffer().size());
  if (!tlsReadBuffer() || tlsReadBufferLength() < needed)
    resizeTLSReadBuffer(needed);
  if (!tlsReadBuffer() || tlsReadBufferLength() < needed) {
    mutableGPErrorString() = "Error allocating memory for TLS data.";
    return TLSDecryption::noMemory;
  }
  size_t processed = 0;
  OSStatus status = SSLRead(tlsContext(), tlsReadBuffer(), needed, &processed);
  if (status == noErr || status == errSSLClosedGraceful) {
    mutableGPReceiveBuffer().append(tlsReadBuffer(), processed);
    return TLSDecryption::decrypted;
  }
  // errSSLWouldBlock only says that the rest of a record has yet to arrive, so it stops the
  // reading without an error text.
  if (status != errSSLWouldBlock)
    mutableGPErrorString() = "Error reading TLS data: " + stringFromTLSError(status);
  return TLSDecryption::stopped;
}

void GenericProtocol::closeTLS() {
  if (tlsActive() && tlsContext()) {
    // SSLClose sends its closing alert through the write callback, so it has to run while the
    // context and socket are still there. A failure is only logged, and the state is reset in
    // either case.
    OSStatus status = SSLClose(tlsContext());
    if (status != noErr)
      logLine("Error on TLS Close: " + stringFromTLSError(status));
  }
  setTLSContext(nullptr);
  setTLSActive(false);
  setTLSNegotiating(false);
  setTLSBypass(false);
  // Leftover ciphertext belongs to the old session's keys and would spoil the handshake of a new
  // one.
  mutableTLSBuffer().clear();
}
