// Code-signing information as the bundle appends it, over files and bundles signed by a test
// authority made with openssl, compared where it can be with what openssl itself prints.
#include "SigningFixtures.h"

#include "cocoabundle/services/CodeSigningInfo.h"
#include "tests/support/ScratchEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;
using cocoabundle_test::SigningFixtures;
using Signer = SigningFixtures::Signer;

// Checks the text and result codes of getCodeSignInfoText for files and bundles that are unsigned,
// validly signed, damaged or expired. The suite makes one scratch area and one test authority, and
// each test works in its own folder there. Tests build a file or bundle, call signInfo with a
// switch string and compare the appended text with these constants or with a key that openssl
// printed. Tests that sign single files first check that the file system keeps extended
// attributes.
constexpr const char *kValid = "Sign status: Signed with a valid certificate.";
constexpr const char *kNotSigned = "Sign status: Not signed, no code signing information found.";
constexpr const char *kInvalid = "Sign status: Invalid, incorrectly signed.";
// Each line ends in a carriage return, so a status text can be appended directly to form the full
// answer.
constexpr const char *kRsaFull = "Name: Varnel Test Signer\rIssued by: Varnel Test Authority\r";

std::string utf8Of(CFStringRef string) {
  // CFStringGetLength counts UTF-16 units, and a unit takes at most three bytes in UTF-8, so four
  // per unit and a terminator suffice: 3 units get 13 bytes. The surplus is cut off at the
  // terminator below.
  std::string text(static_cast<size_t>(CFStringGetLength(string)) * 4 + 1, '\0');
  CFStringGetCString(string, text.data(), static_cast<CFIndex>(text.size()), kCFStringEncodingUTF8);
  text.resize(std::strlen(text.c_str()));
  return text;
}

// The caller owns the returned string and must release it.
CFStringRef stringOf(const std::string &text) {
  return CFStringCreateWithCString(kCFAllocatorDefault, text.c_str(), kCFStringEncodingUTF8);
}

struct Answer {
  int32_t code;
  std::string text;
};

// Puts already into the result before the call, so a test can see how the function appends to
// existing text; the answer holds both.
Answer signInfo(const std::string &switches, const fs::path &path,
                const std::string &already = "") {
  CFStringRef posixPath = stringOf(path.string());
  CFMutableStringRef result = CFStringCreateMutable(kCFAllocatorDefault, 0);
  CFStringAppendCString(result, already.c_str(), kCFStringEncodingUTF8);
  const int32_t code = vn7::getCodeSignInfoText(switches.c_str(), posixPath, result);
  Answer answer{code, utf8Of(result)};
  CFRelease(result);
  CFRelease(posixPath);
  return answer;
}

// Two lower-case hex digits and a blank per byte.
std::string hexPairs(const std::string &bytes) {
  std::string text;
  // The unsigned type matters: a negative char would be widened with its sign and print as
  // ffffffff instead of ff.
  for (unsigned char byte : bytes) {
    // Room for two digits, the blank and the terminator; the byte 10 gives "0a ".
    char pair[4];
    std::snprintf(pair, sizeof pair, "%.2x ", byte);
    text += pair;
  }
  return text;
}

// Shares the scratch environment and the signing authority across the suite's tests through static
// pointers, while folder_ is set anew for each test. Tests may therefore use the same file names,
// but must not alter the authority.
class CodeSigningInfo : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    scratch_ = new tbx_test::ScratchEnvironment("UTC");
    fixtures_ = new SigningFixtures(scratch_->root() / "authority");
  }
  static void TearDownTestSuite() {
    // The authority's folder lies inside the scratch area, so it goes first.
    delete fixtures_;
    delete scratch_;
  }
  void SetUp() override {
    folder_ = scratch_->root() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(folder_);
  }

  // A file of code; signed by the signer unless none is given. Skips the test where the file
  // system keeps no extended attributes.
  fs::path codeFile(const std::string &name, std::optional<Signer> signer) {
    const fs::path file = folder_ / name;
    // The literal is split after \x7f because the E that follows would otherwise be read as
    // another hex digit. The name is part of the contents, so files with different names have
    // different bytes.
    tbx_test::writeFile(file, "\x7f"
                              "ELF pretend code for " +
                                  name);
    // The failure is recorded without ending the test, and the path is still returned.
    if (signer && !fixtures_->signFile(file, *signer))
      ADD_FAILURE() << "cannot sign " << file;
    return file;
  }
  bool attributesKept() { return cocoabundle_test::keepsExtendedAttributes(folder_); }

  static tbx_test::ScratchEnvironment *scratch_;
  static SigningFixtures *fixtures_;
  fs::path folder_;
};

tbx_test::ScratchEnvironment *CodeSigningInfo::scratch_ = nullptr;
SigningFixtures *CodeSigningInfo::fixtures_ = nullptr;

// A macro rather than a method, because GTEST_SKIP returns from the function it stands in and must
// leave the test body itself. It comes before the first signing, which would otherwise fail on
// such a file system.
#define REQUIRE_EXTENDED_ATTRIBUTES()                                                              \
  if (!attributesKept())                                                                           \
  GTEST_SKIP() << "the scratch folder's file system keeps no extended attributes, where the "      \
                  "signatures of single files are kept"

// An existing unsigned file, a missing one and the root folder all give the same answers. The
// validity switch still says "0", while the name and key switches add nothing. No signature is
// written, so no attribute check is needed.
TEST_F(CodeSigningInfo, UnsignedAndMissingFilesAreNotSigned) {
  const fs::path unsigned_ = codeFile("tool", std::nullopt);
  for (const fs::path &path : {unsigned_, folder_ / "missing", fs::path("/")}) {
    SCOPED_TRACE(path);
    const Answer full = signInfo("", path);
    EXPECT_EQ(full.code, 0);
    EXPECT_EQ(full.text, kNotSigned);
    EXPECT_EQ(signInfo("-HasValidCodeSign", path).text, "0");
    EXPECT_EQ(signInfo("-GetSubjectName", path).text, "");
    EXPECT_EQ(signInfo("-GetPublicKey", path).text, "");
  }
}

TEST_F(CodeSigningInfo, AnRsaSignedFileGivesItsSignerInEveryMode) {
  REQUIRE_EXTENDED_ATTRIBUTES();
  const fs::path file = codeFile("signed", Signer::rsa);
  const Answer full = signInfo("", file);
  EXPECT_EQ(full.code, 0);
  EXPECT_EQ(full.text, std::string(kRsaFull) + kValid);
  EXPECT_EQ(signInfo("-HasValidCodeSign", file).text, "1");
  EXPECT_EQ(signInfo("-GetSubjectName", file).text, "Varnel Test Signer");

  // openssl prints the modulus in upper case, without the DER integer's leading zero byte.
  std::string modulus = cocoabundle_test::runOpenssl(
      {"x509", "-noout", "-modulus", "-in", fixtures_->certificate(Signer::rsa).string()});
  // Fatal, because the cutting below relies on this eight-character prefix.
  ASSERT_EQ(modulus.rfind("Modulus=", 0), 0u) << modulus;
  // The count is the last character's index minus 7: in "Modulus=AB12" with a newline, that index
  // is 11, so 4 characters from position 8 give "AB12".
  modulus = modulus.substr(8, modulus.find_last_not_of("\n") - 7);
  std::string expected;
  // Puts a blank after each pair of digits, as the function does: "AB12" becomes "AB 12 ".
  for (size_t index = 0; index + 1 < modulus.size(); index += 2)
    expected += modulus.substr(index, 2) + " ";
  const std::string key = signInfo("-GetPublicKey", file).text;
  // A 2048-bit modulus has 256 bytes, each written as two digits and a blank: 768 characters. A
  // leading zero byte would make it 771.
  EXPECT_EQ(key.size(), 256u * 3);
  // The answer itself must be in lower case; only the expected text is converted for the
  // comparison.
  EXPECT_TRUE(std::none_of(key.begin(), key.end(), [](char c) { return std::isupper(c); }));
  std::transform(expected.begin(), expected.end(), expected.begin(),
                 [](char c) { return static_cast<char>(std::tolower(c)); });
  EXPECT_EQ(key, expected);
}

TEST_F(CodeSigningInfo, AnEllipticCurveKeyIsGivenRaw) {
  REQUIRE_EXTENDED_ATTRIBUTES();
  const fs::path file = codeFile("ec-signed", Signer::ec);
  // The key's bits are the uncompressed point that ends the subject public key info.
  const std::string publicKeyPem = cocoabundle_test::runOpenssl(
      {"x509", "-noout", "-pubkey", "-in", fixtures_->certificate(Signer::ec).string()});
  tbx_test::writeFile(folder_ / "ec-public.pem", publicKeyPem);
  cocoabundle_test::runOpenssl({"pkey", "-pubin", "-in", (folder_ / "ec-public.pem").string(),
                                "-outform", "DER", "-out", (folder_ / "ec-public.der").string()});
  const std::string info = tbx_test::readFile(folder_ / "ec-public.der");
  // Keeps the subtraction below from wrapping. The 65 bytes are one format byte and two 32-byte
  // coordinates.
  ASSERT_GT(info.size(), 65u);
  EXPECT_EQ(signInfo("-GetPublicKey", file).text,
            "RAW_KEY_DATA " + hexPairs(info.substr(info.size() - 65)));
  EXPECT_EQ(signInfo("", file).text,
            std::string("Name: Varnel EC Signer\rIssued by: Varnel Test Authority\r") + kValid);
}

// Needs no attribute check, since the attributes hold the signatures of single files. The bundle's
// code is changed last, because the earlier expectations need it intact.
TEST_F(CodeSigningInfo, ASignedBundleFolderBehavesAsASignedFile) {
  const fs::path bundle = fixtures_->makeBundle("Signed", "bundle code", true);
  EXPECT_EQ(signInfo("", bundle).text, std::string(kRsaFull) + kValid);
  EXPECT_EQ(signInfo("-HasValidCodeSign", bundle).text, "1");
  EXPECT_EQ(signInfo("-GetSubjectName", bundle).text, "Varnel Test Signer");
  EXPECT_EQ(signInfo("-GetPublicKey", bundle).text.size(), 256u * 3);

  const fs::path plain = fixtures_->makeBundle("Plain", "bundle code", false);
  EXPECT_EQ(signInfo("", plain).text, kNotSigned);
  // A folder that is no bundle holds no code.
  EXPECT_EQ(signInfo("", folder_).text, kNotSigned);

  // Changing the executable after signing must give an invalid signature, not a missing one.
  tbx_test::writeFile(bundle / "Contents" / "MacOS" / "Signed", "bundle code, changed");
  EXPECT_EQ(signInfo("-HasValidCodeSign", bundle).text, "0");
  EXPECT_EQ(signInfo("", bundle).text, kInvalid);
}

TEST_F(CodeSigningInfo, DamagedExpiredAndForeignSignaturesAreInvalid) {
  REQUIRE_EXTENDED_ATTRIBUTES();
  const fs::path changed = codeFile("changed", Signer::rsa);
  std::string bytes = tbx_test::readFile(changed);
  // Flips the lowest bit of the fourth byte, turning F into G, so the length stays the same and
  // only the content differs.
  bytes[3] = static_cast<char>(bytes[3] ^ 1);
  // Taken before the changed bytes are written and set again afterwards, so the file carries a
  // signature made for its former contents.
  const std::string signature = fixtures_->signatureOf(changed, Signer::rsa);
  tbx_test::writeFile(changed, bytes);
  cocoabundle_test::setSignatureAttribute(changed, signature);

  const fs::path expired = codeFile("expired", Signer::expired);
  const fs::path foreign = codeFile("foreign", std::nullopt);
  cocoabundle_test::setSignatureAttribute(foreign, "not a CMS structure at all");
  const fs::path truncated = codeFile("truncated", std::nullopt);
  // Cutting a real signature to its first 300 bytes tests an incomplete structure, as opposed to
  // the plain text given to the foreign file.
  cocoabundle_test::setSignatureAttribute(
      truncated, fixtures_->signatureOf(truncated, Signer::rsa).substr(0, 300));

  // A signature that fails for any of these reasons also withholds the signer's name and key, even
  // though the expired and changed files carry a complete one.
  for (const fs::path &file : {changed, expired, foreign, truncated}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(signInfo("-HasValidCodeSign", file).text, "0");
    EXPECT_EQ(signInfo("", file).text, kInvalid);
    EXPECT_EQ(signInfo("-GetSubjectName", file).text, "");
    EXPECT_EQ(signInfo("-GetPublicKey", file).text, "");
  }
}

TEST_F(CodeSigningInfo, SwitchesAreFoundInAnyCaseAnywhereAndTheFirstInOrderWins) {
  REQUIRE_EXTENDED_ATTRIBUTES();
  const fs::path file = codeFile("switches", Signer::rsa);
  // The order of precedence is validity, then subject name, then public key, wherever the switches
  // stand in the string: "-getpublickey -GetSubjectName" gives the name. A null expectation means
  // that no switch is recognised, as with the shortened "-GetSubject", and the full text is given.
  const struct {
    const char *switches;
    const char *expected;
  } cases[] = {
      {"-hasvalidcodesign", "1"},
      {"x-HASVALIDCODESIGN y", "1"},
      {"-getpublickey -GetSubjectName", "Varnel Test Signer"},
      {"-GetSubjectName -HasValidCodeSign", "1"},
      {"-getpublickey-hasValidCodeSign", "1"},
      {"-GetSubject", nullptr},
  };
  for (const auto &entry : cases) {
    SCOPED_TRACE(entry.switches);
    const std::string text = signInfo(entry.switches, file).text;
    if (entry.expected != nullptr)
      EXPECT_EQ(text, entry.expected);
    else
      EXPECT_EQ(text, std::string(kRsaFull) + kValid);
  }
}

TEST_F(CodeSigningInfo, TextAlreadyInTheResultGetsALineBreakBeforeEachAddedLine) {
  REQUIRE_EXTENDED_ATTRIBUTES();
  const fs::path file = codeFile("prefixed", Signer::rsa);
  const fs::path plain = codeFile("plain", std::nullopt);
  // The signer's first line follows the existing text directly; the carriage return before the
  // status is the one that ends kRsaFull. Without a signer, the status needs its own break, as the
  // next check shows.
  EXPECT_EQ(signInfo("", file, "Before").text, std::string("Before") + kRsaFull + kValid);
  EXPECT_EQ(signInfo("", plain, "Before").text, std::string("Before\r") + kNotSigned);
  const std::string key = signInfo("-GetPublicKey", file, "Before").text;
  EXPECT_EQ(key.substr(0, 7), "Before\r");
  // Seven characters for "Before" and its carriage return, then 768 for the key: 775.
  EXPECT_EQ(key.size(), 7 + 256u * 3);
  // The validity digit and the subject name are joined to the existing text without a break.
  EXPECT_EQ(signInfo("-HasValidCodeSign", file, "Before").text, "Before1");
  EXPECT_EQ(signInfo("-GetSubjectName", file, "Before").text, "BeforeVarnel Test Signer");
}

TEST_F(CodeSigningInfo, MissingArgumentsAndPathsWithoutAFileURL) {
  CFMutableStringRef result = CFStringCreateMutable(kCFAllocatorDefault, 0);
  // A null path or a null result gives -50, and an empty path gives -43. The same result string is
  // used throughout, so the check that it is still empty must come before the call that succeeds.
  EXPECT_EQ(vn7::getCodeSignInfoText("", nullptr, result), -50);
  EXPECT_EQ(vn7::getCodeSignInfoText("", CFSTR("/bin/sh"), nullptr), -50);
  EXPECT_EQ(vn7::getCodeSignInfoText(nullptr, CFSTR(""), result), -43);
  EXPECT_EQ(CFStringGetLength(result), 0);
  // Null switches are the full mode.
  EXPECT_EQ(vn7::getCodeSignInfoText(nullptr, CFSTR("/nonexistent/tool"), result), 0);
  EXPECT_EQ(utf8Of(result), kNotSigned);
  CFRelease(result);
}

} // namespace
