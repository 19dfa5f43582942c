// The certificate-authority copy's bytes from the resource's, with the resource given whole and
// cut into pieces at every place, so that a line break split between two pieces (a CR ending one,
// its LF starting the next) is joined as in one piece.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mailplugin/transport/CertificateAuthorityCopyWriter.h"

namespace {

const std::string kHeader =
    std::string(kCertificateAuthorityCopyHeader[0]) + "\r\n" + kCertificateAuthorityCopyHeader[1];

std::string copyInPieces(const std::string &resource, const std::vector<size_t> &cuts) {
  std::string copy;
  CertificateAuthorityCopyWriter writer(&copy);
  size_t start = 0;
  for (size_t cut : cuts) {
    writer.add(resource.data() + start, cut - start);
    start = cut;
  }
  writer.add(resource.data() + start, resource.size() - start);
  return copy;
}

struct CopyCase {
  std::string resource;
  std::string linesAfterHeader; // what follows the header, CR LF joined
};

const CopyCase kCopyCases[] = {
    {"", ""},
    {"one", "\r\none"},
    {"one\n", "\r\none"},
    {"one\r\n", "\r\none"},
    {"one\r", "\r\none"},
    {"one\ntwo\r\nthree\rfour", "\r\none\r\ntwo\r\nthree\r\nfour"},
    {"\n", "\r\n"},
    {"\nx", "\r\n\r\nx"},
    {"a\n\n", "\r\na\r\n"},
    {"a\n\nb", "\r\na\r\n\r\nb"},
    {"\r\r\n", "\r\n\r\n"},
    {"a\n\r", "\r\na\r\n"},
    {"a\n\rb", "\r\na\r\n\r\nb"},
    {"a\r\r\rb", "\r\na\r\n\r\n\r\nb"},
    {"a\r\n\r\nb\n", "\r\na\r\n\r\nb"},
    {"-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n",
     "\r\n-----BEGIN CERTIFICATE-----\r\nMIIB\r\n-----END CERTIFICATE-----"},
};

TEST(CertificateAuthorityCopyWriter, GivesTheHeaderAndTheLinesJoinedByCrLfWhole) {
  for (const CopyCase &copyCase : kCopyCases)
    EXPECT_EQ(copyInPieces(copyCase.resource, {}), kHeader + copyCase.linesAfterHeader)
        << "resource: " << testing::PrintToString(copyCase.resource);
}

TEST(CertificateAuthorityCopyWriter, GivesTheSameBytesWhereverThePiecesAreCut) {
  for (const CopyCase &copyCase : kCopyCases) {
    const std::string &resource = copyCase.resource;
    const std::string whole = kHeader + copyCase.linesAfterHeader;
    std::vector<size_t> everyByte;
    for (size_t cut = 0; cut <= resource.size(); ++cut) {
      EXPECT_EQ(copyInPieces(resource, {cut}), whole)
          << "resource " << testing::PrintToString(resource) << " cut at " << cut;
      everyByte.push_back(cut);
    }
    EXPECT_EQ(copyInPieces(resource, everyByte), whole)
        << "resource " << testing::PrintToString(resource) << " a byte a piece";
  }
}

} // namespace
