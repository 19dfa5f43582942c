// GenericProtocol: received bytes split into lines (or delivered whole), the end of the peer's
// stream, and the bounds on a reply.
#include "mailplugin/transport/GenericProtocol.h"

#include "mailplugin/core/Debug.h"

namespace {

std::string replyTooLongError() {
  return "The server's reply was longer than " + std::to_string(kGenericProtocolMaximumReplyBytes) +
         " bytes.";
}

} // namespace

void GenericProtocol::socketDataAvailable(const std::string &peerAddress,
                                          const std::string &bytes) {
  // During the handshake the bytes are only collected. Once TLS is active they must pass through
  // decryption before any of them may reach the receive buffer.
  if (tlsNegotiating() || tlsActive()) {
    // The handshake reads the TLS buffer itself; afterwards each complete record is decrypted
    // and delivered.
    mutableTLSBuffer() += bytes;
    if (tlsNegotiating())
      return;
    while (!tlsBuffer().empty()) {
      size_t before = tlsBuffer().size();
      // A pass that consumed nothing ends the loop: processReceivedData also answers true when
      // there was nothing to do or no memory, and would otherwise be called forever on the same
      // bytes.
      if (!processReceivedData(peerAddress) || tlsBuffer().size() == before)
        break;
    }
    return;
  }
  // The lock is recursive, so processReceivedData can take it again on this thread.
  ScopedLock lock(*this, ProtocolLock::receiveBuffer);
  if (!lock.held())
    return;
  mutableGPReceiveBuffer() += bytes;
  processReceivedData(peerAddress);
}

void GenericProtocol::deliver(const std::string &peerAddress, const std::string &data,
                              bool logByDefault) {
  // Lines are logged by default and chunks are not; the hook can reverse either through the
  // pointer.
  bool log = logByDefault;
  bool flag = false;
  mutableGPData() = data;
  receiveData(peerAddress, data, &log, &flag);
  if (!log)
    return;
  std::string line = "> " + transcriptText(data);
  if (debugMode())
    debugOutput(__FILE__, __LINE__, line);
  mutableTranscript().push_back(std::move(line));
}

bool GenericProtocol::processReceivedData(const std::string &peerAddress) {
  if (tlsActive()) {
    TLSDecryption decryption = decryptTLSBuffer();
    if (decryption == TLSDecryption::nothingToDo || decryption == TLSDecryption::noMemory)
      return true;
    // False tells the loop in socketDataAvailable to stop.
    if (decryption == TLSDecryption::stopped)
      return false;
  }
  ScopedLock lock(*this, ProtocolLock::receiveBuffer);
  if (!lock.held())
    return true;
  // The hook may send or disconnect; it works on what was taken out of the buffer here.
  std::string pending = std::move(mutableGPReceiveBuffer());
  mutableGPReceiveBuffer().clear();
  if (pending.empty())
    return true;
  // The previous data ended in a CR that already finished its line. If this data begins with LF,
  // it is the other half of that CRLF and would otherwise count as an empty line.
  if (ignoreNextLF()) {
    if (pending.front() == '\n')
      pending.erase(0, 1);
    setIgnoreNextLF(false);
    if (pending.empty())
      return true;
  }

  if (!lineMode()) {
    deliver(peerAddress, pending, false);
    return true;
  }

  size_t lineStart = 0;
  // For "250 OK\r\n22" the CR is at 6, so the line is "250 OK", the LF at 7 is skipped, 8 bytes
  // are counted and "22" stays for later. Line mode is tested on each step because the hook may
  // switch it off.
  for (size_t position = 0; position < pending.size() && lineMode(); ++position) {
    char character = pending[position];
    if (character != '\r' && character != '\n')
      continue;
    std::string line = pending.substr(lineStart, position - lineStart);
    if (character == '\r') {
      if (position + 1 < pending.size() && pending[position + 1] == '\n')
        ++position;
      else if (position + 1 == pending.size())
        setIgnoreNextLF(true);
    }
    // Counted before the hand-over, since the hook may send a command and so start a fresh count.
    // The size includes the line ending.
    if (!countReplyLine(position + 1 - lineStart))
      return true;
    lineStart = position + 1;
    deliver(peerAddress, line, true);
  }
  pending.erase(0, lineStart);

  // The hook left line mode partway, so the rest goes out whole.
  if (!lineMode() && !pending.empty()) {
    deliver(peerAddress, pending, false);
    pending.clear();
  }
  // The unfinished line counts too: 65000 bytes of finished lines and 600 pending make 65600, over
  // the limit of 65536. Without this, a line that never ends would escape the count.
  if (lineMode() && replyBytes_ + pending.size() > kGenericProtocolMaximumReplyBytes) {
    refuseReply(replyTooLongError());
    return true;
  }
  // Bytes that arrived in the buffer while the hook ran are newer, so the leftover goes in front
  // of them.
  mutableGPReceiveBuffer() = pending + gpReceiveBuffer();
  return true;
}

// Exactly 1000 lines pass and the 1001st is refused.
bool GenericProtocol::countReplyLine(size_t bytes) {
  ++replyLines_;
  replyBytes_ += bytes;
  if (replyLines_ > kGenericProtocolMaximumReplyLines) {
    refuseReply("The server's reply had more than " +
                std::to_string(kGenericProtocolMaximumReplyLines) + " lines.");
    return false;
  }
  if (replyBytes_ > kGenericProtocolMaximumReplyBytes) {
    refuseReply(replyTooLongError());
    return false;
  }
  return true;
}

// The server keeps sending: it is cut off, so that its bytes neither pile up here nor wait in the
// socket.
void GenericProtocol::refuseReply(const std::string &error) {
  mutableGPErrorString() = error;
  if (debugMode())
    debugOutput(__FILE__, __LINE__, gpErrorString());
  mutableGPReceiveBuffer().clear();
  setIgnoreNextLF(false);
  // Any state but connected makes later sends fail. The invalidated socket stays referenced until
  // cleanupSocket releases it.
  setConnectionState(gpStateClosedByPeer);
  if (socket())
    CFSocketInvalidate(socket());
  exitWaitLoop();
}

void GenericProtocol::socketSessionDisconnected() {
  setConnectionState(gpStateClosedByPeer);
  // TLS is switched off before the flush below, so that processReceivedData takes the already
  // decrypted remainder directly instead of trying to decrypt.
  if (tlsActive()) {
    setTLSContext(nullptr);
    setTLSActive(false);
  }
  if (lineMode()) {
    ScopedLock lock(*this, ProtocolLock::receiveBuffer);
    const std::string &rest = gpReceiveBuffer();
    // A lone LF that only completes an earlier CRLF is no line; flushing it would deliver an empty
    // one.
    bool onlyLeftoverLF = rest == "\n" && ignoreNextLF();
    if (lock.held() && !rest.empty() && !onlyLeftoverLF) {
      // The peer's last line had no ending, so one is added to make the splitter deliver it.
      mutableGPReceiveBuffer() += "\r\n";
      processReceivedData(std::string());
    }
  }
  // Comes last, so the woken caller finds the final line already delivered.
  exitWaitLoop();
}
