// Code signed for the tests by a certificate authority made with the openssl command line: an
// RSA-2048 signer, an EC P-256 signer and an expired signer, and helpers that sign files and
// bundle folders as the Security stand-in reads them.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace cocoabundle_test {

class SigningFixtures {
public:
  // Makes the authority and the signers' keys and certificates in the folder.
  explicit SigningFixtures(const std::filesystem::path &folder);

  enum class Signer { rsa, ec, expired };
  std::filesystem::path certificate(Signer signer) const;

  // A detached DER signature of the file's bytes, as `openssl cms -sign` writes it.
  std::string signatureOf(const std::filesystem::path &code, Signer signer) const;
  // Signs a file in its extended attribute; false when the file system keeps none.
  bool signFile(const std::filesystem::path &file, Signer signer) const;
  // A bundle folder with a main executable of the given bytes, signed when asked.
  std::filesystem::path makeBundle(const std::string &name, const std::string &executable,
                                   bool sign) const;

private:
  std::filesystem::path folder_;
};

// Runs openssl with the arguments; throws naming the command when it fails.
std::string runOpenssl(const std::vector<std::string> &arguments);
// True when the folder's file system keeps user extended attributes.
bool keepsExtendedAttributes(const std::filesystem::path &folder);
// Stores bytes in a file's code-signature attribute.
void setSignatureAttribute(const std::filesystem::path &file, const std::string &bytes);

} // namespace cocoabundle_test
