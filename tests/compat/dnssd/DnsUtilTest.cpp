// The resource-record decoder over records written here in wire form: A, PTR and MX records
// decoded field by field, another type kept without data, and every record that is cut short,
// compressed, over a limit or longer than its data length refused.
#include <dnssd/dns_util.h>

#include <arpa/inet.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// A name in wire form: each label behind its length, then the zero byte.
Bytes wireName(const std::string &dotted) {
  Bytes bytes;
  size_t start = 0;
  while (start < dotted.size()) {
    size_t end = dotted.find('.', start);
    if (end == std::string::npos)
      end = dotted.size();
    bytes.push_back(static_cast<unsigned char>(end - start));
    bytes.insert(bytes.end(), dotted.begin() + static_cast<long>(start),
                 dotted.begin() + static_cast<long>(end));
    start = end + 1;
  }
  bytes.push_back(0);
  return bytes;
}

void append16(Bytes &bytes, unsigned value) {
  bytes.push_back(static_cast<unsigned char>(value >> 8));
  bytes.push_back(static_cast<unsigned char>(value));
}

// A record of class IN with a TTL of 3600; dataLength as given, else the data's own.
Bytes record(const Bytes &owner, unsigned type, const Bytes &data, int dataLength = -1) {
  Bytes bytes = owner;
  append16(bytes, type);
  append16(bytes, 1);
  append16(bytes, 0);
  append16(bytes, 3600);
  append16(bytes,
           dataLength < 0 ? static_cast<unsigned>(data.size()) : static_cast<unsigned>(dataLength));
  bytes.insert(bytes.end(), data.begin(), data.end());
  return bytes;
}

Bytes concat(Bytes first, const Bytes &second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

dns_resource_record_t *parse(const Bytes &bytes) {
  return dns_parse_resource_record(reinterpret_cast<const char *>(bytes.data()),
                                   static_cast<uint32_t>(bytes.size()));
}

// What a decoded record holds, one field after another; "refused" when it does not decode.
std::string describe(const Bytes &bytes) {
  dns_resource_record_t *decoded = parse(bytes);
  if (!decoded)
    return "refused";
  std::string text = std::string(decoded->name) + " " + std::to_string(decoded->dnstype) + " " +
                     std::to_string(decoded->dnsclass) + " " + std::to_string(decoded->ttl);
  if (decoded->dnstype == 1) {
    char address[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &decoded->data.A->addr, address, sizeof address);
    text += std::string(" ") + address;
  } else if (decoded->dnstype == 12) {
    text += std::string(" ") + decoded->data.PTR->name;
  } else if (decoded->dnstype == 15) {
    text += " " + std::to_string(decoded->data.MX->preference) + " " + decoded->data.MX->name;
  } else {
    text += decoded->data.A == nullptr ? " no data" : " data";
  }
  dns_free_resource_record(decoded);
  return text;
}

TEST(DnsResourceRecord, EachKindDecodesAndAnotherTypeComesWithoutData) {
  const Bytes owner = wireName("test.example");
  struct Case {
    const char *what;
    Bytes bytes;
    const char *expected;
  } cases[] = {
      {"A", record(owner, 1, {192, 0, 2, 5}), "test.example 1 1 3600 192.0.2.5"},
      {"A of the root", record(wireName(""), 1, {127, 0, 0, 1}), " 1 1 3600 127.0.0.1"},
      {"MX", record(owner, 15, concat({0, 10}, wireName("mail.test.example"))),
       "test.example 15 1 3600 10 mail.test.example"},
      {"PTR", record(wireName("5.2.0.192.in-addr.arpa"), 12, wireName("host.test.example")),
       "5.2.0.192.in-addr.arpa 12 1 3600 host.test.example"},
      {"TXT", record(owner, 16, {5, 'h', 'e', 'l', 'l', 'o'}), "test.example 16 1 3600 no data"},
      // A name in the data may end before the data length does; bytes beyond are not read.
      {"MX with room to spare", record(owner, 15, concat({0, 1}, concat(wireName("m.x"), {9, 9}))),
       "test.example 15 1 3600 1 m.x"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(describe(c.bytes), c.expected) << c.what;
}

TEST(DnsResourceRecord, RecordsCutShortCompressedOrOverALimitAreRefused) {
  const Bytes owner = wireName("test.example");
  const Bytes complete = record(owner, 15, concat({0, 10}, wireName("mail.test.example")));
  // Five labels of 60 bytes: 306 bytes in wire form.
  Bytes longName;
  for (int label = 0; label < 5; ++label) {
    longName.push_back(60);
    longName.insert(longName.end(), 60, 'a');
  }
  longName.push_back(0);
  struct Case {
    const char *what;
    Bytes bytes;
  } cases[] = {
      {"nothing", {}},
      {"a name without its end", {4, 't', 'e', 's', 't'}},
      {"no fixed fields", owner},
      {"a data length past the end", record(owner, 1, {192, 0, 2, 5}, 9)},
      {"an address of three bytes", record(owner, 1, {192, 0, 2})},
      {"an address of five bytes", record(owner, 1, {192, 0, 2, 5, 6})},
      {"a compressed owner", record({0xC0, 12}, 1, {192, 0, 2, 5})},
      {"a compressed exchange", record(owner, 15, {0, 10, 0xC0, 12})},
      {"a label of 64 bytes", record(wireName(std::string(64, 'a')), 1, {192, 0, 2, 5})},
      {"a name over 255 bytes", record(longName, 1, {192, 0, 2, 5})},
      {"an exchange past the data length",
       record(owner, 15, concat({0, 10}, wireName("mail.test.example")), 6)},
      {"an exchange without its preference", record(owner, 15, {0})},
      {"the last byte missing", Bytes(complete.begin(), complete.end() - 1)},
  };
  for (const Case &c : cases)
    EXPECT_EQ(describe(c.bytes), "refused") << c.what;
  EXPECT_EQ(dns_parse_resource_record(nullptr, 10), nullptr);
  dns_free_resource_record(nullptr);
}

} // namespace
