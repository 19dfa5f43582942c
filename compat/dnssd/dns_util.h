// Stands in for the DNS utility decoder: one resource record in wire form (RFC 1035) with names
// written out in full, decoded with every length checked against the buffer.
#pragma once

#include <netinet/in.h>

#include <cstdint>

struct dns_address_record_t {
  struct in_addr addr;
};
struct dns_domain_name_record_t {
  char *name;
};
struct dns_MX_record_t {
  uint16_t preference;
  char *name;
};

struct dns_resource_record_t {
  char *name;
  uint16_t dnstype;
  uint16_t dnsclass;
  uint32_t ttl;
  union {
    dns_address_record_t *A;
    dns_domain_name_record_t *PTR;
    dns_MX_record_t *MX;
  } data;
};

// Null when the buffer does not hold one well-formed record of type A, PTR or MX; a record of
// another type comes back without data.
dns_resource_record_t *dns_parse_resource_record(const char *buffer, uint32_t length);
void dns_free_resource_record(dns_resource_record_t *record);
