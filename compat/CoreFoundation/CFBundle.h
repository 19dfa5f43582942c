// Stands in for Core Foundation's CFBundle over bundle folders Name.ext/Contents/{Info.plist,
// MacOS/Name, Resources/}, loading executables with dlopen.
#pragma once

#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFBase.h>
#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFString.h>
#include <CoreFoundation/CFURL.h>

extern const CFStringRef kCFBundleIdentifierKey;
extern const CFStringRef kCFBundleNameKey;
extern const CFStringRef kCFBundleVersionKey;
extern const CFStringRef kCFBundleExecutableKey;
extern const CFStringRef kCFBundleInfoDictionaryVersionKey;

CFTypeID CFBundleGetTypeID();

// The bundle of the program: the bundle folder around the executable when it lies in
// Contents/MacOS, else the executable's folder. Not owned by the caller.
CFBundleRef CFBundleGetMainBundle();
// A bundle already known to this process (created, or the folder around a loaded shared object,
// the caller's own included) whose Info.plist names this identifier. Not owned by the caller.
CFBundleRef CFBundleGetBundleWithIdentifier(CFStringRef identifier);
// The bundle at a folder; one object per folder, so a second call returns the first object
// retained again. Null when the folder does not exist.
CFBundleRef CFBundleCreate(CFAllocatorRef allocator, CFURLRef bundleURL);

CFURLRef CFBundleCopyBundleURL(CFBundleRef bundle);
CFURLRef CFBundleCopyExecutableURL(CFBundleRef bundle);
CFURLRef CFBundleCopyResourcesDirectoryURL(CFBundleRef bundle);
// The resource name.type (type may be null when name has its own extension) in Resources or in
// one of its sub-folders; null when there is no such file.
CFURLRef CFBundleCopyResourceURL(CFBundleRef bundle, CFStringRef resourceName,
                                 CFStringRef resourceType, CFStringRef subDirectoryName);
CFStringRef CFBundleGetIdentifier(CFBundleRef bundle);
CFDictionaryRef CFBundleGetInfoDictionary(CFBundleRef bundle);
CFTypeRef CFBundleGetValueForInfoDictionaryKey(CFBundleRef bundle, CFStringRef key);
UInt32 CFBundleGetVersionNumber(CFBundleRef bundle);

Boolean CFBundleLoadExecutable(CFBundleRef bundle);
Boolean CFBundleLoadExecutableAndReturnError(CFBundleRef bundle, CFErrorRef *error);
// True also when another part of the process loaded the executable (the host loads plug-ins).
Boolean CFBundleIsExecutableLoaded(CFBundleRef bundle);
void CFBundleUnloadExecutable(CFBundleRef bundle);
// Looks the name up in this bundle's own executable only (loading it first when needed), never
// in the program or other libraries.
void *CFBundleGetFunctionPointerForName(CFBundleRef bundle, CFStringRef functionName);

// The value of key in Resources/<table>.strings (Localizable when table is null), found in the
// language folders named by LANG first, then in Resources itself; value (or the key when value
// is null) when missing.
CFStringRef CFBundleCopyLocalizedString(CFBundleRef bundle, CFStringRef key, CFStringRef value,
                                        CFStringRef tableName);

#define CFCopyLocalizedString(key, comment)                                                        \
  CFBundleCopyLocalizedString(CFBundleGetMainBundle(), (key), (key), nullptr)
#define CFCopyLocalizedStringFromTableInBundle(key, table, bundle, comment)                        \
  CFBundleCopyLocalizedString((bundle), (key), (key), (table))
