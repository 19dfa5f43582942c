// The signing fixtures, made with the openssl command line in a scratch folder.
#include "SigningFixtures.h"

#include "tests/support/PeerProcess.h"
#include "tests/support/ScratchEnvironment.h"

#include <sys/xattr.h>

#include <cerrno>
#include <stdexcept>
#include <vector>

namespace cocoabundle_test {

namespace fs = std::filesystem;

namespace {

// On Linux, unprivileged programs may set attributes of their own on ordinary files under the
// "user." prefix.
constexpr const char *kAttributeName = "user.com.apple.cs.CodeSignature";

// Gives the file stem shared by a signer's certificate and key. The last enumerator leaves the
// switch and reaches the final return, so the function returns a name on every path.
const char *nameOf(SigningFixtures::Signer signer) {
  switch (signer) {
  case SigningFixtures::Signer::rsa:
    return "rsa";
  case SigningFixtures::Signer::ec:
    return "ec";
  case SigningFixtures::Signer::expired:
    break;
  }
  return "expired";
}

} // namespace

// Runs openssl with the arguments and returns its standard output. A non-zero exit throws with the
// whole command and its error text, so a broken fixture stops at the step that failed.
std::string runOpenssl(const std::vector<std::string> &arguments) {
  std::vector<std::string> command{"openssl"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  const tbx_test::PeerResult result = tbx_test::runPeer(command);
  if (result.exitCode != 0) {
    std::string line;
    for (const std::string &argument : command)
      line += argument + " ";
    throw std::runtime_error(line + "failed: " + result.errors);
  }
  return result.output;
}

// The order matters: the authority's key and certificate come first because the later certificates
// are signed with them, and the RSA request is kept for the expired certificate. A failed step
// throws out of the constructor.
SigningFixtures::SigningFixtures(const fs::path &folder) : folder_(folder) {
  fs::create_directories(folder_);
  const std::string base = folder_.string() + "/";
  // Makes a self-signed authority. Here and below, -nodes leaves the private key unencrypted, so
  // no command stops to ask for a passphrase.
  runOpenssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", base + "ca.key", "-out",
              base + "ca.pem", "-days", "3650", "-subj",
              "/O=Varnel Test Authority/CN=Varnel Test CA"});
  // Only a request and its key come from this step; the next one has the authority turn the
  // request into a certificate. The EC signer is made by the same two steps.
  runOpenssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", base + "rsa.key", "-out",
              base + "rsa.csr", "-subj", "/O=Varnel Tests/CN=Varnel Test Signer"});
  runOpenssl({"x509", "-req", "-in", base + "rsa.csr", "-CA", base + "ca.pem", "-CAkey",
              base + "ca.key", "-set_serial", "2", "-days", "3650", "-out", base + "rsa.pem"});
  runOpenssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout",
              base + "ec.key", "-out", base + "ec.csr", "-subj", "/CN=Varnel EC Signer"});
  runOpenssl({"x509", "-req", "-in", base + "ec.csr", "-CA", base + "ca.pem", "-CAkey",
              base + "ca.key", "-set_serial", "3", "-days", "3650", "-out", base + "ec.pem"});
  // The command line's certificate authority is the one way it sets dates in the past.
  tbx_test::writeFile(folder_ / "index.txt", "");
  // openssl reads this serial as hexadecimal, so it is 16 and cannot meet the serials 2 and 3
  // given above.
  tbx_test::writeFile(folder_ / "serial", "10\n");
  // The configuration names the empty database and the serial file, both of which the authority
  // command needs. The policy asks for a common name and nothing else.
  tbx_test::writeFile(folder_ / "ca.cnf",
                      "[ ca ]\ndefault_ca = test\n[ test ]\ndatabase = " + base +
                          "index.txt\nnew_certs_dir = " + base + "\nserial = " + base +
                          "serial\ndefault_md = sha256\npolicy = anything\n"
                          "[ anything ]\ncommonName = supplied\n");
  // Issues a second certificate for the RSA request, with a validity period that is already over.
  // -batch suppresses the confirmation questions, and -notext leaves the readable dump out of the
  // file.
  runOpenssl({"ca", "-batch", "-config", base + "ca.cnf", "-cert", base + "ca.pem", "-keyfile",
              base + "ca.key", "-in", base + "rsa.csr", "-out", base + "expired.pem", "-startdate",
              "20200101000000Z", "-enddate", "20200201000000Z", "-notext"});
  // The expired certificate holds the public key of the RSA request, so the RSA private key
  // belongs to it too. The copy lets signatureOf find it by the signer's stem.
  fs::copy_file(folder_ / "rsa.key", folder_ / "expired.key");
}

fs::path SigningFixtures::certificate(Signer signer) const {
  return folder_ / (std::string(nameOf(signer)) + ".pem");
}

// Returns a detached CMS signature in DER form, with the authority's certificate included. -binary
// keeps openssl from converting line endings before it signs. Each call overwrites the same
// signature.der, so calls on one folder must not overlap.
std::string SigningFixtures::signatureOf(const fs::path &code, Signer signer) const {
  const fs::path signature = folder_ / "signature.der";
  runOpenssl({"cms", "-sign", "-binary", "-outform", "DER", "-in", code.string(), "-signer",
              certificate(signer).string(), "-inkey",
              (folder_ / (std::string(nameOf(signer)) + ".key")).string(), "-certfile",
              (folder_ / "ca.pem").string(), "-out", signature.string()});
  return tbx_test::readFile(signature);
}

// Returns false, with nothing signed, where the folder's file system refuses user attributes, so a
// caller can tell that from a failure, which throws. The attribute lies outside the file's
// contents, so storing it leaves the signed bytes unchanged.
bool SigningFixtures::signFile(const fs::path &file, Signer signer) const {
  if (!keepsExtendedAttributes(file.parent_path()))
    return false;
  setSignatureAttribute(file, signatureOf(file, signer));
  return true;
}

// The name serves as folder name, CFBundleExecutable and executable file name, which have to
// agree. It goes into the XML unescaped, so it must not contain characters such as & or <.
fs::path SigningFixtures::makeBundle(const std::string &name, const std::string &executable,
                                     bool sign) const {
  const fs::path bundle = folder_ / (name + ".app");
  tbx_test::writeFile(bundle / "Contents" / "Info.plist",
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n"
                      "<dict>\n\t<key>CFBundleExecutable</key>\n\t<string>" +
                          name + "</string>\n</dict>\n</plist>\n");
  const fs::path code = bundle / "Contents" / "MacOS" / name;
  // The executable has to be on disk before signing, since openssl reads it by path. The signature
  // covers this file alone and is made with the RSA signer.
  tbx_test::writeFile(code, executable);
  if (sign)
    tbx_test::writeFile(bundle / "Contents" / "_CodeSignature" / "CodeSignature",
                        signatureOf(code, Signer::rsa));
  return bundle;
}

// Tries a real attribute on a throwaway file, because support depends on the file system behind
// the folder. A failure of any kind counts as no support, and the probe is removed either way.
bool keepsExtendedAttributes(const fs::path &folder) {
  const fs::path probe = folder / ".xattr-probe";
  tbx_test::writeFile(probe, "");
  const bool kept = setxattr(probe.c_str(), "user.probe", "1", 1, 0) == 0;
  fs::remove(probe);
  return kept;
}

void setSignatureAttribute(const fs::path &file, const std::string &bytes) {
  // Flags of 0 create the attribute or replace an existing one, so a file can be signed again.
  if (setxattr(file.c_str(), kAttributeName, bytes.data(), bytes.size(), 0) != 0)
    throw std::runtime_error("cannot set the signature attribute of " + file.string());
}

} // namespace cocoabundle_test
