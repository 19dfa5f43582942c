// Records drawing as a PDF document in a caller's buffer: a Core Graphics PDF context writing into
// the buffer with a CGGraphics on it, so that anything drawing through IGraphics draws into the
// PDF. The caller begins and ends each page on the context; destroying the recorder completes the
// document.
#pragma once

#include "host/support/ByteBuffer.h"
#include "host/support/CoordPoint.h"

#include <CoreGraphics/CGContext.h>
#include <CoreGraphics/CGDataConsumer.h>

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

  CGContextRef GetPDFContext() const { return pdfContext_; }
  CGGraphics *GetGraphics() const { return graphics_; }

private:
  Zenth::ByteBuffer *buffer_;
  CGDataConsumerRef dataConsumer_;
  CGContextRef pdfContext_;
  CGGraphics *graphics_;
  XMacCGPDFDocumentCache *documentCache_;
};
