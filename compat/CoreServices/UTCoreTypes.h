// Stands in for the uniform type identifiers of Launch Services that our code names, for the
// conformance between them (one table of identifiers and their parents) and for the identifiers
// of file name extensions (one table of extensions).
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
extern const CFStringRef kUTTypeAudiovisualContent;
extern const CFStringRef kUTTypeMovie;
extern const CFStringRef kUTTypeQuickTimeMovie;
extern const CFStringRef kUTTypeMPEG4;
extern const CFStringRef kUTTypeMPEG;
extern const CFStringRef kUTTypeAVIMovie;
extern const CFStringRef kUTTypeAudio;
extern const CFStringRef kUTTypeText;
extern const CFStringRef kUTTypePlainText;

// The tag class of file name extensions.
extern const CFStringRef kUTTagClassFilenameExtension;

// The identifier of a file name extension (compared without case), from one table of the
// extensions our code meets. An extension the table does not know gives a dynamic identifier
// "dyn.<extension>", which conforms to "public.data" only. Null for another tag class or a null
// tag; the conforming identifier is not read. The caller releases the result.
CFStringRef UTTypeCreatePreferredIdentifierForTag(CFStringRef tagClass, CFStringRef tag,
                                                  CFStringRef conformingToIdentifier);

// True when the first identifier is the second or one of its ancestors in the table is (an
// identifier the table does not know conforms only to itself).
Boolean UTTypeConformsTo(CFStringRef identifier, CFStringRef conformsToIdentifier);
// True when both identifiers are the same text.
Boolean UTTypeEqual(CFStringRef first, CFStringRef second);
