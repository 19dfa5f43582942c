// Certificates made by openssl read through the Security stand-in: DER bytes kept as given and
// anything else refused, the last common name of the subject, and the issuer, subject and public
// key fields as openssl's own output states them.
#include <Security/CSCommon.h>
#include <Security/SecCertificate.h>

#include "tests/support/PeerProcess.h"
#include "tests/support/ScratchEnvironment.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using tbx_test::readFile;
using tbx_test::runPeer;

// A null string, or one that does not fit 511 bytes of UTF-8 plus the terminator, gives an empty
// result, so callers cannot tell null from empty.
std::string text(CFStringRef string) {
  char buffer[512] = {};
  return string && CFStringGetCString(string, buffer, sizeof buffer, kCFStringEncodingUTF8) ? buffer
                                                                                            : "";
}

// The bytes are copied, so a temporary string may be passed; the caller releases the result.
CFDataRef dataOf(const std::string &bytes) {
  return CFDataCreate(nullptr, reinterpret_cast<const UInt8 *>(bytes.data()),
                      static_cast<CFIndex>(bytes.size()));
}

class SecCertificateTest : public ::testing::Test {
protected:
  // A self-signed P-256 certificate with the subject given, in DER; its key's public key as DER
  // SubjectPublicKeyInfo in publicKey when asked.
  std::string makeCertificate(const std::string &subject, std::string *publicKey = nullptr) {
    // The counter gives each certificate of a test its own files, certificate1, certificate2 and
    // so on.
    const std::string stem = (scratch_.root() / ("certificate" + std::to_string(++made_))).string();
    // With -x509 openssl writes a self-signed certificate instead of a request, -utf8 lets the
    // subject hold names such as "Zoë", and -nodes leaves the key unencrypted so that no
    // passphrase is asked for.
    const tbx_test::PeerResult made =
        runPeer({"openssl", "req", "-utf8", "-x509", "-newkey", "ec", "-pkeyopt",
                 "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", stem + ".key", "-outform",
                 "DER", "-out", stem + ".der", "-days", "30", "-subj", subject});
    // An ASSERT cannot be used in a function that returns a value, so after a failure the method
    // goes on and the caller's checks follow.
    EXPECT_EQ(made.exitCode, 0) << made.errors;
    if (publicKey) {
      // The public key is taken from the private key file, not from the certificate, which makes
      // it an independent reference for the certificate's field.
      const tbx_test::PeerResult key = runPeer({"openssl", "pkey", "-in", stem + ".key", "-pubout",
                                                "-outform", "DER", "-out", stem + ".pub"});
      EXPECT_EQ(key.exitCode, 0) << key.errors;
      *publicKey = readFile(stem + ".pub");
    }
    return readFile(stem + ".der");
  }

  tbx_test::ScratchEnvironment scratch_{"UTC"};
  int made_ = 0;
};

TEST_F(SecCertificateTest, DerBytesAreKeptAndAnythingElseIsRefused) {
  const std::string der = makeCertificate("/CN=kept.example");
  CFDataRef data = dataOf(der);
  SecCertificateRef certificate = SecCertificateCreateWithData(nullptr, data);
  ASSERT_NE(certificate, nullptr);
  EXPECT_EQ(CFGetTypeID(certificate), SecCertificateGetTypeID());
  CFDataRef copy = SecCertificateCopyData(certificate);
  // Compares contents, so the copy need not be the same object as the input.
  EXPECT_TRUE(CFEqual(copy, data));
  CFRelease(copy);
  CFRelease(certificate);
  CFRelease(data);

  const std::string pem = "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n";
  // The data must be exactly one DER certificate: empty input, PEM text, one byte too few, one
  // byte too many and two certificates in a row are all refused.
  for (const std::string &bytes :
       {std::string(), pem, der.substr(0, der.size() - 1), der + '\0', der + der}) {
    CFDataRef refused = dataOf(bytes);
    // The size in the message tells which input was accepted.
    EXPECT_EQ(SecCertificateCreateWithData(nullptr, refused), nullptr) << bytes.size();
    CFRelease(refused);
  }
  EXPECT_EQ(SecCertificateCreateWithData(nullptr, nullptr), nullptr);
}

// With two common names in the subject the later one counts; with none, the call still succeeds
// and the name reads as empty.
TEST_F(SecCertificateTest, TheCommonNameIsTheSubjectsLast) {
  struct Case {
    const char *subject;
    const char *commonName;
  } cases[] = {
      {"/C=DE/O=Example Org/CN=Mail Server", "Mail Server"},
      {"/CN=first.example/O=Example Org/CN=Zoë Ünïcode", "Zoë Ünïcode"},
      {"/C=DE/O=Nameless Org", ""},
  };
  for (const Case &c : cases) {
    CFDataRef data = dataOf(makeCertificate(c.subject));
    SecCertificateRef certificate = SecCertificateCreateWithData(nullptr, data);
    ASSERT_NE(certificate, nullptr) << c.subject;
    // A marker that the call has to overwrite: if it were left in place, the comparison would see
    // "unset", even for the subject without a common name.
    CFStringRef commonName = CFSTR("unset");
    EXPECT_EQ(SecCertificateCopyCommonName(certificate, &commonName), errSecSuccess);
    EXPECT_EQ(text(commonName), c.commonName) << c.subject;
    // A name handed back belongs to the caller. Null is accepted only where the expected name is
    // empty.
    if (commonName)
      CFRelease(commonName);
    else
      EXPECT_EQ(std::string(c.commonName), "");
    CFRelease(certificate);
    CFRelease(data);
  }
  EXPECT_EQ(SecCertificateCopyCommonName(nullptr, nullptr), errSecParam);
}

// "label=value;" for each entry of a name section.
std::string entries(CFDictionaryRef values, CFStringRef key) {
  // The Get functions lend their results, so nothing is released in this function.
  auto field = static_cast<CFDictionaryRef>(CFDictionaryGetValue(values, key));
  // Keeps a missing field apart from one without entries, which would give "section:".
  if (!field)
    return "absent";
  auto list = static_cast<CFArrayRef>(CFDictionaryGetValue(field, kSecPropertyKeyValue));
  std::string joined =
      text(static_cast<CFStringRef>(CFDictionaryGetValue(field, kSecPropertyKeyType))) + ":";
  for (CFIndex index = 0; index < CFArrayGetCount(list); ++index) {
    auto entry = static_cast<CFDictionaryRef>(CFArrayGetValueAtIndex(list, index));
    joined +=
        text(static_cast<CFStringRef>(CFDictionaryGetValue(entry, kSecPropertyKeyLabel))) + "=" +
        text(static_cast<CFStringRef>(CFDictionaryGetValue(entry, kSecPropertyKeyValue))) + ";";
  }
  return joined;
}

TEST_F(SecCertificateTest, NamesInTheirOrderAndThePublicKeyBitsAsOpensslWritesThem) {
  std::string publicKey;
  CFDataRef data = dataOf(makeCertificate("/C=DE/O=Example Org/CN=a.example", &publicKey));
  SecCertificateRef certificate = SecCertificateCreateWithData(nullptr, data);
  ASSERT_NE(certificate, nullptr);
  CFErrorRef error = nullptr;
  CFDictionaryRef values = SecCertificateCopyValues(certificate, nullptr, &error);
  ASSERT_NE(values, nullptr);
  EXPECT_EQ(error, nullptr);
  // The labels are the attributes' object identifiers: country, organisation and common name, in
  // the subject's order. One string serves both checks because a self-signed certificate's issuer
  // is its subject.
  const std::string name = "section:2.5.4.6=DE;2.5.4.10=Example Org;2.5.4.3=a.example;";
  EXPECT_EQ(entries(values, kSecOIDX509V1SubjectName), name);
  EXPECT_EQ(entries(values, kSecOIDX509V1IssuerName), name);
  // The key's bits are the end of its SubjectPublicKeyInfo: the uncompressed point, 65 bytes.
  auto key =
      static_cast<CFDictionaryRef>(CFDictionaryGetValue(values, kSecOIDX509V1SubjectPublicKey));
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(text(static_cast<CFStringRef>(CFDictionaryGetValue(key, kSecPropertyKeyType))), "data");
  auto bits = static_cast<CFDataRef>(CFDictionaryGetValue(key, kSecPropertyKeyValue));
  // One leading byte and two 32-byte coordinates make 65. The length is asserted because the next
  // check reads that many bytes.
  ASSERT_EQ(CFDataGetLength(bits), 65);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(CFDataGetBytePtr(bits)), 65),
            publicKey.substr(publicKey.size() - 65));
  // Released here because the variable is reused for the second result.
  CFRelease(values);

  // Only the fields asked for.
  const void *subjectOnly[] = {kSecOIDX509V1SubjectName};
  CFArrayRef keys = CFArrayCreate(nullptr, subjectOnly, 1, &kCFTypeArrayCallBacks);
  values = SecCertificateCopyValues(certificate, keys, nullptr);
  // The issuer and the public key, present in the full result, are left out.
  EXPECT_EQ(CFDictionaryGetCount(values), 1);
  EXPECT_EQ(entries(values, kSecOIDX509V1SubjectName), name);
  CFRelease(values);
  CFRelease(keys);
  CFRelease(certificate);
  CFRelease(data);

  EXPECT_EQ(SecCertificateCopyValues(nullptr, nullptr, &error), nullptr);
  // The error was still null after the first call, so a value here comes from the failed one; it
  // belongs to the caller, who releases it.
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(CFErrorGetCode(error), errSecParam);
  CFRelease(error);
}

} // namespace
