// The code-signing answer: the signature's status from the Security stand-in, and the signing
// certificate's name, issuer or key.
#include "cocoabundle/services/CodeSigningInfo.h"

#include "cocoabundle/services/ResultCodes.h"
#include "cocoabundle/services/RsaPublicKeyDer.h"
#include "fileplugin/core/SystemServices.h"

#include <Security/SecStaticCode.h>

#include <cstdio>

namespace vn7 {

namespace {

enum class SignStatus { valid, notSigned, invalid };

const char *statusText(SignStatus status) {
  switch (status) {
  case SignStatus::valid:
    return "Signed with a valid certificate.";
  // Also the answer when no code object could be made for the path, as that is the status the
  // caller starts with.
  case SignStatus::notSigned:
    return "Not signed, no code signing information found.";
  case SignStatus::invalid:
    // Leaves the switch for the final return, so the function returns a text for any value.
    break;
  }
  return "Invalid, incorrectly signed.";
}

void append(CFMutableStringRef result, const char *text) {
  CFStringAppendCString(result, text, kCFStringEncodingUTF8);
}

// Looks at the whole result string, including text the caller left in it, so new text starts on
// its own line and an empty result gets no leading CR.
void appendLineBreakAfterText(CFMutableStringRef result) {
  if (CFStringGetLength(result) > 0)
    append(result, "\r");
}

void appendHexBytes(CFMutableStringRef result, const uint8_t *bytes, size_t count) {
  for (size_t index = 0; index < count; ++index) {
    // Room for two digits, the blank and the terminating zero: byte 10 becomes "0a ". The blank
    // follows the last byte too.
    char pair[4];
    std::snprintf(pair, sizeof pair, "%.2x ", bytes[index]);
    append(result, pair);
  }
}

// The property dictionary of one certificate field, when it has the type; owned by `values`.
CFDictionaryRef fieldOfType(CFDictionaryRef values, CFStringRef key, CFStringRef type) {
  // Null is accepted so that callers can hand over the result of copyFieldValues unchecked.
  if (values == nullptr)
    return nullptr;
  const void *field = CFDictionaryGetValue(values, key);
  if (field == nullptr || CFGetTypeID(field) != CFDictionaryGetTypeID())
    return nullptr;
  // A certificate field can come in several forms. The type is compared before the caller reads
  // the value, because a section holds an array while a data field holds bytes.
  const auto *fieldType = static_cast<CFStringRef>(
      CFDictionaryGetValue(static_cast<CFDictionaryRef>(field), kSecPropertyKeyType));
  if (fieldType == nullptr || CFGetTypeID(fieldType) != CFStringGetTypeID() ||
      CFStringCompare(fieldType, type, 0) != kCFCompareEqualTo)
    return nullptr;
  return static_cast<CFDictionaryRef>(field);
}

// Asks for the one field only. The caller owns the returned dictionary, which may be null, and
// must release it.
CFDictionaryRef copyFieldValues(SecCertificateRef certificate, CFStringRef key) {
  const void *keys[] = {key};
  CFArrayRef wanted = CFArrayCreate(kCFAllocatorDefault, keys, 1, &kCFTypeArrayCallBacks);
  CFDictionaryRef values = SecCertificateCopyValues(certificate, wanted, nullptr);
  CFRelease(wanted);
  return values;
}

SignStatus signStatusOf(SecStaticCodeRef code) {
  // With this flag an expired certificate makes the check fail, so the code is reported as invalid
  // and not as valid.
  const OSStatus check = SecStaticCodeCheckValidity(code, kSecCSConsiderExpiration, nullptr);
  if (check == errSecSuccess)
    return SignStatus::valid;
  // Only the error for missing signatures means "not signed"; every other failure, such as changed
  // contents, counts as invalid.
  return check == errSecCSUnsigned ? SignStatus::notSigned : SignStatus::invalid;
}

} // namespace

// The order of the tests is the precedence: with both "-GetPublicKey" and "-HasValidCodeSign"
// present, validity wins wherever they stand in the text.
CodeSignMode codeSignModeOf(const char *switches) {
  if (varnel::utf8ContainsIgnoringCase(switches, CFSTR("-HasValidCodeSign")))
    return CodeSignMode::validity;
  if (varnel::utf8ContainsIgnoringCase(switches, CFSTR("-GetSubjectName")))
    return CodeSignMode::subject;
  if (varnel::utf8ContainsIgnoringCase(switches, CFSTR("-GetPublicKey")))
    return CodeSignMode::key;
  return CodeSignMode::full;
}

int32_t getCodeSignInfoText(const char *switches, CFStringRef posixPath,
                            CFMutableStringRef result) {
  if (posixPath == nullptr || result == nullptr)
    return kMissingArgumentError;
  CFURLRef url =
      CFURLCreateWithFileSystemPath(kCFAllocatorDefault, posixPath, kCFURLPOSIXPathStyle, false);
  if (url == nullptr)
    return kNoFileURLError;
  const CodeSignMode mode = codeSignModeOf(switches);
  // Stays as it is when no code object can be created, for instance for a path that does not
  // exist. Validity mode then answers "0" and the function still returns 0.
  SignStatus status = SignStatus::notSigned;
  SecStaticCodeRef code = nullptr;
  if (SecStaticCodeCreateWithPath(url, kSecCSDefaultFlags, &code) == errSecSuccess &&
      code != nullptr) {
    status = signStatusOf(code);
    CFDictionaryRef information = nullptr;
    // Certificate details are read only from a valid signature. For any other status, subject and
    // key modes append nothing and still return 0, so the caller sees an unchanged result.
    if (status == SignStatus::valid && mode != CodeSignMode::validity &&
        SecCodeCopySigningInformation(code, kSecCSSigningInformation, &information) ==
            errSecSuccess &&
        information != nullptr) {
      // The certificates belong to the information dictionary, so it is released only after the
      // summary has been written.
      appendCertificateSummary(mode, information, result);
      CFRelease(information);
    }
    CFRelease(code);
  }
  CFRelease(url);
  // Full mode ends with the status for every outcome: a valid signature gives "Name: ", "Issued
  // by: " and "Sign status: " separated by CRs, while unsigned code gives the last line alone.
  if (mode == CodeSignMode::validity) {
    append(result, status == SignStatus::valid ? "1" : "0");
  } else if (mode == CodeSignMode::full) {
    appendLineBreakAfterText(result);
    append(result, "Sign status: ");
    append(result, statusText(status));
  }
  return kNoError;
}

void appendCertificateSummary(CodeSignMode mode, CFDictionaryRef information,
                              CFMutableStringRef result) {
  const void *certificates = CFDictionaryGetValue(information, kSecCodeInfoCertificates);
  // An ad-hoc signature can be valid and still carry no certificates; nothing is appended then.
  if (certificates == nullptr || CFGetTypeID(certificates) != CFArrayGetTypeID() ||
      CFArrayGetCount(static_cast<CFArrayRef>(certificates)) == 0)
    return;
  // The chain starts with the signing certificate itself, followed by its issuers. The reference
  // is borrowed and must not be released here.
  const auto *first = static_cast<SecCertificateRef>(
      CFArrayGetValueAtIndex(static_cast<CFArrayRef>(certificates), 0));
  if (mode == CodeSignMode::subject || mode == CodeSignMode::full) {
    CFStringRef commonName = nullptr;
    // The call's status is not needed: on failure the name stays null, and full mode shows "Name:
    // " with nothing after it.
    SecCertificateCopyCommonName(first, &commonName);
    if (mode == CodeSignMode::full)
      append(result, "Name: ");
    if (commonName != nullptr) {
      CFStringAppend(result, commonName);
      CFRelease(commonName);
    }
  }
  if (mode == CodeSignMode::full)
    appendCertificateIssuer(first, result);
  else if (mode == CodeSignMode::key)
    appendCertificatePublicKey(first, result);
}

void appendCertificateIssuer(SecCertificateRef certificate, CFMutableStringRef result) {
  // The issuer section and its entries live inside this dictionary, so it is released last.
  CFDictionaryRef values = copyFieldValues(certificate, kSecOIDX509V1IssuerName);
  if (CFDictionaryRef issuer =
          fieldOfType(values, kSecOIDX509V1IssuerName, kSecPropertyTypeSection)) {
    appendLineBreakAfterText(result);
    // The label is written once the section exists, before its entries are checked, so an unusable
    // first entry leaves the label alone on its line.
    append(result, "Issued by: ");
    const void *entries = CFDictionaryGetValue(issuer, kSecPropertyKeyValue);
    if (entries != nullptr && CFGetTypeID(entries) == CFArrayGetTypeID() &&
        CFArrayGetCount(static_cast<CFArrayRef>(entries)) > 0) {
      // A section's value is an array of property dictionaries, each with a value of its own. Only
      // the first is read, and only when it is text.
      const void *entry = CFArrayGetValueAtIndex(static_cast<CFArrayRef>(entries), 0);
      const void *text =
          CFGetTypeID(entry) == CFDictionaryGetTypeID()
              ? CFDictionaryGetValue(static_cast<CFDictionaryRef>(entry), kSecPropertyKeyValue)
              : nullptr;
      if (text != nullptr && CFGetTypeID(text) == CFStringGetTypeID())
        CFStringAppend(result, static_cast<CFStringRef>(text));
    }
  }
  if (values != nullptr)
    CFRelease(values);
}

void appendCertificatePublicKey(SecCertificateRef certificate, CFMutableStringRef result) {
  CFDictionaryRef values = copyFieldValues(certificate, kSecOIDX509V1SubjectPublicKey);
  if (CFDictionaryRef key =
          fieldOfType(values, kSecOIDX509V1SubjectPublicKey, kSecPropertyTypeData)) {
    const void *data = CFDictionaryGetValue(key, kSecPropertyKeyValue);
    // The line break comes after this check, so a certificate without key data leaves the result
    // as it was.
    if (data != nullptr && CFGetTypeID(data) == CFDataGetTypeID()) {
      appendLineBreakAfterText(result);
      const uint8_t *bytes = CFDataGetBytePtr(static_cast<CFDataRef>(data));
      const auto length = static_cast<size_t>(CFDataGetLength(static_cast<CFDataRef>(data)));
      size_t modulusOffset = 0;
      size_t modulusLength = 0;
      // The parser gives the modulus as an offset and length within the same bytes, so nothing is
      // copied. Key data it does not accept is written out whole after the marker.
      if (parseRsaPublicKeyDer(bytes, length, &modulusOffset, &modulusLength) == kNoError) {
        appendHexBytes(result, bytes + modulusOffset, modulusLength);
      } else {
        append(result, "RAW_KEY_DATA ");
        appendHexBytes(result, bytes, length);
      }
    }
  }
  if (values != nullptr)
    CFRelease(values);
}

} // namespace vn7
