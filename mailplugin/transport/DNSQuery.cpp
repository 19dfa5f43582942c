// DNSQuery: the service's socket wrapped in a run-loop socket of the default mode, one-second
// slices with an idle time-out, and each answer decoded into a line of text.
#include "mailplugin/transport/DNSQuery.h"

#include <CoreFoundation/CoreFoundation.h>
#include <arpa/inet.h>
#include <dnssd/dns_util.h>

#include <new>

#include "mailplugin/core/Debug.h"
#include "mailplugin/text/StringHelpers.h"

namespace {

// Runs one lookup to its end on the calling thread. query() starts a DNS-SD request, wraps its
// descriptor in a run-loop source and runs the loop until an answer, an error or the countdown
// ends the wait. A readable descriptor leads to socketCallback, which lets the service call
// replyCallback, and that hands each record on to be decoded. The query object is the context of
// both callbacks and holds all their state, so it must not be used for a second lookup while one
// is waiting.
constexpr uint32_t kRecordTTL = 666;
constexpr uint16_t kClassIN = 1;

void replyCallback(DNSServiceRef, DNSServiceFlags flags, uint32_t, DNSServiceErrorType errorCode,
                   const char *, uint16_t, uint16_t, uint16_t dataLength, const void *data,
                   uint32_t, void *context) {
  auto *query = static_cast<DNSQuery *>(context);
  if (!query)
    return;
  if (errorCode != kDNSServiceErr_NoError) {
    query->dnsServiceError(errorCode);
    return;
  }
  query->dnsServiceProcessResult(data, dataLength);
  // With this flag set, further records are already queued, so the wait goes on; the record
  // without it ends the lookup.
  if (!(flags & kDNSServiceFlagsMoreComing))
    query->dnsServiceDone();
}

void socketCallback(CFSocketRef, CFSocketCallBackType, CFDataRef, const void *, void *info) {
  auto *query = static_cast<DNSQuery *>(info);
  if (!query || !query->dnsService())
    return;
  // This call blocks until the service has sent something, so it is made only once the socket is
  // readable. replyCallback runs inside it, before it returns.
  DNSServiceErrorType result = DNSServiceProcessResult(query->dnsService());
  if (result != kDNSServiceErr_NoError)
    query->dnsServiceError(result);
  else
    query->setTimeoutCountdown(query->timeout());
}

// Highest byte first, as DNS records store numbers: 666 in four bytes becomes 00 00 02 9A.
void appendBigEndian(std::string *buffer, uint32_t value, int bytes) {
  for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8)
    buffer->push_back(static_cast<char>((value >> shift) & 0xFF));
}

} // namespace

// Used both for the request and for the record rebuilt in decodeDNS, so the two agree. A value
// outside the enum asks for an A record.
uint16_t DNSQuery::recordType() const {
  switch (queryType()) {
  case dnsQueryTypeMX:
    return kDNSServiceType_MX;
  case dnsQueryTypePTR:
    return kDNSServiceType_PTR;
  default:
    return kDNSServiceType_A;
  }
}

bool DNSQuery::query(const std::string &domain, DNSQueryType type, int32_t timeoutSeconds) {
  // Must start empty, since an empty error text is read as "nothing failed" at the end.
  mutableErrorString().clear();
  mutableResults().clear();
  mutableDomainName() = stringTrim(domain);
  if (domainName().empty()) {
    mutableErrorString() = "You must specify a Domain Name to Query";
    return false;
  }
  setQueryType(type);
  if (debugMode())
    debugOutput(__FILE__, __LINE__,
                "Domain Name: " + domainName() + "; Query Type: " + std::to_string(type));

  DNSServiceRef service = nullptr;
  DNSServiceErrorType started = DNSServiceQueryRecord(
      &service, 0, 0, domainName().c_str(), recordType(), kDNSServiceClass_IN, replyCallback, this);
  // A failed start leaves no service to free, so returning here is fine; later failures fall
  // through to the common clean-up.
  if (started != kDNSServiceErr_NoError) {
    mutableErrorString() =
        "The call to DNSServiceQueryRecord failed with error: " + std::to_string(started);
    return false;
  }
  setDNSService(service);
  // No retain or release callbacks are given: the socket only borrows this object.
  CFSocketContext context{0, this, nullptr, nullptr, nullptr};
  CFSocketRef socket = CFSocketCreateWithNative(nullptr, DNSServiceRefSockFD(service),
                                                kCFSocketReadCallBack, socketCallback, &context);
  CFRunLoopSourceRef source = nullptr;
  if (!socket) {
    mutableErrorString() = "Could not create Socket for DNS Query";
  } else {
    // The service owns the descriptor and closes it when it is deallocated.
    CFSocketSetSocketFlags(socket, CFSocketGetSocketFlags(socket) & ~kCFSocketCloseOnInvalidate);
    source = CFSocketCreateRunLoopSource(nullptr, socket, 0);
    if (!source)
      mutableErrorString() = "Could not create Run Loop Source for DNS Query Socket";
  }

  if (source) {
    setWaitingForResult(true);
    setRunLoopRunning(false);
    // Zero means 30 seconds; a negative value times out before the loop runs at all.
    setTimeout(timeoutSeconds == 0 ? 30 : timeoutSeconds);
    setTimeoutCountdown(timeout());
    setTimedOut(false);
    CFRunLoopAddSource(CFRunLoopGetCurrent(), source, kCFRunLoopDefaultMode);
    while (waitingForResult()) {
      // Checked before each slice: with a time-out of 3 and a silent server, three slices take the
      // countdown to 0 and the fourth check gives up.
      if (timeoutCountdown() <= 0) {
        setTimedOut(true);
        if (errorString().empty())
          mutableErrorString() = "Timed out waiting for response to DNS Query.";
        break;
      }
      setRunLoopRunning(true);
      // With false as last argument a slice goes on after a source has fired, so it lasts its full
      // second unless the loop is stopped or has nothing left to run.
      CFRunLoopRunResult result = CFRunLoopRunInMode(kCFRunLoopDefaultMode, 1.0, false);
      setRunLoopRunning(false);
      if (result == kCFRunLoopRunTimedOut) {
        setTimeoutCountdown(timeoutCountdown() - 1);
      } else if (result == kCFRunLoopRunStopped) {
        break;
      } else if (result == kCFRunLoopRunFinished) {
        // The mode has no source left, so every further run would return at once without lowering
        // the countdown; leaving prevents an endless busy loop.
        if (errorString().empty())
          mutableErrorString() = "The DNS Query RunLoopSource is not running!";
        break;
      }
    }
  }

  // Answers decoded before an error or a time-out stay in results, but the lookup still counts as
  // failed.
  bool found = errorString().empty() && !results().empty();
  if (errorString().empty() && results().empty())
    mutableErrorString() = "No such record.";
  if (!errorString().empty() && debugMode())
    debugOutput(__FILE__, __LINE__, errorString());
  // The run-loop source and the socket go first, because they still use the descriptor that
  // deallocating the service closes.
  if (source) {
    CFRunLoopRemoveSource(CFRunLoopGetCurrent(), source, kCFRunLoopDefaultMode);
    CFRelease(source);
  }
  if (socket) {
    CFSocketInvalidate(socket);
    CFRelease(socket);
  }
  DNSServiceRefDeallocate(service);
  setDNSService(nullptr);
  setWaitingForResult(false);
  return found;
}

// The parser wants a whole resource record, but the service delivers only its data. An 11-byte
// front is therefore built: an empty name (one zero byte), type, class, time to live and data
// length. The 4 bytes of an A answer thus make a 15-byte record.
bool DNSQuery::decodeDNS(const void *data, uint16_t length) {
  std::string buffer;
  try {
    buffer.reserve(static_cast<size_t>(length) + 16);
  } catch (const std::bad_alloc &) {
    mutableErrorString() = "Could not allocate memory for DNS Buffer.";
    return false;
  }
  buffer.push_back('\0');
  appendBigEndian(&buffer, recordType(), 2);
  appendBigEndian(&buffer, kClassIN, 2);
  appendBigEndian(&buffer, kRecordTTL, 4);
  appendBigEndian(&buffer, length, 2);
  if (data && length > 0)
    buffer.append(static_cast<const char *>(data), length);

  dns_resource_record_t *record =
      dns_parse_resource_record(buffer.data(), static_cast<uint32_t>(buffer.size()));
  if (!record)
    return false;
  std::string text;
  if (record->dnstype == kDNSServiceType_A && record->data.A) {
    char dotted[INET_ADDRSTRLEN] = {};
    if (inet_ntop(AF_INET, &record->data.A->addr, dotted, sizeof dotted))
      text = dotted;
  } else if (record->dnstype == kDNSServiceType_PTR && record->data.PTR) {
    text = record->data.PTR->name ? record->data.PTR->name : "";
  } else if (record->dnstype == kDNSServiceType_MX && record->data.MX && record->data.MX->name) {
    // Name first, then preference, as in "mail.example;10".
    text = std::string(record->data.MX->name) + ";" + std::to_string(record->data.MX->preference);
  }
  dns_free_resource_record(record);
  // An unexpected type or a missing name gives no text and counts as a failed decode, so results
  // never receives an empty line.
  if (text.empty())
    return false;
  mutableResults().push_back(text);
  return true;
}

// A record that cannot be decoded ends the wait without an error text: earlier answers still make
// the lookup succeed, and with none it ends as "No such record."
void DNSQuery::dnsServiceProcessResult(const void *data, uint16_t length) {
  if (decodeDNS(data, length))
    setTimeoutCountdown(timeout());
  else
    dnsServiceDone();
}

// Must run on the querying thread, as it stops the current thread's loop. The flag is cleared
// first, so query() does not start another slice.
void DNSQuery::dnsServiceDone() {
  setWaitingForResult(false);
  if (runLoopRunning())
    CFRunLoopStop(CFRunLoopGetCurrent());
}

void DNSQuery::dnsServiceError(int32_t code) {
  mutableErrorString() = "The DNS Query failed with error: " + std::to_string(code);
  dnsServiceDone();
}
