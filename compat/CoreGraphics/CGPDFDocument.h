// Stands in for Core Graphics' PDF documents and pages, read by poppler (loaded when the first
// document is made): documents over a data provider, encrypted or not, unlocked with a password,
// their pages and page boxes.
#pragma once

#include <CoreGraphics/CGBase.h>
#include <CoreGraphics/CGDataProvider.h>
#include <CoreGraphics/CGGeometry.h>

#include <cstddef>
#include <cstdint>

typedef struct CGPDFDocument *CGPDFDocumentRef;
typedef struct CGPDFPage *CGPDFPageRef;

enum CGPDFBox : int32_t {
  kCGPDFMediaBox = 0,
  kCGPDFCropBox = 1,
  kCGPDFBleedBox = 2,
  kCGPDFTrimBox = 3,
  kCGPDFArtBox = 4,
};

CFTypeID CGPDFDocumentGetTypeID();
// A document over the provider's bytes (the provider is retained while the document lives). A
// document that opens only with a password is made locked: it has no pages until it is unlocked.
// Null for a null provider, bytes that are no PDF document, or when poppler cannot be loaded.
CGPDFDocumentRef CGPDFDocumentCreateWithProvider(CGDataProviderRef provider);
CGPDFDocumentRef CGPDFDocumentRetain(CGPDFDocumentRef document);
// Null-tolerant CFRelease.
void CGPDFDocumentRelease(CGPDFDocumentRef document);
bool CGPDFDocumentIsEncrypted(CGPDFDocumentRef document);
// Whether the pages can be read: true for a document that is not encrypted or opened with the
// empty password.
bool CGPDFDocumentIsUnlocked(CGPDFDocumentRef document);
// Tries the password (as the owner's, then the user's); true when the document is unlocked.
bool CGPDFDocumentUnlockWithPassword(CGPDFDocumentRef document, const char *password);
// 0 while locked.
size_t CGPDFDocumentGetNumberOfPages(CGPDFDocumentRef document);
// The page of that number (from 1), owned by the document; null past the last page or while
// locked.
CGPDFPageRef CGPDFDocumentGetPage(CGPDFDocumentRef document, size_t pageNumber);

CFTypeID CGPDFPageGetTypeID();
// Null once the document is gone.
CGPDFDocumentRef CGPDFPageGetDocument(CGPDFPageRef page);
size_t CGPDFPageGetPageNumber(CGPDFPageRef page);
// The box in the page's default user space (points, origin at the bottom left). Poppler's GLib
// interface tells the crop box only, so every box is answered with it: the media box differs
// only on pages that set a smaller crop box. CGRectNull for a null page.
CGRect CGPDFPageGetBoxRect(CGPDFPageRef page, CGPDFBox box);
CGPDFPageRef CGPDFPageRetain(CGPDFPageRef page);
// Null-tolerant CFRelease.
void CGPDFPageRelease(CGPDFPageRef page);
