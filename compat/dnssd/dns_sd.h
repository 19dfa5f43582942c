// Stands in for DNS Service Discovery's record query: one query of class IN sent over UDP (and
// again over TCP when the answer is truncated) to the nameserver of the system's resolver
// configuration, its answers handed to a reply call-back one at a time.
#pragma once

#include <cstdint>

typedef struct _DNSServiceRef_t *DNSServiceRef;
typedef uint32_t DNSServiceFlags;
typedef int32_t DNSServiceErrorType;

enum : DNSServiceFlags {
  kDNSServiceFlagsMoreComing = 0x1,
  kDNSServiceFlagsAdd = 0x2,
};

enum : DNSServiceErrorType {
  kDNSServiceErr_NoError = 0,
  kDNSServiceErr_Unknown = -65537,
  kDNSServiceErr_NoSuchName = -65538,
  kDNSServiceErr_NoMemory = -65539,
  kDNSServiceErr_BadParam = -65540,
  kDNSServiceErr_BadReference = -65541,
  kDNSServiceErr_Unsupported = -65544,
  kDNSServiceErr_NoSuchRecord = -65554,
  kDNSServiceErr_ServiceNotRunning = -65563,
  kDNSServiceErr_Timeout = -65568,
};

enum : uint16_t {
  kDNSServiceType_A = 1,
  kDNSServiceType_PTR = 12,
  kDNSServiceType_MX = 15,
  kDNSServiceClass_IN = 1,
};

// One answer: its record data stands alone (every name in it written out in full, uncompressed).
// On all answers of one reply but the last, flags carry kDNSServiceFlagsMoreComing. A name with no
// record of the type is answered once with kDNSServiceErr_NoSuchRecord.
typedef void (*DNSServiceQueryRecordReply)(DNSServiceRef service, DNSServiceFlags flags,
                                           uint32_t interfaceIndex, DNSServiceErrorType errorCode,
                                           const char *fullName, uint16_t recordType,
                                           uint16_t recordClass, uint16_t dataLength,
                                           const void *data, uint32_t ttl, void *context);

// Sends the query; the answer is read by DNSServiceProcessResult once DNSServiceRefSockFD is
// readable.
DNSServiceErrorType DNSServiceQueryRecord(DNSServiceRef *service, DNSServiceFlags flags,
                                          uint32_t interfaceIndex, const char *fullName,
                                          uint16_t recordType, uint16_t recordClass,
                                          DNSServiceQueryRecordReply callBack, void *context);
int DNSServiceRefSockFD(DNSServiceRef service);
// Reads the waiting answer and calls the reply call-back for it; an answer that is not ours is
// ignored.
DNSServiceErrorType DNSServiceProcessResult(DNSServiceRef service);
// Closes the socket and frees the reference.
void DNSServiceRefDeallocate(DNSServiceRef service);
