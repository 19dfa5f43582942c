// A PDF document's first page as an image representation: its size read once the document has
// been opened, its pixels drawn whenever they are asked for, at the size asked.
#include <AppKit/NSImageRep.h>

#include "compat/AppKit/PdfFirstPage.h"

#include <cmath>

NSRef<NSPDFImageRep *> NSPDFImageRep::imageRepWithData(CFDataRef data) {
  if (data == nullptr)
    return nullptr;
  const UInt8 *bytes = CFDataGetBytePtr(data);
  const auto count = static_cast<std::size_t>(CFDataGetLength(data));
  double width = 0, height = 0;
  if (!appkit::firstPdfPageSize(bytes, count, &width, &height))
    return nullptr;
  NSRef<NSPDFImageRep *> rep = NSRef<NSPDFImageRep *>::adopt(new NSPDFImageRep);
  rep->data_ = static_cast<CFDataRef>(CFRetain(data));
  rep->setSize({width, height});
  return rep;
}

NSPDFImageRep::~NSPDFImageRep() {
  if (data_ != nullptr)
    CFRelease(data_);
}

CGImageRef NSPDFImageRep::copyCGImage() const {
  return copyCGImageForPixelSize(static_cast<size_t>(std::ceil(size_.width)),
                                 static_cast<size_t>(std::ceil(size_.height)));
}

CGImageRef NSPDFImageRep::copyCGImageForPixelSize(size_t pixelsWide, size_t pixelsHigh) const {
  return appkit::createFirstPdfPageImage(CFDataGetBytePtr(data_),
                                         static_cast<std::size_t>(CFDataGetLength(data_)),
                                         pixelsWide, pixelsHigh);
}
