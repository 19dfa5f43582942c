// Keeping a recorded page's PDF documents until the page is closed.
#include "views/printing/XMacCGPDFDocumentCache.h"

XMacCGPDFDocumentCache::~XMacCGPDFDocumentCache() {
  Purge();
}

void XMacCGPDFDocumentCache::CacheCGPDFDocument(const Zenth::ByteBuffer &,
                                                CGPDFDocumentRef document,
                                                CGDataProviderRef provider) {
  documents_.emplace_back(document, provider);
}

bool XMacCGPDFDocumentCache::FindCachedCGPDFDocument(const Zenth::ByteBuffer &, CGPDFDocumentRef &,
                                                     CGDataProviderRef &) {
  return false;
}

void XMacCGPDFDocumentCache::Purge() {
  for (const auto &[document, provider] : documents_) {
    CGPDFDocumentRelease(document);
    CGDataProviderRelease(provider);
  }
  documents_.clear();
}
