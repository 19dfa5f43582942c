// Stands in for SecureTransport: a TLS client whose records travel through the caller's two I/O
// functions, so that the caller owns the socket.
#pragma once

#include <CoreFoundation/CoreFoundation.h>
#include <Security/SecCertificate.h>

#include <cstddef>

typedef struct SSLContext *SSLContextRef;
typedef const void *SSLConnectionRef;

// Reads exactly *dataLength bytes, or answers errSSLWouldBlock (with *dataLength the count
// delivered); writes *dataLength bytes. Other results end the session with that status.
typedef OSStatus (*SSLReadFunc)(SSLConnectionRef connection, void *data, size_t *dataLength);
typedef OSStatus (*SSLWriteFunc)(SSLConnectionRef connection, const void *data, size_t *dataLength);

typedef int SSLProtocol;
enum : SSLProtocol {
  kSSLProtocolUnknown = 0,
  kSSLProtocol2 = 1,
  kSSLProtocol3 = 2,
  kTLSProtocol1 = 4,
  kTLSProtocol11 = 7,
  kTLSProtocol12 = 8,
  kTLSProtocol13 = 10,
};

enum : OSStatus {
  noErr = 0,
  paramErr = -50,
  errSSLProtocol = -9800,
  errSSLNegotiation = -9801,
  errSSLFatalAlert = -9802,
  errSSLWouldBlock = -9803,
  errSSLSessionNotFound = -9804,
  errSSLClosedGraceful = -9805,
  errSSLClosedAbort = -9806,
  errSSLXCertChainInvalid = -9807,
  errSSLBadCert = -9808,
  errSSLCrypto = -9809,
  errSSLInternal = -9810,
  errSSLModuleAttach = -9811,
  errSSLUnknownRootCert = -9812,
  errSSLNoRootCert = -9813,
  errSSLCertExpired = -9814,
  errSSLCertNotYetValid = -9815,
  errSSLClosedNoNotify = -9816,
  errSSLBufferOverflow = -9817,
  errSSLBadCipherSuite = -9818,
  errSSLPeerUnexpectedMsg = -9819,
  errSSLPeerBadRecordMac = -9820,
  errSSLPeerDecryptionFail = -9821,
  errSSLPeerRecordOverflow = -9822,
  errSSLPeerDecompressFail = -9823,
  errSSLPeerHandshakeFail = -9824,
  errSSLPeerBadCert = -9825,
  errSSLPeerUnsupportedCert = -9826,
  errSSLPeerCertRevoked = -9827,
  errSSLPeerCertExpired = -9828,
  errSSLPeerCertUnknown = -9829,
  errSSLIllegalParam = -9830,
  errSSLPeerUnknownCA = -9831,
  errSSLPeerAccessDenied = -9832,
  errSSLPeerDecodeError = -9833,
  errSSLPeerDecryptError = -9834,
  errSSLPeerExportRestriction = -9835,
  errSSLPeerProtocolVersion = -9836,
  errSSLPeerInsufficientSecurity = -9837,
  errSSLPeerInternalError = -9838,
  errSSLPeerUserCancelled = -9839,
  errSSLPeerNoRenegotiation = -9840,
  errSSLConnectionRefused = -9844,
  errSSLDecryptionFail = -9845,
  errSSLBadRecordMac = -9846,
  errSSLRecordOverflow = -9847,
  errSSLBadConfiguration = -9848,
};

// A client context when isServer is false (servers are not offered: answers paramErr).
OSStatus SSLNewContext(Boolean isServer, SSLContextRef *contextPtr);
OSStatus SSLDisposeContext(SSLContextRef context);
OSStatus SSLSetIOFuncs(SSLContextRef context, SSLReadFunc read, SSLWriteFunc write);
OSStatus SSLSetConnection(SSLContextRef context, SSLConnectionRef connection);
// The peer's name: sent as the server name and, while certificates are verified, checked
// against the server's certificate.
OSStatus SSLSetPeerDomainName(SSLContextRef context, const char *peerName, size_t peerNameLength);
// Whether the server's certificate chain is verified at all (on by default).
OSStatus SSLSetEnableCertVerify(SSLContextRef context, Boolean enableVerify);
// Whether a chain whose root is not among the trusted roots is accepted (off by default).
OSStatus SSLSetAllowsAnyRoot(SSLContextRef context, Boolean anyRoot);
// The roots a chain must end in (SecCertificateRef items); replaceExisting drops the system's.
OSStatus SSLSetTrustedRoots(SSLContextRef context, CFArrayRef trustedRoots,
                            Boolean replaceExisting);
// One step: noErr once the handshake is complete, errSSLWouldBlock while it waits for the peer.
OSStatus SSLHandshake(SSLContextRef context);
// Decrypts up to dataLength bytes; errSSLWouldBlock with nothing read when a record is incomplete.
OSStatus SSLRead(SSLContextRef context, void *data, size_t dataLength, size_t *processed);
OSStatus SSLWrite(SSLContextRef context, const void *data, size_t dataLength, size_t *processed);
OSStatus SSLGetNegotiatedProtocolVersion(SSLContextRef context, SSLProtocol *protocol);
// Sends close_notify.
OSStatus SSLClose(SSLContextRef context);
