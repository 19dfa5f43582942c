// Stands in for the uniform type identifiers of Launch Services that our code names, and for the
// conformance between them: one table of identifiers and their parents.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

extern const CFStringRef kUTTypeItem;
extern const CFStringRef kUTTypeData;
extern const CFStringRef kUTTypeFolder;
extern const CFStringRef kUTTypeImage;
extern const CFStringRef kUTTypeJPEG;
extern const CFStringRef kUTTypeJPEG2000;
extern const CFStringRef kUTTypeTIFF;
extern const CFStringRef kUTTypePICT;
extern const CFStringRef kUTTypeGIF;
extern const CFStringRef kUTTypePNG;
extern const CFStringRef kUTTypeQuickTimeImage;
extern const CFStringRef kUTTypeAppleICNS;
extern const CFStringRef kUTTypeBMP;
extern const CFStringRef kUTTypeICO;
extern const CFStringRef kUTTypeRawImage;

// True when the first identifier is the second or one of its ancestors in the table is (an
// identifier the table does not know conforms only to itself).
Boolean UTTypeConformsTo(CFStringRef identifier, CFStringRef conformsToIdentifier);
// True when both identifiers are the same text.
Boolean UTTypeEqual(CFStringRef first, CFStringRef second);
