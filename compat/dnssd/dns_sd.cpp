// The record query: res_nmkquery builds the question, a UDP socket connected to the first
// nameserver of the resolver configuration carries it, and ns_initparse and ns_parserr read the
// answer; a truncated answer is asked again over TCP.
#include "dns_sd.h"

#include <arpa/nameser.h>
#include <netinet/in.h>
#include <poll.h>
#include <resolv.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <vector>

// Carries one DNS question to a nameserver and brings its answers back through a call-back.
// DNSServiceQueryRecord fills this state, sends the question and hands the state out as a
// reference; once the descriptor is readable, DNSServiceProcessResult reads, checks and decodes
// the answer and calls back on the thread that called it. No thread is started and no lock taken
// here, so calls on one reference must not overlap. DNSServiceRefDeallocate frees the state and
// must come last.
struct _DNSServiceRef_t {
  // Stays -1 until a socket is open, which tells DNSServiceRefDeallocate whether there is one to
  // close.
  int descriptor = -1;
  sockaddr_in nameserver{};
  // Kept after sending, because the retry over TCP sends the same bytes again, identifier
  // included.
  std::vector<unsigned char> query;
  uint16_t identifier = 0;
  std::string name;
  uint16_t type = 0;
  uint16_t recordClass = 0;
  DNSServiceQueryRecordReply callBack = nullptr;
  void *context = nullptr;
};

namespace {

constexpr int kTCPTimeoutMilliseconds = 10'000;

// The wire length of an uncompressed name, or 0 when it does not end within the buffer.
size_t wireNameLength(const unsigned char *name, size_t capacity) {
  size_t position = 0;
  while (position < capacity) {
    // A label's length byte leads to the next one: for 3 "www" 0 the position goes from 0 to 4,
    // and the zero there gives a length of 5.
    unsigned char label = name[position];
    if (label == 0)
      return position + 1;
    position += 1u + label;
  }
  return 0;
}

// The time limit holds for one wait, not for a whole transfer. An error or hang-up also makes poll
// return 1; the send or recv that follows then reports it.
bool waitFor(int descriptor, short events) {
  pollfd entry{descriptor, events, 0};
  return poll(&entry, 1, kTCPTimeoutMilliseconds) == 1;
}

bool sendAll(int descriptor, const unsigned char *bytes, size_t length) {
  while (length > 0) {
    if (!waitFor(descriptor, POLLOUT))
      return false;
    // MSG_NOSIGNAL turns a connection closed by the server into an error return; without it
    // SIGPIPE could end the process.
    ssize_t sent = send(descriptor, bytes, length, MSG_NOSIGNAL);
    if (sent <= 0)
      return false;
    bytes += sent;
    length -= static_cast<size_t>(sent);
  }
  return true;
}

bool receiveAll(int descriptor, unsigned char *bytes, size_t length) {
  while (length > 0) {
    if (!waitFor(descriptor, POLLIN))
      return false;
    ssize_t count = recv(descriptor, bytes, length, 0);
    // Zero means that the server closed the stream before all the bytes came, so the message is
    // incomplete.
    if (count <= 0)
      return false;
    bytes += count;
    length -= static_cast<size_t>(count);
  }
  return true;
}

// Asks the question again over TCP (the answer was too long for a datagram).
bool askOverTCP(DNSServiceRef service, std::vector<unsigned char> *answer) {
  int descriptor = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (descriptor < 0)
    return false;
  bool good = connect(descriptor, reinterpret_cast<sockaddr *>(&service->nameserver),
                      sizeof service->nameserver) == 0;
  // DNS over TCP puts a two-byte length, high byte first, before each message: a query of 300
  // bytes goes out after 1 and 44. The same two bytes then take the length of the answer.
  unsigned char prefix[2] = {static_cast<unsigned char>(service->query.size() >> 8),
                             static_cast<unsigned char>(service->query.size() & 0xFF)};
  good = good && sendAll(descriptor, prefix, 2) &&
         sendAll(descriptor, service->query.data(), service->query.size()) &&
         receiveAll(descriptor, prefix, 2);
  if (good) {
    answer->resize(static_cast<size_t>(prefix[0] << 8 | prefix[1]));
    good = receiveAll(descriptor, answer->data(), answer->size());
  }
  close(descriptor);
  return good;
}

void reply(DNSServiceRef service, DNSServiceFlags flags, DNSServiceErrorType error,
           const std::vector<unsigned char> &data, uint32_t ttl) {
  service->callBack(service, flags, 0, error, service->name.c_str(), service->type,
                    service->recordClass, static_cast<uint16_t>(data.size()),
                    data.empty() ? nullptr : data.data(), ttl, service->context);
}

// The record data with every name written out in full; false when it cannot be read.
bool standAloneData(const ns_msg &message, const ns_rr &record, uint16_t type,
                    std::vector<unsigned char> *data) {
  const unsigned char *rdata = ns_rr_rdata(record);
  size_t length = ns_rr_rdlen(record);
  unsigned char name[NS_MAXCDNAME];
  // MX data starts with a two-byte preference, which is copied unchanged; the name begins after
  // it.
  size_t prefix = type == kDNSServiceType_MX ? 2 : 0;
  if (type == kDNSServiceType_A) {
    if (length != 4)
      return false;
    data->assign(rdata, rdata + 4);
    return true;
  }
  // A compressed name may point back anywhere in the message, so unpacking needs the bounds of the
  // whole message, not just those of the record. The shortest name is one zero byte, hence prefix
  // + 1.
  if (length < prefix + 1 || ns_name_unpack(ns_msg_base(message), ns_msg_end(message),
                                            rdata + prefix, name, sizeof name) < 0)
    return false;
  size_t nameLength = wireNameLength(name, sizeof name);
  if (nameLength == 0)
    return false;
  data->assign(rdata, rdata + prefix);
  data->insert(data->end(), name, name + nameLength);
  return true;
}

} // namespace

DNSServiceErrorType DNSServiceQueryRecord(DNSServiceRef *service, DNSServiceFlags, uint32_t,
                                          const char *fullName, uint16_t recordType,
                                          uint16_t recordClass, DNSServiceQueryRecordReply callBack,
                                          void *context) {
  if (!service || !fullName || !callBack || recordClass != kDNSServiceClass_IN)
    return kDNSServiceErr_BadParam;
  *service = nullptr;
  struct __res_state state {};
  if (res_ninit(&state) != 0)
    return kDNSServiceErr_ServiceNotRunning;
  auto *query = new (std::nothrow) _DNSServiceRef_t;
  if (!query) {
    res_nclose(&state);
    return kDNSServiceErr_NoMemory;
  }
  query->nameserver = state.nsaddr_list[0];
  query->name = fullName;
  query->type = recordType;
  query->recordClass = recordClass;
  query->callBack = callBack;
  query->context = context;
  query->query.resize(NS_PACKETSZ);
  int length = res_nmkquery(&state, ns_o_query, fullName, ns_c_in, recordType, nullptr, 0, nullptr,
                            query->query.data(), static_cast<int>(query->query.size()));
  res_nclose(&state);
  // res_nmkquery returns -1 on failure, so the length is checked before it is cast to an unsigned
  // size. No socket is open yet, and a plain delete is enough.
  if (length < NS_HFIXEDSZ) {
    delete query;
    return kDNSServiceErr_BadParam;
  }
  query->query.resize(static_cast<size_t>(length));
  // The first two bytes of the header are the identifier, high byte first: 0x12 0x34 gives 0x1234.
  // DNSServiceProcessResult matches answers against it.
  query->identifier = static_cast<uint16_t>(query->query[0] << 8 | query->query[1]);
  query->descriptor = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  // Connecting the datagram socket makes the kernel deliver only datagrams from this nameserver,
  // and lets send and recv work without an address.
  if (query->descriptor < 0 ||
      connect(query->descriptor, reinterpret_cast<sockaddr *>(&query->nameserver),
              sizeof query->nameserver) != 0 ||
      send(query->descriptor, query->query.data(), query->query.size(), 0) < 0) {
    DNSServiceRefDeallocate(query);
    return kDNSServiceErr_ServiceNotRunning;
  }
  *service = query;
  return kDNSServiceErr_NoError;
}

int DNSServiceRefSockFD(DNSServiceRef service) {
  return service ? service->descriptor : -1;
}

DNSServiceErrorType DNSServiceProcessResult(DNSServiceRef service) {
  if (!service)
    return kDNSServiceErr_BadReference;
  std::vector<unsigned char> answer(65536);
  // MSG_DONTWAIT keeps a call without a waiting datagram from blocking; it returns without error
  // and without a reply. The buffer is larger than any UDP payload, so recv cuts nothing off.
  ssize_t count = recv(service->descriptor, answer.data(), answer.size(), MSG_DONTWAIT);
  if (count < 0)
    return errno == EAGAIN || errno == EWOULDBLOCK ? kDNSServiceErr_NoError
                                                   : kDNSServiceErr_ServiceNotRunning;
  answer.resize(static_cast<size_t>(count));
  ns_msg message;
  // A datagram that does not parse, has another identifier or is itself a question is dropped
  // without a reply, and the caller can go on waiting on the same socket.
  if (ns_initparse(answer.data(), static_cast<int>(answer.size()), &message) != 0 ||
      ns_msg_id(message) != service->identifier || !ns_msg_getflag(message, ns_f_qr))
    return kDNSServiceErr_NoError;
  if (ns_msg_getflag(message, ns_f_tc)) {
    // This blocks the caller while the TCP exchange runs. The parsed message points into answer,
    // whose contents are replaced here, so it has to be parsed again before any further use.
    if (!askOverTCP(service, &answer) ||
        ns_initparse(answer.data(), static_cast<int>(answer.size()), &message) != 0 ||
        ns_msg_id(message) != service->identifier) {
      reply(service, 0, kDNSServiceErr_Unknown, {}, 0);
      return kDNSServiceErr_NoError;
    }
  }
  int rcode = ns_msg_getflag(message, ns_f_rcode);
  // A name that does not exist passes on to the empty-list case below and is reported as having no
  // such record; other failure codes are reported as unknown errors.
  if (rcode != ns_r_noerror && rcode != ns_r_nxdomain) {
    reply(service, 0, kDNSServiceErr_Unknown, {}, 0);
    return kDNSServiceErr_NoError;
  }
  std::vector<std::pair<std::vector<unsigned char>, uint32_t>> records;
  for (int i = 0; i < ns_msg_count(message, ns_s_an); ++i) {
    ns_rr record;
    std::vector<unsigned char> data;
    // Records are parsed in sequence, so one that cannot be read ends the loop; those gathered
    // before it are still delivered.
    if (ns_parserr(&message, ns_s_an, i, &record) != 0)
      break;
    // An answer section may hold other types too, such as the CNAME records that lead to the
    // wanted name.
    if (ns_rr_type(record) != service->type || ns_rr_class(record) != ns_c_in)
      continue;
    if (standAloneData(message, record, service->type, &data))
      records.emplace_back(std::move(data), ns_rr_ttl(record));
  }
  if (records.empty()) {
    reply(service, 0, kDNSServiceErr_NoSuchRecord, {}, 0);
    return kDNSServiceErr_NoError;
  }
  // Replies wait until all records are gathered, since only then is it known which is last: three
  // records get the flags 3, 3 and 2. The loop uses service again after each reply but the last,
  // so the call-back must not free it while more are coming.
  for (size_t i = 0; i < records.size(); ++i)
    reply(service,
          kDNSServiceFlagsAdd |
              (i + 1 < records.size() ? DNSServiceFlags{kDNSServiceFlagsMoreComing}
                                      : DNSServiceFlags{0}),
          kDNSServiceErr_NoError, records[i].first, records[i].second);
  return kDNSServiceErr_NoError;
}

void DNSServiceRefDeallocate(DNSServiceRef service) {
  if (!service)
    return;
  if (service->descriptor >= 0)
    close(service->descriptor);
  delete service;
}
