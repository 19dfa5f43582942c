// Stands in for Core Graphics' PDF contexts: drawing between a begin and an end page becomes one
// page of a PDF document that cairo's PDF surface writes, as it goes, to a data consumer. Closing
// the context (or releasing it unclosed) writes the end of the document. A consumer that takes
// fewer bytes than it is given fails the document: cairo writes nothing more to it.
#pragma once

#include <CoreFoundation/CFDictionary.h>
#include <CoreGraphics/CGContext.h>
#include <CoreGraphics/CGDataConsumer.h>
#include <CoreGraphics/CGGeometry.h>

// A context writing to the consumer (retained until the context goes), whose pages default to
// mediaBox (612 x 792 at the origin when null). The auxiliary information is not read. Null for a
// null consumer or an empty or infinite media box.
CGContextRef CGPDFContextCreate(CGDataConsumerRef consumer, const CGRect *mediaBox,
                                CFDictionaryRef auxiliaryInfo);
// Starts a page with the context's first graphics state; the page information is not read.
void CGPDFContextBeginPage(CGContextRef context, CFDictionaryRef pageInfo);
// Ends the page begun; the next drawing belongs to the next page.
void CGPDFContextEndPage(CGContextRef context);
// Ends an open page and writes the rest of the document; the context draws nothing afterwards.
void CGPDFContextClose(CGContextRef context);
