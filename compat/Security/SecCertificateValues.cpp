// SecCertificate's fields read by OpenSSL: the common name, the issuer and subject names and the
// subject public key.
#include <Security/CSCommon.h>
#include <Security/SecCertificate.h>

#include "OpenSSLFunctions.h"

#include <memory>
#include <string>

namespace {

using security_internal::openssl;

// Answers questions about a certificate by parsing its stored DER again and copying the wanted
// fields into Core Foundation objects. Both public functions start with parse, whose owning
// pointer frees the X509 when they return; nothing parsed is kept between calls. Names, entries
// and key bits taken from the X509 are borrowed from it, so they are converted while it is still
// alive. The helpers return new objects, which the caller releases or passes to setOwned.
struct X509Deleter {
  void operator()(X509 *certificate) const { openssl().X509_free(certificate); }
};
using Certificate = std::unique_ptr<X509, X509Deleter>;

// A null certificate gives no DER and returns before OpenSSL is touched. For a real one OpenSSL is
// already loaded, since creating it needed the parser.
Certificate parse(SecCertificateRef certificate) {
  CFDataRef der = SecCertificateCopyData(certificate);
  if (der == nullptr)
    return nullptr;
  const unsigned char *cursor = CFDataGetBytePtr(der);
  Certificate parsed(openssl().d2i_X509(nullptr, &cursor, CFDataGetLength(der)));
  // The cursor points into this data, so it is released only after parsing; the X509 keeps what it
  // needs.
  CFRelease(der);
  return parsed;
}

// OpenSSL converts from the entry's own string type and allocates the UTF-8 buffer, which must go
// back through release. A negative length means the conversion failed and there is no buffer to
// free.
CFStringRef stringOf(const ASN1_STRING *value) {
  unsigned char *utf8 = nullptr;
  const int length = openssl().ASN1_STRING_to_UTF8(&utf8, value);
  if (length < 0)
    return nullptr;
  CFStringRef string =
      CFStringCreateWithBytes(kCFAllocatorDefault, utf8, length, kCFStringEncodingUTF8, false);
  openssl().release(utf8);
  return string;
}

CFDictionaryRef property(CFStringRef type, CFStringRef label, CFTypeRef value) {
  const void *keys[] = {kSecPropertyKeyType, kSecPropertyKeyLabel, kSecPropertyKeyValue};
  const void *values[] = {type, label, value};
  // The value stands last in both arrays, so a count of 2 leaves it out and the dictionary then
  // holds just type and label.
  return CFDictionaryCreate(kCFAllocatorDefault, keys, values, value != nullptr ? 3 : 2,
                            &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
}

CFStringRef dottedOID(const ASN1_OBJECT *object) {
  char text[128];
  // The final 1 asks for digits even where OpenSSL knows a name: a common name gives 2.5.4.3. The
  // result is the full length without the terminator, so 127 still fits the buffer while 128 or
  // more means the text was cut, and an empty string is used.
  const int length = openssl().OBJ_obj2txt(text, sizeof text, object, 1);
  if (length <= 0 || length >= static_cast<int>(sizeof text))
    return CFSTR("");
  return CFStringCreateWithCString(kCFAllocatorDefault, text, kCFStringEncodingASCII);
}

// The name's entries in the certificate's order, each a string property.
CFDictionaryRef nameProperty(CFStringRef label, const X509_NAME *name) {
  CFMutableArrayRef entries = CFArrayCreateMutable(kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks);
  for (int index = 0; index < openssl().X509_NAME_entry_count(name); ++index) {
    const X509_NAME_ENTRY *entry = openssl().X509_NAME_get_entry(name, index);
    CFStringRef value = stringOf(openssl().X509_NAME_ENTRY_get_data(entry));
    // An entry whose text cannot be converted is left out, so the section may hold fewer entries
    // than the name.
    if (value == nullptr)
      continue;
    CFStringRef oid = dottedOID(openssl().X509_NAME_ENTRY_get_object(entry));
    CFDictionaryRef item = property(kSecPropertyTypeString, oid, value);
    CFArrayAppendValue(entries, item);
    // The array holds its own reference to the item, and the item to its label and value, so the
    // local ones are dropped here.
    CFRelease(item);
    CFRelease(oid);
    CFRelease(value);
  }
  CFDictionaryRef section = property(kSecPropertyTypeSection, label, entries);
  CFRelease(entries);
  return section;
}

CFDictionaryRef publicKeyProperty(X509 *certificate) {
  // These are the key's bits alone, without the algorithm identifier that stands beside them in
  // the certificate. The bit string still belongs to the certificate.
  const ASN1_BIT_STRING *bits = openssl().X509_get0_pubkey_bitstr(certificate);
  if (bits == nullptr)
    return nullptr;
  CFDataRef data = CFDataCreate(kCFAllocatorDefault, openssl().ASN1_STRING_get0_data(bits),
                                openssl().ASN1_STRING_length(bits));
  CFDictionaryRef made = property(kSecPropertyTypeData, CFSTR("Public Key Data"), data);
  CFRelease(data);
  return made;
}

bool wanted(CFArrayRef keys, CFStringRef key) {
  return keys == nullptr || CFArrayContainsValue(keys, CFRangeMake(0, CFArrayGetCount(keys)), key);
}

// Takes over the caller's reference to the value: the dictionary retains it and the caller's own
// is released. A null value leaves the key out.
void setOwned(CFMutableDictionaryRef dictionary, CFStringRef key, CFDictionaryRef value) {
  if (value == nullptr)
    return;
  CFDictionarySetValue(dictionary, key, value);
  CFRelease(value);
}

} // namespace

OSStatus SecCertificateCopyCommonName(SecCertificateRef certificate, CFStringRef *commonName) {
  if (commonName == nullptr)
    return errSecParam;
  *commonName = nullptr;
  Certificate parsed = parse(certificate);
  if (!parsed)
    return errSecParam;
  const X509_NAME *subject = openssl().X509_get_subject_name(parsed.get());
  int last = -1;
  // Each search starts after the index it is given, so -1 starts at the first entry. With common
  // names at 1 and 3 the calls give 1, 3 and then a negative index, leaving last at 3.
  for (int index = openssl().X509_NAME_get_index_by_NID(subject, NID_commonName, -1); index >= 0;
       index = openssl().X509_NAME_get_index_by_NID(subject, NID_commonName, index))
    last = index;
  if (last >= 0)
    *commonName =
        stringOf(openssl().X509_NAME_ENTRY_get_data(openssl().X509_NAME_get_entry(subject, last)));
  return errSecSuccess;
}

CFDictionaryRef SecCertificateCopyValues(SecCertificateRef certificate, CFArrayRef keys,
                                         CFErrorRef *error) {
  if (error != nullptr)
    *error = nullptr;
  Certificate parsed = parse(certificate);
  if (!parsed) {
    if (error != nullptr)
      *error = CFErrorCreate(kCFAllocatorDefault, kCFErrorDomainOSStatus, errSecParam, nullptr);
    return nullptr;
  }
  CFMutableDictionaryRef values = CFDictionaryCreateMutable(
      kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  if (wanted(keys, kSecOIDX509V1IssuerName))
    setOwned(values, kSecOIDX509V1IssuerName,
             nameProperty(CFSTR("Issuer Name"), openssl().X509_get_issuer_name(parsed.get())));
  if (wanted(keys, kSecOIDX509V1SubjectName))
    setOwned(values, kSecOIDX509V1SubjectName,
             nameProperty(CFSTR("Subject Name"), openssl().X509_get_subject_name(parsed.get())));
  if (wanted(keys, kSecOIDX509V1SubjectPublicKey))
    setOwned(values, kSecOIDX509V1SubjectPublicKey, publicKeyProperty(parsed.get()));
  return values;
}
