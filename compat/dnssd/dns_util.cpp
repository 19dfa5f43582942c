// The resource-record decoder: names are sequences of labels ending in a zero byte; pointers
// (compression) are refused, since the record must stand alone.
#include "dns_util.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace {

// Decodes one resource record from raw bytes into a C structure. dns_parse_resource_record moves a
// cursor over the owner name, type, class, time to live and data length, in that order, then
// decodeData reads what the type calls for. The reads share the cursor's position, and the first
// to fail ends the parse. The result is allocated with malloc and calloc and belongs to the
// caller, who returns it through dns_free_resource_record; the parser uses the same function to
// discard a half-built record.
class Reader {
public:
  Reader(const unsigned char *bytes, uint32_t length) : bytes_(bytes), length_(length) {}

  bool byte(uint8_t *value) {
    if (position_ + 1 > length_)
      return false;
    *value = bytes_[position_++];
    return true;
  }
  bool u16(uint16_t *value) {
    if (position_ + 2 > length_)
      return false;
    *value = static_cast<uint16_t>(bytes_[position_] << 8 | bytes_[position_ + 1]);
    position_ += 2;
    return true;
  }
  bool u32(uint32_t *value) {
    uint16_t high, low;
    if (!u16(&high) || !u16(&low))
      return false;
    *value = static_cast<uint32_t>(high) << 16 | low;
    return true;
  }
  bool raw(void *target, uint32_t count) {
    // Comparing count with the bytes left, rather than adding it to the position, keeps a large
    // count from overflowing.
    if (count > length_ - position_)
      return false;
    std::memcpy(target, bytes_ + position_, count);
    position_ += count;
    return true;
  }
  // A name in dotted form ("" for the root); at most 255 bytes in wire form.
  bool name(std::string *text) {
    text->clear();
    uint32_t wireLength = 0;
    while (true) {
      uint8_t label;
      if (!byte(&label))
        return false;
      // Counts length bytes as well as text: 1 "a" 2 "bc" 0 gives 2, 5 and then 6, while the text
      // is "a.bc".
      wireLength += 1u + label;
      if (label == 0)
        return wireLength <= 255;
      // A compression pointer has the two top bits of its first byte set, making it at least 192,
      // so the limit of 63 refuses it.
      if (label > 63 || wireLength > 255 || label > length_ - position_)
        return false;
      if (!text->empty())
        text->push_back('.');
      text->append(reinterpret_cast<const char *>(bytes_ + position_), label);
      position_ += label;
    }
  }
  uint32_t position() const { return position_; }

private:
  const unsigned char *bytes_;
  uint32_t length_;
  uint32_t position_ = 0;
};

char *copyText(const std::string &text) {
  char *copy = static_cast<char *>(std::malloc(text.size() + 1));
  if (copy)
    std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

constexpr uint16_t kTypeA = 1;
constexpr uint16_t kTypePTR = 12;
constexpr uint16_t kTypeMX = 15;

// Each block is attached to the record before it is filled, so that the caller can free it when a
// later read fails. The reader knows only the end of the buffer; the comparisons with end catch a
// name that runs past its own record.
bool decodeData(Reader &reader, uint32_t end, dns_resource_record_t *record) {
  std::string name;
  switch (record->dnstype) {
  case kTypeA:
    record->data.A = static_cast<dns_address_record_t *>(std::calloc(1, sizeof *record->data.A));
    // The four bytes are copied unswapped, since in_addr holds an address in network order.
    return record->data.A && reader.raw(&record->data.A->addr, 4);
  case kTypePTR:
    record->data.PTR =
        static_cast<dns_domain_name_record_t *>(std::calloc(1, sizeof *record->data.PTR));
    if (!record->data.PTR || !reader.name(&name) || reader.position() > end)
      return false;
    return (record->data.PTR->name = copyText(name)) != nullptr;
  case kTypeMX:
    record->data.MX = static_cast<dns_MX_record_t *>(std::calloc(1, sizeof *record->data.MX));
    if (!record->data.MX || !reader.u16(&record->data.MX->preference) || !reader.name(&name) ||
        reader.position() > end)
      return false;
    return (record->data.MX->name = copyText(name)) != nullptr;
  default:
    return reader.position() <= end;
  }
}

} // namespace

dns_resource_record_t *dns_parse_resource_record(const char *buffer, uint32_t length) {
  if (!buffer)
    return nullptr;
  Reader reader(reinterpret_cast<const unsigned char *>(buffer), length);
  auto *record =
      static_cast<dns_resource_record_t *>(std::calloc(1, sizeof(dns_resource_record_t)));
  if (!record)
    return nullptr;
  std::string owner;
  uint16_t dataLength = 0;
  bool good = reader.name(&owner) && reader.u16(&record->dnstype) &&
              reader.u16(&record->dnsclass) && reader.u32(&record->ttl) &&
              reader.u16(&dataLength) && dataLength <= length - reader.position();
  if (good) {
    // For an A record owned by the root, the fixed fields end at position 11 (1 + 2 + 2 + 4 + 2);
    // with a data length of 4, end is 15, which the address must reach exactly.
    uint32_t end = reader.position() + dataLength;
    good = (record->name = copyText(owner)) != nullptr && decodeData(reader, end, record) &&
           (record->dnstype == kTypeA ? reader.position() == end : reader.position() <= end);
  }
  if (!good) {
    dns_free_resource_record(record);
    return nullptr;
  }
  return record;
}

void dns_free_resource_record(dns_resource_record_t *record) {
  if (!record)
    return;
  // The type selects the union member to free, so it must not change after parsing. Because the
  // record was zeroed, one abandoned early has type 0 or a null data pointer, and both pass
  // through here harmlessly.
  switch (record->dnstype) {
  case kTypeA:
    std::free(record->data.A);
    break;
  case kTypePTR:
    if (record->data.PTR)
      std::free(record->data.PTR->name);
    std::free(record->data.PTR);
    break;
  case kTypeMX:
    if (record->data.MX)
      std::free(record->data.MX->name);
    std::free(record->data.MX);
    break;
  default:
    break;
  }
  std::free(record->name);
  std::free(record);
}
