// Stands in for Core Graphics' PostScript converter: PostScript (and EPS) in, PDF out, through
// Ghostscript's library.
#pragma once

#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFString.h>
#include <CoreGraphics/CGBase.h>
#include <CoreGraphics/CGDataConsumer.h>
#include <CoreGraphics/CGDataProvider.h>

#include <cstddef>

typedef struct CGPSConverter *CGPSConverterRef;

typedef void (*CGPSConverterBeginDocumentCallback)(void *info);
typedef void (*CGPSConverterEndDocumentCallback)(void *info, bool success);
typedef void (*CGPSConverterBeginPageCallback)(void *info, size_t pageNumber,
                                               CFDictionaryRef pageInfo);
typedef void (*CGPSConverterEndPageCallback)(void *info, size_t pageNumber,
                                             CFDictionaryRef pageInfo);
typedef void (*CGPSConverterProgressCallback)(void *info);
typedef void (*CGPSConverterMessageCallback)(void *info, CFStringRef message);
typedef void (*CGPSConverterReleaseInfoCallback)(void *info);

// Version 0. This stand-in calls beginDocument and endDocument around each conversion and
// releaseInfo when the converter goes; the interpreter's pages, progress and messages are not
// reported, but noteMessage hears, once before endDocument, why a conversion failed (Ghostscript
// missing, an error in the PostScript, a limit passed, a cancel).
struct CGPSConverterCallbacks {
  unsigned int version;
  CGPSConverterBeginDocumentCallback beginDocument;
  CGPSConverterEndDocumentCallback endDocument;
  CGPSConverterBeginPageCallback beginPage;
  CGPSConverterEndPageCallback endPage;
  CGPSConverterProgressCallback noteProgress;
  CGPSConverterMessageCallback noteMessage;
  CGPSConverterReleaseInfoCallback releaseInfo;
};

CFTypeID CGPSConverterGetTypeID();
// A converter; null when callbacks is null or of another version. Options are not used.
CGPSConverterRef CGPSConverterCreate(void *info, const CGPSConverterCallbacks *callbacks,
                                     CFDictionaryRef options);
// Converts every byte of provider to PDF and writes the PDF to consumer; false, with nothing
// written, when the PostScript fails or breaks the conversion's limits. EPS data (a first line
// naming EPSF) becomes one page the size of its bounding box. The PostScript runs in a child
// process under Ghostscript's -dSAFER, with a time limit (TBX_PS_CONVERSION_TIME_LIMIT seconds,
// 5 by default) and a memory limit (TBX_PS_CONVERSION_MEMORY_LIMIT_MB, 1024 by default).
bool CGPSConverterConvert(CGPSConverterRef converter, CGDataProviderRef provider,
                          CGDataConsumerRef consumer, CFDictionaryRef options);
// Ends the converter's conversion at once, from any thread: the interpreter is killed and the
// conversion fails. Made while no conversion runs, the request ends the next one as it starts.
// True when a conversion was running.
bool CGPSConverterAbort(CGPSConverterRef converter);
