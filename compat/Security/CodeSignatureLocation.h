// Where the code of a file or bundle lies and where its signature is kept, as the static code
// stand-in reads them.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

#include <optional>
#include <string>
#include <vector>

namespace security_internal {

struct CodeLocation {
  std::string codePath; // the bytes the signature covers
  // The detached signature's file, or empty when it is held in the code file's extended attribute.
  std::string signatureFile;
};

inline constexpr const char *kCodeSignatureAttributeName = "user.com.apple.cs.CodeSignature";

// The code of the item at the URL: a bundle folder's main executable, or the file itself; nothing
// when the item is missing or is a folder without a main executable.
std::optional<CodeLocation> locateCode(CFURLRef url);

enum class SignatureRead { found, absent, unreadable };
// The signature's bytes; absent when no signature is kept (no file, no attribute, or a file
// system without extended attributes).
SignatureRead readSignature(const CodeLocation &location, std::vector<unsigned char> &bytes);

} // namespace security_internal
