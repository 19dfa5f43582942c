// PDF pictures and pages on the Core Graphics back end: page 1 of PDF bytes, parsed anew or found
// in the owner's document cache, and any page scaled from its crop box into a rect.
#include "views/graphics/CGGraphics.h"

#include "views/graphics/CGPDFDocumentCache.h"

using Zenth::Coord3x3Matrix;
using Zenth::CoordRect;
using Zenth::QuadChar;

bool CGGraphics::CanDrawPictureFormat(const QuadChar &type) {
  return type == QuadChar::kType_PDF;
}

bool CGGraphics::DrawPictureFormat(const QuadChar &type, const Zenth::ByteBuffer &data,
                                   const CoordRect &destination, unsigned int) {
  if (type != QuadChar::kType_PDF)
    return false;
  CGPDFDocumentRef document = nullptr;
  CGDataProviderRef provider = nullptr;
  const bool cached = pdfDocumentCache_ != nullptr &&
                      pdfDocumentCache_->FindCachedCGPDFDocument(data, document, provider) &&
                      document != nullptr;
  // A document parsed here goes to the cache, or dies before its provider.
  NSRef<CGDataProviderRef> madeProvider;
  NSRef<CGPDFDocumentRef> madeDocument;
  if (!cached) {
    madeProvider = NSRef<CGDataProviderRef>::adopt(data.CreateCGDataProvider());
    madeDocument =
        NSRef<CGPDFDocumentRef>::adopt(CGPDFDocumentCreateWithProvider(madeProvider.get()));
    provider = madeProvider.get();
    document = madeDocument.get();
  }
  // A document that opened is unlocked unless it needs a password; the empty one is tried.
  const bool readable = document != nullptr && (CGPDFDocumentIsUnlocked(document) ||
                                                CGPDFDocumentUnlockWithPassword(document, ""));
  CGPDFPageRef page = readable ? CGPDFDocumentGetPage(document, 1) : nullptr;
  if (page != nullptr)
    DrawPDFPage(page, destination);
  if (!cached && pdfDocumentCache_ != nullptr && document != nullptr)
    pdfDocumentCache_->CacheCGPDFDocument(data, madeDocument.release(), madeProvider.release());
  return page != nullptr;
}

void CGGraphics::DrawPDFPage(CGPDFPageRef page, const CoordRect &rect) {
  const CGRect box = CGPDFPageGetBoxRect(page, kCGPDFCropBox);
  const Coord3x3Matrix working = workingTransform_;
  // The rect's corner where the page's y axis starts: its top for top-left coordinates, its
  // bottom (once converted) otherwise.
  const Zenth::Coord lift = flipped_ ? rect.height : Zenth::Coord(static_cast<double>(height_));
  workingTransform_ =
      workingTransform_ * Coord3x3Matrix::CreateAffineTranslation(rect.x, rect.Bottom() - lift);
  PrimitiveOutput_Start();
  CGContextSaveGState(m_cgContext);
  CGContextScaleCTM(m_cgContext, rect.width.Value() / box.size.width,
                    rect.height.Value() / box.size.height);
  if (flipped_) {
    CGContextScaleCTM(m_cgContext, 1, -1);
    CGContextTranslateCTM(m_cgContext, -box.origin.x, -box.origin.y - box.size.height);
  } else {
    CGContextTranslateCTM(m_cgContext, -box.origin.x, -box.origin.y);
  }
  CGContextDrawPDFPage(m_cgContext, page);
  CGContextRestoreGState(m_cgContext);
  PrimitiveOutput_End();
  workingTransform_ = working;
}
