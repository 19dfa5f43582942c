// Stands in for Core Graphics' data providers: the sources that image and PDF readers read from.
#pragma once

#include <CoreFoundation/CFData.h>
#include <CoreFoundation/CFURL.h>
#include <CoreGraphics/CGBase.h>

#include <cstddef>

typedef struct CGDataProvider *CGDataProviderRef;

// Called once when the provider is destroyed, to let go of the bytes it was made over.
typedef void (*CGDataProviderReleaseDataCallback)(void *info, const void *data, size_t size);

CFTypeID CGDataProviderGetTypeID();
// A provider over size bytes at data, which must stay valid until releaseData is called (at once
// when it is given and creation fails). Null when data is null and size is not zero.
CGDataProviderRef CGDataProviderCreateWithData(void *info, const void *data, size_t size,
                                               CGDataProviderReleaseDataCallback releaseData);
// A provider over the bytes of the data, which it retains (and never copies); null for null data.
CGDataProviderRef CGDataProviderCreateWithCFData(CFDataRef data);
// A provider over the bytes of the regular file a file URL names, read when it is created. Null
// when the URL is null or not a file URL, or the file cannot be opened or read.
CGDataProviderRef CGDataProviderCreateWithURL(CFURLRef url);
// Null-tolerant CFRetain and CFRelease.
CGDataProviderRef CGDataProviderRetain(CGDataProviderRef provider);
void CGDataProviderRelease(CGDataProviderRef provider);

// A copy of every byte of the provider; null for a null provider.
CFDataRef CGDataProviderCopyData(CGDataProviderRef provider);

// The bytes a provider holds and their count, without a copy; null and 0 for a null provider.
// Stand-in calls for the stand-in frameworks that read pixels (the platform keeps them
// private).
const void *TBXDataProviderGetBytes(CGDataProviderRef provider);
size_t TBXDataProviderGetSize(CGDataProviderRef provider);
