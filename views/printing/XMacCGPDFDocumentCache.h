// The PDF-document keeper of a page being recorded: every PDF picture drawn on the page leaves its
// document and provider here, because the page's PDF context refers to them until it is closed.
#pragma once

#include "views/graphics/CGPDFDocumentCache.h"

#include <Foundation/NSObject.h>

#include <cstddef>
#include <utility>
#include <vector>

class XMacCGPDFDocumentCache : public CGPDFDocumentCache {
public:
  XMacCGPDFDocumentCache() = default;
  ~XMacCGPDFDocumentCache() override;
  XMacCGPDFDocumentCache(const XMacCGPDFDocumentCache &) = delete;
  XMacCGPDFDocumentCache &operator=(const XMacCGPDFDocumentCache &) = delete;

  // Keeps the pair, in the order handed over; the bytes play no part.
  void CacheCGPDFDocument(const Zenth::ByteBuffer &bytes, CGPDFDocumentRef document,
                          CGDataProviderRef provider) override;
  // Never finds one: each drawing of a picture parses its bytes anew and hands the result over.
  bool FindCachedCGPDFDocument(const Zenth::ByteBuffer &bytes, CGPDFDocumentRef &document,
                               CGDataProviderRef &provider) override;
  // Releases every document, then its provider, in order.
  void Purge() override;

  std::size_t GetCachedDocumentCount() const { return documents_.size(); }

private:
  std::vector<std::pair<NSRef<CGPDFDocumentRef>, NSRef<CGDataProviderRef>>> documents_;
};
