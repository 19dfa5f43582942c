// Recording IGraphics drawing as a PDF document through a Core Graphics PDF context.
#include "views/printing/XMacPDFRecorder.h"

#include "views/graphics/CGGraphics.h"
#include "views/printing/XMacCGPDFDocumentCache.h"

#include <CoreGraphics/CGPDFContext.h>

XMacPDFRecorder::XMacPDFRecorder(Zenth::ByteBuffer &buffer, const Zenth::CoordSize &pageSize)
    : buffer_(&buffer), documentCache_(std::make_unique<XMacCGPDFDocumentCache>()),
      dataConsumer_(NSRef<CGDataConsumerRef>::adopt(buffer_->CreateCGDataConsumer())) {
  const CGRect mediaBox{{0, 0}, {pageSize.width.Value(), pageSize.height.Value()}};
  pdfContext_ =
      NSRef<CGContextRef>::adopt(CGPDFContextCreate(dataConsumer_.get(), &mediaBox, nullptr));
  graphics_ = std::make_unique<CGGraphics>(pdfContext_.get(), pageSize.width.AsInt(),
                                           pageSize.height.AsInt(), false);
  graphics_->SetPDFDocumentCache(documentCache_.get());
}

XMacPDFRecorder::~XMacPDFRecorder() {
  graphics_.reset();
  // Writes the end of the document while every document drawn on the page is still alive.
  CGPDFContextClose(pdfContext_.get());
}
