// CFError: a domain, a code and a user-info dictionary.
#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFErrno.h>
#include <CoreFoundation/CFError.h>
#include <CoreFoundation/CFString.h>

#include "CFInternal.h"

// Builds immutable error objects and turns them into readable text. CFErrorCreate fills in the
// fields, taking its own copy of the domain and user info, and the destructor gives both back. The
// text comes from CFErrorCopyDescription, which the object's own description() calls too: it
// prefers a string in the user info and otherwise composes one from domain and code.
const CFErrorDomain kCFErrorDomainPOSIX = CFSTR("NSPOSIXErrorDomain");
const CFErrorDomain kCFErrorDomainOSStatus = CFSTR("NSOSStatusErrorDomain");
const CFErrorDomain kCFErrorDomainCocoa = CFSTR("NSCocoaErrorDomain");
const CFStringRef kCFErrorLocalizedDescriptionKey = CFSTR("NSLocalizedDescription");
const CFStringRef kCFErrorLocalizedFailureReasonKey = CFSTR("NSLocalizedFailureReason");
const CFStringRef kCFErrorUnderlyingErrorKey = CFSTR("NSUnderlyingError");
const CFStringRef kCFErrorFilePathKey = CFSTR("NSFilePath");

struct __CFError final : CFRuntimeBase {
  ~__CFError() override {
    CFRelease(domain);
    CFRelease(userInfo);
  }
  CFTypeID typeID() const override { return kCFRuntimeTypeIDError; }
  // User info takes no part, so two errors with the same domain and code but different
  // descriptions are equal. The cast is unchecked: `other` must already be known to be an error.
  bool isEqual(const CFRuntimeBase &other) const override {
    const auto &error = static_cast<const __CFError &>(other);
    return code == error.code && CFEqual(domain, error.domain);
  }
  // Equal errors have equal codes, so they hash alike; the same code in two domains merely
  // collides.
  CFHashCode hash() const override { return static_cast<CFHashCode>(code); }
  std::string description() const override {
    CFStringRef text = CFErrorCopyDescription(this);
    std::string result = cfinternal::utf8Of(text);
    CFRelease(text);
    return result;
  }

  CFStringRef domain = nullptr;
  CFIndex code = 0;
  CFDictionaryRef userInfo = nullptr;
};

CFTypeID CFErrorGetTypeID() {
  return kCFRuntimeTypeIDError;
}

CFErrorRef CFErrorCreate(CFAllocatorRef, CFErrorDomain domain, CFIndex code,
                         CFDictionaryRef userInfo) {
  if (!domain)
    return nullptr;
  auto *error = new __CFError;
  error->domain = CFStringCreateCopy(nullptr, domain);
  error->code = code;
  // Never left null: without user info an empty dictionary is stored, because the destructor,
  // CFErrorCopyUserInfo and CFErrorCopyDescription use the field unchecked.
  error->userInfo =
      userInfo ? CFDictionaryCreateCopy(nullptr, userInfo)
               : CFDictionaryCreate(nullptr, nullptr, nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                    &kCFTypeDictionaryValueCallBacks);
  return error;
}

CFErrorDomain CFErrorGetDomain(CFErrorRef error) {
  return error ? error->domain : nullptr;
}

CFIndex CFErrorGetCode(CFErrorRef error) {
  return error ? error->code : 0;
}

CFDictionaryRef CFErrorCopyUserInfo(CFErrorRef error) {
  return error ? static_cast<CFDictionaryRef>(CFRetain(error->userInfo)) : nullptr;
}

CFStringRef CFErrorCopyDescription(CFErrorRef error) {
  if (!error)
    return nullptr;
  // The value is borrowed and may be of any type; one that is not a string falls through to the
  // composed text.
  auto description = static_cast<CFStringRef>(
      CFDictionaryGetValue(error->userInfo, kCFErrorLocalizedDescriptionKey));
  if (description && CFGetTypeID(description) == CFStringGetTypeID())
    return CFStringCreateCopy(nullptr, description);
  std::string text = "The operation couldn’t be completed. ";
  if (CFEqual(error->domain, kCFErrorDomainPOSIX)) {
    text += CFMacErrnoDescription(error->code);
  } else {
    std::string domain = cfinternal::utf8Of(error->domain);
    if (domain == "NSCocoaErrorDomain")
      domain = "Cocoa";
    else if (domain == "NSOSStatusErrorDomain")
      domain = "OSStatus";
    // Code 260 in the Cocoa domain gives "(Cocoa error 260.)" after the opening sentence; other
    // domains appear under their full name.
    text += "(" + domain + " error " + std::to_string(error->code) + ".)";
  }
  return cfinternal::createStringFromUTF8(text);
}
