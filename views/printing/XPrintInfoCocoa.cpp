// Print settings read from and written to an AppKit print info.
#include "views/printing/XPrintInfoCocoa.h"

#include <Foundation/NSValue.h>

// Passes most settings straight through to one retained AppKit print info, so nothing is cached
// that AppKit could change behind it. Copies and the page range have no accessors of their own
// here and travel as numbers in the print info's dictionary, through the two count helpers at the
// end. The printer's minimum margins are the exception: they are copied when set. With a null
// argument, every setter that writes through changes the shared print info.
XPrintInfoCocoa::XPrintInfoCocoa(NSPrintInfo *printInfo)
    : printInfo_(NSRef<NSPrintInfo *>::retain(
          printInfo != nullptr ? printInfo : NSPrintInfo::sharedPrintInfo())) {}

Zenth::CoordSize XPrintInfoCocoa::GetPaperSize() const {
  const NSSize size = printInfo_->paperSize();
  return Zenth::CoordSize(size.width, size.height);
}

void XPrintInfoCocoa::SetPaperSize(const Zenth::CoordSize &size) {
  printInfo_->setPaperSize(NSMakeSize(size.width.Value(), size.height.Value()));
}

// Uses the plain side margins, not the effective ones, and does not clamp, so large margins can
// give a negative size. Paper of 612 by 792 with margins of 72 all round and a scale of 0.5 gives
// 612 - 0.5 * 144 = 540 by 792 - 72 = 720.
Zenth::CoordSize XPrintInfoCocoa::GetPrintableAreaSize() const {
  const Zenth::CoordSize paper = GetPaperSize();
  const double scale = GetScalingFactor();
  return Zenth::CoordSize(paper.width.Value() - scale * (GetLeftMargin() + GetRightMargin()),
                          paper.height.Value() - scale * (GetTopMargin() + GetBottomMargin()));
}

double XPrintInfoCocoa::GetBottomMargin() const {
  return printInfo_->bottomMargin();
}

void XPrintInfoCocoa::SetBottomMargin(double margin) {
  printInfo_->setBottomMargin(margin);
}

double XPrintInfoCocoa::GetLeftMargin() const {
  return printInfo_->leftMargin();
}

void XPrintInfoCocoa::SetLeftMargin(double margin) {
  printInfo_->setLeftMargin(margin);
}

double XPrintInfoCocoa::GetRightMargin() const {
  return printInfo_->rightMargin();
}

void XPrintInfoCocoa::SetRightMargin(double margin) {
  printInfo_->setRightMargin(margin);
}

double XPrintInfoCocoa::GetTopMargin() const {
  return printInfo_->topMargin();
}

void XPrintInfoCocoa::SetTopMargin(double margin) {
  printInfo_->setTopMargin(margin);
}

// Takes a snapshot of the imageable area's left edge; after a change of paper or printer it must
// be called again to follow.
void XPrintInfoCocoa::SetPrinterMinLeftMargin(double margin) {
  printerMinLeftMargin_ = margin == 0 ? 0 : printInfo_->imageablePageBounds().origin.x;
}

void XPrintInfoCocoa::SetPrinterMinTopMargin(double margin) {
  if (margin == 0) {
    printerMinTopMargin_ = 0;
    return;
  }
  // The imageable area is measured from the bottom left of the paper, so the top margin is what
  // remains above its upper edge. With a height of 792, an origin y of 20 and an area height of
  // 760, that is 792 - 780 = 12.
  const NSRect imageable = printInfo_->imageablePageBounds();
  printerMinTopMargin_ =
      printInfo_->paperSize().height - (imageable.origin.y + imageable.size.height);
}

bool XPrintInfoCocoa::IsPortaitOrientation() const {
  return printInfo_->orientation() == NSPaperOrientationPortrait;
}

// Also changes the result of GetPrintableAreaSize, which multiplies the margins by this factor.
void XPrintInfoCocoa::SetScalingFactor(double factor) {
  printInfo_->setScalingFactor(factor);
}

double XPrintInfoCocoa::GetScalingFactor() const {
  return printInfo_->scalingFactor();
}

unsigned long XPrintInfoCocoa::GetNumCopies() const {
  return GetCountForKey(NSPrintCopies);
}

void XPrintInfoCocoa::SetNumCopies(unsigned long copies) {
  SetCountForKey(copies, NSPrintCopies);
}

unsigned long XPrintInfoCocoa::GetFirstPage() const {
  return GetCountForKey(NSPrintFirstPage);
}

void XPrintInfoCocoa::SetFirstPage(unsigned long page) {
  SetCountForKey(page, NSPrintFirstPage);
}

unsigned long XPrintInfoCocoa::GetLastPage() const {
  return GetCountForKey(NSPrintLastPage);
}

void XPrintInfoCocoa::SetLastPage(unsigned long page) {
  SetCountForKey(page, NSPrintLastPage);
}

CFTypeRef XPrintInfoCocoa::GetPrintInfoObjectForKey(CFStringRef key) const {
  return NSDictionary::objectForKey(printInfo_->dictionary(), key);
}

// Adds the entry or replaces the one already under the key.
void XPrintInfoCocoa::SetPrintInfoObjectForKey(CFTypeRef value, CFStringRef key) {
  CFDictionarySetValue(printInfo_->dictionary(), key, value);
}

// Read as an unsigned 32-bit value, as the dictionary's numbers are; 0 when absent.
unsigned long XPrintInfoCocoa::GetCountForKey(CFStringRef key) const {
  // The cast keeps the low 32 bits: a stored -1 reads back as 4294967295, and 4294967298 as 2.
  return static_cast<unsigned int>(NSNumber::longLongValue(GetPrintInfoObjectForKey(key)));
}

void XPrintInfoCocoa::SetCountForKey(unsigned long count, CFStringRef key) {
  // The number is a temporary; the dictionary's own retain keeps it alive after this statement.
  // The count is stored whole and narrowed only when read.
  SetPrintInfoObjectForKey(NSNumber::numberWithLongLong(static_cast<long long>(count)).get(), key);
}
