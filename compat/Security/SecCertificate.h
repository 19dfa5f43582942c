// Stands in for Security's SecCertificate: one X.509 certificate held in DER form.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

typedef const struct __SecCertificate *SecCertificateRef;

CFTypeID SecCertificateGetTypeID();
// A certificate from its DER bytes; null when they are not one certificate.
SecCertificateRef SecCertificateCreateWithData(CFAllocatorRef allocator, CFDataRef data);
CFDataRef SecCertificateCopyData(SecCertificateRef certificate);

// The last common name of the subject; null (and 0) when the subject has none.
OSStatus SecCertificateCopyCommonName(SecCertificateRef certificate, CFStringRef *commonName);

// The fields SecCertificateCopyValues can give, by key.
// Defined where they are named rather than only in the library, so that naming one does not
// load the library; CFSTR gives one object per text, so every copy is the same string.
inline const CFStringRef kSecOIDX509V1IssuerName = CFSTR("IssuerName");
inline const CFStringRef kSecOIDX509V1SubjectName = CFSTR("SubjectName");
inline const CFStringRef kSecOIDX509V1SubjectPublicKey = CFSTR("SubjectPublicKey");
// A field's value is a dictionary of these keys: its type, label and value.
inline const CFStringRef kSecPropertyKeyType = CFSTR("type");
inline const CFStringRef kSecPropertyKeyLabel = CFSTR("label");
inline const CFStringRef kSecPropertyKeyValue = CFSTR("value");
// A section's value is an array of entries (each such a dictionary), a data value a CFData, a
// string value a CFString.
inline const CFStringRef kSecPropertyTypeSection = CFSTR("section");
inline const CFStringRef kSecPropertyTypeData = CFSTR("data");
inline const CFStringRef kSecPropertyTypeString = CFSTR("string");

// A new dictionary of the fields named by the keys (every field it knows for null keys). A name
// is a section of string entries in the certificate's own order, each labelled with its
// attribute's dotted OID; the subject public key is data: the bits of the certificate's key.
CFDictionaryRef SecCertificateCopyValues(SecCertificateRef certificate, CFArrayRef keys,
                                         CFErrorRef *error);
