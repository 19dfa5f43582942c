// Keeping a recorded page's PDF documents until the page is closed.
#include "views/printing/XMacCGPDFDocumentCache.h"

// Collects the PDF documents and providers handed to it and holds them until a purge, which
// destruction also performs.
XMacCGPDFDocumentCache::~XMacCGPDFDocumentCache() {
  Purge();
}

void XMacCGPDFDocumentCache::CacheCGPDFDocument(const Zenth::ByteBuffer &,
                                                CGPDFDocumentRef document,
                                                CGDataProviderRef provider) {
  // Adopting takes over the caller's reference without another retain, so the caller must not
  // release the pair itself.
  documents_.emplace_back(NSRef<CGPDFDocumentRef>::adopt(document),
                          NSRef<CGDataProviderRef>::adopt(provider));
}

bool XMacCGPDFDocumentCache::FindCachedCGPDFDocument(const Zenth::ByteBuffer &, CGPDFDocumentRef &,
                                                     CGDataProviderRef &) {
  return false;
}

void XMacCGPDFDocumentCache::Purge() {
  // Clearing alone would destroy each pair's provider before its document, since members go in
  // reverse order.
  for (auto &[document, provider] : documents_) {
    document.reset();
    provider.reset();
  }
  documents_.clear();
}
