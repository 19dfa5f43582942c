// SecureTransport over OpenSSL: the TLS engine's records pass through a BIO of our own whose
// reads and writes are the caller's I/O functions.
#include <Security/SecureTransport.h>

#include "OpenSSLFunctions.h"

#include <string>
#include <vector>

// Runs a TLS client whose encrypted records travel through the caller's read and write functions.
// The setters only fill in this context; the first handshake calls startSession, which turns the
// settings into an OpenSSL session and closes them to change. The BIO and the session both store
// the context's address, so bioRead, bioWrite and verifyCallback can find it, and it must stay in
// place until SSLDisposeContext. A failed engine call goes through statusOfFailure, which puts the
// I/O function's own error ahead of OpenSSL's.
struct SSLContext {
  SSL_CTX *engineContext = nullptr;
  SSL *session = nullptr;
  BIO_METHOD *method = nullptr;
  SSLReadFunc read = nullptr;
  SSLWriteFunc write = nullptr;
  SSLConnectionRef connection = nullptr;
  std::string peerName;
  bool verifyCertificates = true;
  bool allowAnyRoot = false;
  std::vector<std::vector<UInt8>> trustedRoots;
  bool replaceSystemRoots = false;
  bool started = false;
  // The status of the last I/O function call that failed, to be reported in place of
  // OpenSSL's own error.
  OSStatus ioStatus = noErr;
};

namespace {

using security_internal::openssl;

SSLContext *contextOf(BIO *bio) {
  return static_cast<SSLContext *>(openssl().BIO_get_data(bio));
}

int bioRead(BIO *bio, char *buffer, int size) {
  SSLContext *context = contextOf(bio);
  // Retry flags left from an earlier call would make a real failure look like a wait, so they are
  // cleared first.
  openssl().BIO_clear_flags(bio, BIO_FLAGS_RWS | BIO_FLAGS_SHOULD_RETRY);
  if (!context->read || size <= 0)
    return -1;
  size_t length = static_cast<size_t>(size);
  OSStatus status = context->read(context->connection, buffer, &length);
  // Bytes that arrived before the source ran dry are passed on. If 5 are asked for and 3 come with
  // errSSLWouldBlock, the result is 3 and the engine asks again for the rest.
  if (status == noErr || (status == errSSLWouldBlock && length > 0))
    return static_cast<int>(length);
  if (status == errSSLWouldBlock) {
    // The flags make SSL_get_error answer that it wants to read, which becomes errSSLWouldBlock;
    // -1 without them would count as a broken connection.
    openssl().BIO_set_flags(bio, BIO_FLAGS_READ | BIO_FLAGS_SHOULD_RETRY);
    return -1;
  }
  context->ioStatus = status;
  // 0 tells the engine that the stream ended, -1 that reading failed. The exact status is kept in
  // the context, since the engine cannot carry it.
  return status == errSSLClosedGraceful ? 0 : -1;
}

int bioWrite(BIO *bio, const char *buffer, int size) {
  SSLContext *context = contextOf(bio);
  openssl().BIO_clear_flags(bio, BIO_FLAGS_RWS | BIO_FLAGS_SHOULD_RETRY);
  if (!context->write || size < 0)
    return -1;
  size_t length = static_cast<size_t>(size);
  OSStatus status = context->write(context->connection, buffer, &length);
  if (status == noErr)
    return static_cast<int>(length);
  if (status == errSSLWouldBlock) {
    openssl().BIO_set_flags(bio, BIO_FLAGS_WRITE | BIO_FLAGS_SHOULD_RETRY);
    return -1;
  }
  context->ioStatus = status;
  return -1;
}

// The engine flushes after sending handshake messages and takes a result of 0 as failure, so flush
// must give 1 although nothing is buffered here. Other commands are answered as unsupported.
long bioControl(BIO *, int command, long, void *) {
  return command == BIO_CTRL_FLUSH ? 1 : 0;
}

// Keeps the chain and name errors that the context asks to be checked; everything else passes.
int verifyCallback(int preverified, X509_STORE_CTX *store) {
  // OpenSSL calls this for certificates that passed as well as for errors; returning 1 lets the
  // check go on, 0 ends the handshake.
  if (preverified)
    return 1;
  SSL *session = static_cast<SSL *>(
      openssl().X509_STORE_CTX_get_ex_data(store, openssl().SSL_get_ex_data_X509_STORE_CTX_idx()));
  auto *context = static_cast<SSLContext *>(openssl().SSL_get_ex_data(session, 0));
  int error = openssl().X509_STORE_CTX_get_error(store);
  // Tested before verifyCertificates, so a wrong host name fails even with chain checks turned
  // off. It can arise only when a peer name was set.
  if (error == X509_V_ERR_HOSTNAME_MISMATCH)
    return 0;
  if (!context->verifyCertificates)
    return 1;
  // These four errors mean the chain does not end at a known root. With allowAnyRoot they pass,
  // while an expired certificate, for example, still fails.
  bool unknownRoot = error == X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY ||
                     error == X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN ||
                     error == X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT ||
                     error == X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT;
  return unknownRoot && context->allowAnyRoot ? 1 : 0;
}

OSStatus statusOfVerification(long result) {
  switch (result) {
  case X509_V_ERR_CERT_HAS_EXPIRED:
    return errSSLCertExpired;
  case X509_V_ERR_CERT_NOT_YET_VALID:
    return errSSLCertNotYetValid;
  case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
  case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
  case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
  case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    return errSSLUnknownRootCert;
  default:
    return errSSLXCertChainInvalid;
  }
}

// The status of a failed engine call.
OSStatus statusOfFailure(SSLContext *context, int result) {
  // Asked before the error queue is cleared, because SSL_get_error looks at that queue as well as
  // at the result.
  int error = openssl().SSL_get_error(context->session, result);
  if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE)
    return errSSLWouldBlock;
  if (error == SSL_ERROR_ZERO_RETURN)
    return errSSLClosedGraceful;
  OSStatus io = context->ioStatus;
  // The status is used once, so that a later failure is not reported with it.
  context->ioStatus = noErr;
  // A graceful end of the stream counts as graceful only after the handshake; during it, the
  // connection was cut off.
  if (io != noErr)
    return io == errSSLClosedGraceful && !openssl().SSL_is_init_finished(context->session)
               ? errSSLClosedAbort
               : io;
  long verification = openssl().SSL_get_verify_result(context->session);
  unsigned long reason = openssl().ERR_peek_last_error();
  openssl().ERR_clear_error();
  // The verify result alone is not enough: an error that verifyCallback let pass stays recorded
  // there. The reason shows whether verification is what ended the handshake.
  if (verification != X509_V_OK && ERR_GET_REASON(reason) == SSL_R_CERTIFICATE_VERIFY_FAILED)
    return statusOfVerification(verification);
  if (error == SSL_ERROR_SYSCALL)
    return errSSLClosedAbort;
  // OpenSSL reports an alert from the peer as 1000 plus the alert's number, so handshake failure,
  // alert 40, arrives as 1040 and is told apart from local errors.
  if (ERR_GET_LIB(reason) == ERR_LIB_SSL && ERR_GET_REASON(reason) >= SSL_AD_REASON_OFFSET)
    return errSSLFatalAlert;
  return errSSLProtocol;
}

// Must succeed before the session is used. The started flag is set last, when the engine, the
// checks and the BIO are all in place.
bool startSession(SSLContext *context) {
  if (!security_internal::loadOpenSSL())
    return false;
  context->engineContext = openssl().SSL_CTX_new(openssl().TLS_client_method());
  if (!context->engineContext)
    return false;
  openssl().SSL_CTX_ctrl(context->engineContext, SSL_CTRL_SET_MIN_PROTO_VERSION, TLS1_2_VERSION,
                         nullptr);
  X509_STORE *store = openssl().SSL_CTX_get_cert_store(context->engineContext);
  // With replaced roots the system's are never loaded, so only the context's own remain in the
  // store.
  if (!context->replaceSystemRoots)
    openssl().SSL_CTX_set_default_verify_paths(context->engineContext);
  for (const std::vector<UInt8> &der : context->trustedRoots) {
    const unsigned char *cursor = der.data();
    if (X509 *root = openssl().d2i_X509(nullptr, &cursor, static_cast<long>(der.size()))) {
      openssl().X509_STORE_add_cert(store, root);
      // The store takes its own reference, so this one is dropped. Bytes that do not parse add no
      // root.
      openssl().X509_free(root);
    }
  }
  context->session = openssl().SSL_new(context->engineContext);
  if (!context->session)
    return false;
  // The callback gets only the certificate store's context; it reaches the session from there, and
  // this context through slot 0.
  openssl().SSL_set_ex_data(context->session, 0, context);
  openssl().SSL_set_verify(context->session, SSL_VERIFY_PEER, verifyCallback);
  // The name is both sent to the server, so that it can pick a certificate, and required of the
  // certificate received. With an empty name neither happens.
  if (!context->peerName.empty()) {
    openssl().SSL_ctrl(context->session, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
                       const_cast<char *>(context->peerName.c_str()));
    openssl().SSL_set1_host(context->session, context->peerName.c_str());
  }
  context->method = openssl().BIO_meth_new(openssl().BIO_get_new_index() | BIO_TYPE_SOURCE_SINK,
                                           "SecureTransport");
  if (!context->method)
    return false;
  openssl().BIO_meth_set_read(context->method, bioRead);
  openssl().BIO_meth_set_write(context->method, bioWrite);
  openssl().BIO_meth_set_ctrl(context->method, bioControl);
  BIO *bio = openssl().BIO_new(context->method);
  if (!bio)
    return false;
  openssl().BIO_set_data(bio, context);
  // OpenSSL refuses to read or write through a BIO that is not marked as initialised.
  openssl().BIO_set_init(bio, 1);
  // One BIO serves both directions and the session takes over its single reference, so SSL_free
  // also frees it.
  openssl().SSL_set_bio(context->session, bio, bio);
  openssl().SSL_set_connect_state(context->session);
  context->started = true;
  return true;
}

// The peer name and roots are copied into the engine once, so changing them after the start would
// have no effect; setters refuse instead.
bool configurable(SSLContextRef context) {
  return context && !context->started;
}

} // namespace

// Only the client side exists, so a request for a server context is refused.
OSStatus SSLNewContext(Boolean isServer, SSLContextRef *contextPtr) {
  if (!contextPtr || isServer)
    return paramErr;
  *contextPtr = new SSLContext;
  return noErr;
}

OSStatus SSLDisposeContext(SSLContextRef context) {
  if (!context)
    return paramErr;
  // The session goes first, as freeing it frees the BIO that uses the method and points at the
  // context. The null tests also keep a context that never began a handshake from calling an
  // OpenSSL that may not be loaded.
  if (context->session)
    openssl().SSL_free(context->session);
  if (context->engineContext)
    openssl().SSL_CTX_free(context->engineContext);
  if (context->method)
    openssl().BIO_meth_free(context->method);
  delete context;
  return noErr;
}

OSStatus SSLSetIOFuncs(SSLContextRef context, SSLReadFunc read, SSLWriteFunc write) {
  if (!configurable(context))
    return paramErr;
  context->read = read;
  context->write = write;
  return noErr;
}

OSStatus SSLSetConnection(SSLContextRef context, SSLConnectionRef connection) {
  if (!configurable(context))
    return paramErr;
  context->connection = connection;
  return noErr;
}

OSStatus SSLSetPeerDomainName(SSLContextRef context, const char *peerName, size_t peerNameLength) {
  if (!configurable(context) || (!peerName && peerNameLength > 0))
    return paramErr;
  // The length rules, so the name need not end in a zero. A null name of length 0 clears it.
  context->peerName.assign(peerName ? peerName : "", peerNameLength);
  return noErr;
}

OSStatus SSLSetEnableCertVerify(SSLContextRef context, Boolean enableVerify) {
  if (!configurable(context))
    return paramErr;
  context->verifyCertificates = enableVerify;
  return noErr;
}

OSStatus SSLSetAllowsAnyRoot(SSLContextRef context, Boolean anyRoot) {
  if (!configurable(context))
    return paramErr;
  context->allowAnyRoot = anyRoot;
  return noErr;
}

OSStatus SSLSetTrustedRoots(SSLContextRef context, CFArrayRef trustedRoots,
                            Boolean replaceExisting) {
  if (!configurable(context) || !trustedRoots)
    return paramErr;
  if (replaceExisting)
    context->trustedRoots.clear();
  // Once set, this stays set: replacing with A and then adding B leaves A and B trusted and the
  // system's roots still excluded.
  context->replaceSystemRoots = context->replaceSystemRoots || replaceExisting;
  for (CFIndex i = 0; i < CFArrayGetCount(trustedRoots); ++i) {
    auto certificate = static_cast<SecCertificateRef>(CFArrayGetValueAtIndex(trustedRoots, i));
    if (!certificate || CFGetTypeID(certificate) != SecCertificateGetTypeID())
      return paramErr;
    CFDataRef der = SecCertificateCopyData(certificate);
    const UInt8 *bytes = CFDataGetBytePtr(der);
    context->trustedRoots.emplace_back(bytes, bytes + CFDataGetLength(der));
    CFRelease(der);
  }
  return noErr;
}

OSStatus SSLHandshake(SSLContextRef context) {
  if (!context || !context->read || !context->write)
    return paramErr;
  // A handshake that would block is continued by calling again; the started flag keeps the same
  // session instead of building a new one.
  if (!context->started && !startSession(context))
    return errSSLInternal;
  int result = openssl().SSL_do_handshake(context->session);
  return result == 1 ? noErr : statusOfFailure(context, result);
}

OSStatus SSLRead(SSLContextRef context, void *data, size_t dataLength, size_t *processed) {
  if (!context || !processed || (!data && dataLength > 0))
    return paramErr;
  *processed = 0;
  if (!context->session)
    return errSSLClosedAbort;
  auto *target = static_cast<char *>(data);
  // Reads on until the buffer is full. If 100 bytes are asked for and the engine runs dry after
  // 60, the caller gets noErr and 60; the next call gets errSSLWouldBlock if still nothing has
  // come.
  while (*processed < dataLength) {
    size_t count = 0;
    int result = openssl().SSL_read_ex(context->session, target + *processed,
                                       dataLength - *processed, &count);
    if (result != 1) {
      OSStatus status = statusOfFailure(context, result);
      // What was decrypted before the engine needs more is delivered now.
      return status == errSSLWouldBlock && *processed > 0 ? noErr : status;
    }
    *processed += count;
  }
  return noErr;
}

OSStatus SSLWrite(SSLContextRef context, const void *data, size_t dataLength, size_t *processed) {
  if (!context || !processed || (!data && dataLength > 0))
    return paramErr;
  *processed = 0;
  if (!context->session)
    return errSSLClosedAbort;
  if (dataLength == 0)
    return noErr;
  size_t count = 0;
  int result = openssl().SSL_write_ex(context->session, data, dataLength, &count);
  // Nothing is counted as processed on failure. After errSSLWouldBlock the caller must repeat the
  // write with the same buffer and length, as OpenSSL holds it to the write it began.
  if (result != 1)
    return statusOfFailure(context, result);
  *processed = count;
  return noErr;
}

OSStatus SSLGetNegotiatedProtocolVersion(SSLContextRef context, SSLProtocol *protocol) {
  if (!context || !protocol)
    return paramErr;
  *protocol = kSSLProtocolUnknown;
  // Before the handshake finishes the version is not settled, so the answer is unknown, with
  // success.
  if (!context->session || !openssl().SSL_is_init_finished(context->session))
    return noErr;
  switch (openssl().SSL_version(context->session)) {
  case TLS1_VERSION:
    *protocol = kTLSProtocol1;
    break;
  case TLS1_1_VERSION:
    *protocol = kTLSProtocol11;
    break;
  case TLS1_2_VERSION:
    *protocol = kTLSProtocol12;
    break;
  case TLS1_3_VERSION:
    *protocol = kTLSProtocol13;
    break;
  default:
    break;
  }
  return noErr;
}

OSStatus SSLClose(SSLContextRef context) {
  if (!context)
    return paramErr;
  if (!context->session || !openssl().SSL_is_init_finished(context->session))
    return noErr;
  int result = openssl().SSL_shutdown(context->session);
  // 0 means our closing message went out but the peer's has not come; that counts as closed. The
  // session itself is kept until the context is disposed of.
  return result >= 0 ? noErr : statusOfFailure(context, result);
}
