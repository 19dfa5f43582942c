// Recording IGraphics drawing as a PDF document through a Core Graphics PDF context.
#include "views/printing/XMacPDFRecorder.h"

#include "views/graphics/CGGraphics.h"
#include "views/printing/XMacCGPDFDocumentCache.h"

#include <CoreGraphics/CGPDFContext.h>

XMacPDFRecorder::XMacPDFRecorder(Zenth::ByteBuffer &buffer, const Zenth::CoordSize &pageSize)
    : buffer_(&buffer), documentCache_(new XMacCGPDFDocumentCache) {
  dataConsumer_ = buffer_->CreateCGDataConsumer();
  const CGRect mediaBox{{0, 0}, {pageSize.width.Value(), pageSize.height.Value()}};
  pdfContext_ = CGPDFContextCreate(dataConsumer_, &mediaBox, nullptr);
  graphics_ = new CGGraphics(pdfContext_, pageSize.width.AsInt(), pageSize.height.AsInt(), false);
  graphics_->SetPDFDocumentCache(documentCache_);
}

XMacPDFRecorder::~XMacPDFRecorder() {
  delete graphics_;
  // Writes the end of the document while every document drawn on the page is still alive.
  CGPDFContextClose(pdfContext_);
  CGContextRelease(pdfContext_);
  CGDataConsumerRelease(dataConsumer_);
  delete documentCache_;
}
