// GenericProtocol: a line-oriented TCP client that runs on the calling thread, delivering what it
// receives through that thread's run loop in a private mode while its caller waits.
#pragma once

#include <CoreFoundation/CoreFoundation.h>
#include <Security/Security.h>
#include <SystemConfiguration/SystemConfiguration.h>
#include <pthread.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "mailplugin/text/ucstring.h"

enum GenericProtocolConnectionState : int32_t {
  gpStateNotConnected = 0,
  gpStateConnected = 1,
  gpStateDisconnecting = 3,
  gpStateClosedByPeer = 4,
};

// The run-loop mode in which the client's socket delivers its events.
extern const char *const kGenericProtocolRunLoopMode;
// A reply (all the server sends in answer to one command, or to the connection) of more lines or
// bytes than these ends the wait with an error: SMTP's lines are at most 512 bytes, and a server
// that never ends its reply, or its line, would otherwise grow memory without bound.
constexpr size_t kGenericProtocolMaximumReplyLines = 1000;
constexpr size_t kGenericProtocolMaximumReplyBytes = 64 * 1024;

class GenericProtocol {
public:
  GenericProtocol();
  GenericProtocol(const GenericProtocol &) = delete;
  GenericProtocol &operator=(const GenericProtocol &) = delete;

  virtual std::string &mutableGPReceiveBuffer() { return receiveBuffer_; }
  virtual const std::string &gpReceiveBuffer() const { return receiveBuffer_; }
  virtual std::string &mutableGPData() { return data_; }
  virtual const std::string &gpData() const { return data_; }
  virtual std::string &mutableGPSendBuffer() { return sendBuffer_; }
  virtual const std::string &gpSendBuffer() const { return sendBuffer_; }
  virtual std::string &mutableGPListeningIP() { return listeningIP_; }
  virtual const std::string &gpListeningIP() const { return listeningIP_; }
  virtual std::string &mutableLocalIP() { return localIP_; }
  virtual const std::string &localIP() const { return localIP_; }
  virtual std::string &mutableLocalHost() { return localHost_; }
  virtual const std::string &localHost() const { return localHost_; }
  virtual void setSendBufferSize(uint64_t size) { sendBufferSize_ = size; }
  virtual uint64_t sendBufferSize() const { return sendBufferSize_; }
  virtual stringlist &mutableLocalIPList() { return localIPList_; }
  virtual const stringlist &localIPList() const { return localIPList_; }
  virtual stringlist &mutableLocalHostList() { return localHostList_; }
  virtual const stringlist &localHostList() const { return localHostList_; }
  virtual void setSendBufferingEnabled(bool enabled) { sendBufferingEnabled_ = enabled; }
  virtual bool sendBufferingEnabled() const { return sendBufferingEnabled_; }
  virtual void setIgnoreNextLF(bool ignore) { ignoreNextLF_ = ignore; }
  virtual bool ignoreNextLF() const { return ignoreNextLF_; }
  virtual void setSendBufferBypass(bool bypass) { sendBufferBypass_ = bypass; }
  virtual bool sendBufferBypass() const { return sendBufferBypass_; }
  virtual void setGPPort(int32_t port) { port_ = port; }
  virtual int32_t gpPort() const { return port_; }
  virtual void setGPTimeout(int32_t seconds) { timeout_ = seconds; }
  virtual int32_t gpTimeout() const { return timeout_; }
  // The whole seconds left before the answer to the last command (or to the connection) is
  // overdue; setting it counts from now. Received lines do not put it back, so a server that
  // drips an endless reply is cut off like a silent one.
  virtual void setGPTimeoutCountdown(int32_t seconds);
  virtual int32_t gpTimeoutCountdown() const;
  virtual void setWaitLockCreated(bool created) { waitLockCreated_ = created; }
  virtual bool waitLockCreated() const { return waitLockCreated_; }
  virtual void setReceiveBufferLockCreated(bool created) { receiveBufferLockCreated_ = created; }
  virtual bool receiveBufferLockCreated() const { return receiveBufferLockCreated_; }
  virtual std::string &mutableGPErrorString() { return errorString_; }
  virtual const std::string &gpErrorString() const { return errorString_; }
  virtual std::string &mutableGPHost() { return host_; }
  virtual const std::string &gpHost() const { return host_; }
  virtual stringlist &mutableTranscript() { return transcript_; }
  virtual const stringlist &transcript() const { return transcript_; }
  virtual void setTLSActive(bool active) { tlsActive_ = active; }
  virtual bool tlsActive() const { return tlsActive_; }
  virtual void setTimedOut(bool timedOut) { timedOut_ = timedOut; }
  virtual bool timedOut() const { return timedOut_; }
  virtual void setConnectionState(GenericProtocolConnectionState state) { state_ = state; }
  virtual GenericProtocolConnectionState connectionState() const { return state_; }
  virtual void setLineMode(bool lineMode) { lineMode_ = lineMode; }
  virtual bool lineMode() const { return lineMode_; }
  virtual void setServerTransmitsFirst(bool first) { serverTransmitsFirst_ = first; }
  virtual bool serverTransmitsFirst() const { return serverTransmitsFirst_; }
  virtual void setWaitCount(int32_t count) { waitCount_ = count < 0 ? 0 : count; }
  virtual int32_t waitCount() const { return waitCount_; }
  // The owned references below are released by their setters when replaced.
  virtual void setSocket(CFSocketRef socket);
  virtual CFSocketRef socket() const { return socket_; }
  // The TLS context is disposed of (without closing the session) when replaced.
  virtual void setTLSContext(SSLContextRef context);
  virtual SSLContextRef tlsContext() const { return tlsContext_; }
  virtual std::string &mutableTLSBuffer() { return tlsBuffer_; }
  virtual const std::string &tlsBuffer() const { return tlsBuffer_; }
  virtual void setTLSReadBuffer(char *buffer);
  virtual char *tlsReadBuffer() const { return tlsReadBuffer_; }
  virtual void setTLSReadBufferLength(uint32_t length) { tlsReadBufferLength_ = length; }
  virtual uint32_t tlsReadBufferLength() const { return tlsReadBufferLength_; }
  virtual void setSocketRLSource(CFRunLoopSourceRef source);
  virtual CFRunLoopSourceRef socketRLSource() const { return socketRLSource_; }
  virtual void setDynStoreRLSource(CFRunLoopSourceRef source);
  virtual CFRunLoopSourceRef dynStoreRLSource() const { return dynStoreRLSource_; }
  virtual void setDynStore(SCDynamicStoreRef store);
  virtual SCDynamicStoreRef dynStore() const { return dynStore_; }
  virtual void setRunLoopRunning(bool running) { runLoopRunning_ = running; }
  virtual bool runLoopRunning() const { return runLoopRunning_; }
  virtual void setTLSNegotiating(bool negotiating) { tlsNegotiating_ = negotiating; }
  virtual bool tlsNegotiating() const { return tlsNegotiating_; }
  virtual void setTLSBypass(bool bypass) { tlsBypass_ = bypass; }
  virtual bool tlsBypass() const { return tlsBypass_; }
  virtual ~GenericProtocol();

  // Hooks: one received line (line mode) or chunk; *log decides whether it joins the transcript.
  virtual void receiveData(const std::string &peerAddress, const std::string &data, bool *log,
                           bool *flag);
  // Called before every one-second slice of a wait; true when a subclass showed something new.
  virtual bool updateStatus();

  bool gpConnect(const std::string &host, int32_t port, int32_t timeoutSeconds);
  bool gpDisconnect();
  bool gpAbortConnection();
  // Runs TLS over the connection; setPeerName asks for the host given to gpConnect to be sent
  // and, while host checking is on, checked against the server's certificate.
  bool gpNegotiateTLS(bool setPeerName);

  // How TLS servers are checked: the chain against the roots of a certificate-authority file
  // (PEM; empty: the system's roots) and the name against the host. Both checks are on unless
  // switched off here, as the SSLVerifyPeer and SSLVerifyHost preferences say.
  void setCertificateAuthorityFile(const std::string &path) { certificateAuthorityFile_ = path; }
  void setTLSVerification(bool verifyPeer, bool verifyHost) {
    verifyPeer_ = verifyPeer;
    verifyHost_ = verifyHost;
  }

  bool sendData(const std::string &text, bool addCRLF, bool log, bool censor);
  void flushSendBuffer();
  void enableSendBuffering(uint64_t size);
  void disableSendBuffering();

  bool getWaitCount(int32_t *count);
  void enterWaitLoop(int32_t count);
  void exitWaitLoop();
  void releaseWaitCount(int32_t count);

  void copyLocalIP(std::string *address);
  void copyLocalIPList(stringlist *addresses);
  void copyLocalHost(std::string *host);
  void copyLocalHostList(stringlist *hosts);
  void ipAddressesChanged();
  void addIPAddress(const std::string &address);

  // Entry points of the socket and store call-backs.
  void socketSessionConnected(int32_t errorCode);
  void socketDataAvailable(const std::string &peerAddress, const std::string &bytes);
  void socketSessionDisconnected();
  // SecureTransport's I/O: the TLS buffer is read whole requests at a time; writes go to the
  // socket unencrypted.
  OSStatus socketTLSRead(void *data, size_t *length);
  OSStatus socketTLSWrite(const void *data, size_t *length);

protected:
  bool processReceivedData(const std::string &peerAddress);
  // Bytes sent, or -1 (error), -2 (time-out), -38 (no socket), -41 (no memory).
  int64_t internalSendData(const char *bytes, size_t length);
  void cleanupSocket();

  // The client's two recursive locks, held for a scope: the wait lock guards the wait count,
  // the receive-buffer lock the receive buffer. Taking one waits up to its deadline (30 s and
  // 15 s), or not at all when asked.
  enum class ProtocolLock { wait, receiveBuffer };
  class ScopedLock {
  public:
    ScopedLock(GenericProtocol &protocol, ProtocolLock lock, bool waitForIt = true);
    ScopedLock(const ScopedLock &) = delete;
    ScopedLock &operator=(const ScopedLock &) = delete;
    ~ScopedLock();
    bool held() const { return held_; }

  private:
    pthread_mutex_t *mutex_;
    bool held_;
  };

private:
  // Hands over one line or the rest of the buffer, with its transcript line when asked for.
  void deliver(const std::string &peerAddress, const std::string &data, bool logByDefault);
  // A command was sent (or the connection opened): its answer is due within the time-out and
  // its reply is counted afresh.
  void expectReply();
  // Counts one received line of the reply; false when the reply is now beyond its bounds.
  bool countReplyLine(size_t bytes);
  void refuseReply(const std::string &error);
  double secondsLeftForReply() const;
  // Decrypts the TLS buffer into the receive buffer; stopped when more bytes are needed or
  // decryption failed.
  enum class TLSDecryption { nothingToDo, decrypted, stopped, noMemory };
  TLSDecryption decryptTLSBuffer();
  void resizeTLSReadBuffer(uint32_t count);
  void closeTLS();
  bool configureTLSContext(SSLContextRef context, bool setPeerName);
  void removeDynamicStore();
  bool takeLock(ProtocolLock lock, bool waitForIt);

  std::string receiveBuffer_;
  std::string data_;
  std::string sendBuffer_;
  std::string listeningIP_;
  std::string localIP_;
  std::string localHost_;
  uint64_t sendBufferSize_ = 0;
  stringlist localIPList_;
  stringlist localHostList_;
  bool sendBufferingEnabled_ = false;
  bool ignoreNextLF_ = false;
  bool sendBufferBypass_ = false;
  int32_t port_ = 0;
  int32_t timeout_ = 30;
  std::chrono::steady_clock::time_point replyDeadline_{};
  size_t replyLines_ = 0;
  size_t replyBytes_ = 0;
  bool waitLockCreated_ = false;
  bool receiveBufferLockCreated_ = false;
  std::string errorString_;
  std::string host_;
  stringlist transcript_;
  bool tlsActive_ = false;
  bool timedOut_ = false;
  GenericProtocolConnectionState state_ = gpStateNotConnected;
  bool lineMode_ = false;
  bool serverTransmitsFirst_ = false;
  int32_t waitCount_ = 0;
  CFSocketRef socket_ = nullptr;
  SSLContextRef tlsContext_ = nullptr;
  std::string tlsBuffer_;
  char *tlsReadBuffer_ = nullptr;
  uint32_t tlsReadBufferLength_ = 0;
  CFRunLoopSourceRef socketRLSource_ = nullptr;
  CFRunLoopSourceRef dynStoreRLSource_ = nullptr;
  SCDynamicStoreRef dynStore_ = nullptr;
  bool runLoopRunning_ = false;
  bool tlsNegotiating_ = false;
  bool tlsBypass_ = false;
  std::string certificateAuthorityFile_;
  bool verifyPeer_ = true;
  bool verifyHost_ = true;

  pthread_mutex_t waitLock_;
  pthread_mutex_t receiveBufferLock_;
};

// The text of a SecureTransport status (or of the client's own -1, -2 and -41), with the code in
// parentheses.
std::string stringFromTLSError(OSStatus code);

// The transcript form of a line: TAB as "`", CR and LF as "~".
std::string transcriptText(const std::string &text);
