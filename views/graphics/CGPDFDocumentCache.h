// A keeper of the PDF documents a graphics draws: asked for a document before PDF bytes are parsed,
// and given every document it did not have (with its provider) to keep as long as it chooses. The
// PDF page recorder of printing keeps them until its page is closed.
#pragma once

#include "host/support/ByteBuffer.h"

#include <CoreGraphics/CGDataProvider.h>
#include <CoreGraphics/CGPDFDocument.h>

class CGPDFDocumentCache {
public:
  virtual ~CGPDFDocumentCache() = default;
  // Takes over the document and provider made for the bytes.
  virtual void CacheCGPDFDocument(const Zenth::ByteBuffer &bytes, CGPDFDocumentRef document,
                                  CGDataProviderRef provider) = 0;
  // The document (and provider) kept for the bytes, still owned by the cache; false when none.
  virtual bool FindCachedCGPDFDocument(const Zenth::ByteBuffer &bytes, CGPDFDocumentRef &document,
                                       CGDataProviderRef &provider) = 0;
  virtual void Purge() = 0;
};
