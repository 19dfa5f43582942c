// DNSQuery: one blocking DNS lookup of type A, PTR or MX on the calling thread, which runs its run
// loop in the default mode while it waits, so other sources of that mode may fire meanwhile.
#pragma once

#include <dnssd/dns_sd.h>

#include <cstdint>
#include <string>

#include "mailplugin/text/ucstring.h"

enum DNSQueryType : int32_t {
  dnsQueryTypeA = 0,
  dnsQueryTypePTR = 1,
  dnsQueryTypeMX = 2,
};

class DNSQuery {
public:
  DNSQuery() = default;
  DNSQuery(const DNSQuery &) = delete;
  DNSQuery &operator=(const DNSQuery &) = delete;

  virtual std::string &mutableDomainName() { return domainName_; }
  virtual const std::string &domainName() const { return domainName_; }
  virtual void setQueryType(DNSQueryType type) { queryType_ = type; }
  virtual DNSQueryType queryType() const { return queryType_; }
  virtual void setWaitingForResult(bool waiting) { waitingForResult_ = waiting; }
  virtual bool waitingForResult() const { return waitingForResult_; }
  virtual void setRunLoopRunning(bool running) { runLoopRunning_ = running; }
  virtual bool runLoopRunning() const { return runLoopRunning_; }
  virtual void setTimeout(int32_t seconds) { timeout_ = seconds; }
  virtual int32_t timeout() const { return timeout_; }
  virtual void setTimeoutCountdown(int32_t seconds) { timeoutCountdown_ = seconds; }
  virtual int32_t timeoutCountdown() const { return timeoutCountdown_; }
  virtual std::string &mutableErrorString() { return errorString_; }
  virtual const std::string &errorString() const { return errorString_; }
  virtual stringlist &mutableResults() { return results_; }
  virtual const stringlist &results() const { return results_; }
  virtual void setTimedOut(bool timedOut) { timedOut_ = timedOut; }
  virtual bool timedOut() const { return timedOut_; }
  virtual void setDNSService(DNSServiceRef service) { dnsService_ = service; }
  virtual DNSServiceRef dnsService() const { return dnsService_; }
  virtual ~DNSQuery() = default;

  // True when at least one answer was decoded into results; else errorString says why.
  bool query(const std::string &domain, DNSQueryType type, int32_t timeoutSeconds);
  bool decodeDNS(const void *data, uint16_t length);
  void dnsServiceProcessResult(const void *data, uint16_t length);
  void dnsServiceDone();
  void dnsServiceError(int32_t code);

private:
  uint16_t recordType() const;

  std::string domainName_;
  DNSQueryType queryType_ = dnsQueryTypeA;
  bool waitingForResult_ = false;
  bool runLoopRunning_ = false;
  int32_t timeout_ = 30;
  int32_t timeoutCountdown_ = 30;
  std::string errorString_;
  stringlist results_;
  bool timedOut_ = false;
  DNSServiceRef dnsService_ = nullptr;
};
