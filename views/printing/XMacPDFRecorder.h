// Records drawing as a PDF document in a caller's buffer: a Core Graphics PDF context writing into
// the buffer with a CGGraphics on it, so that anything drawing through IGraphics draws into the
// PDF. The caller begins and ends each page on the context; destroying the recorder completes the
// document.
#pragma once

#include "host/support/ByteBuffer.h"
#include "host/support/CoordPoint.h"

#include <CoreGraphics/CGContext.h>
#include <CoreGraphics/CGDataConsumer.h>
#include <Foundation/NSObject.h>

#include <memory>

class CGGraphics;
class XMacCGPDFDocumentCache;

class XMacPDFRecorder {
public:
  // The buffer must outlive the recorder. Pages are pageSize, with the origin at their top left
  // for the graphics.
  XMacPDFRecorder(Zenth::ByteBuffer &buffer, const Zenth::CoordSize &pageSize);
  ~XMacPDFRecorder();
  XMacPDFRecorder(const XMacPDFRecorder &) = delete;
  XMacPDFRecorder &operator=(const XMacPDFRecorder &) = delete;

  CGContextRef GetPDFContext() const { return pdfContext_.get(); }
  CGGraphics *GetGraphics() const { return graphics_.get(); }

private:
  Zenth::ByteBuffer *buffer_;
  // Declared in the order they are made; they go in the reverse, the documents last.
  std::unique_ptr<XMacCGPDFDocumentCache> documentCache_;
  NSRef<CGDataConsumerRef> dataConsumer_;
  NSRef<CGContextRef> pdfContext_;
  std::unique_ptr<CGGraphics> graphics_;
};
