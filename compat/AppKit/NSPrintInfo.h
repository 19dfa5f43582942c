// Stands in for AppKit's NSPrintInfo: paper, margins, orientation and scaling, the attribute
// dictionary with copies, the page range and the job's disposition, and the imageable area that
// the printer's minimum margins leave. Headless, there is no printer: its minimum margins are a
// setting (none unless set), and a job is saved as a PDF file when the dictionary says so under
// NSPrintJobDisposition (NSPrintSaveJob) and NSPrintJobSavingURL (a file URL).
#pragma once

#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFString.h>
#include <CoreFoundation/CFURL.h>
#include <Foundation/NSGeometry.h>
#include <Foundation/NSObject.h>

#include <string>

extern const CFStringRef NSPrintCopies;
extern const CFStringRef NSPrintFirstPage;
extern const CFStringRef NSPrintLastPage;
extern const CFStringRef NSPrintJobDisposition;
extern const CFStringRef NSPrintJobSavingURL;
extern const CFStringRef NSPrintSpoolJob;
extern const CFStringRef NSPrintSaveJob;

enum NSPaperOrientation : NSInteger {
  NSPaperOrientationPortrait = 0,
  NSPaperOrientationLandscape = 1,
};

class NSPrintInfo : public NSObject {
public:
  // US Letter, 72-point side and 90-point top and bottom margins, portrait, at 100 %.
  NSPrintInfo();
  ~NSPrintInfo() override;

  static NSPrintInfo *sharedPrintInfo();

  NSSize paperSize() const { return paperSize_; }
  void setPaperSize(NSSize size) { paperSize_ = size; }
  CGFloat leftMargin() const { return leftMargin_; }
  void setLeftMargin(CGFloat margin) { leftMargin_ = margin; }
  CGFloat rightMargin() const { return rightMargin_; }
  void setRightMargin(CGFloat margin) { rightMargin_ = margin; }
  CGFloat topMargin() const { return topMargin_; }
  void setTopMargin(CGFloat margin) { topMargin_ = margin; }
  CGFloat bottomMargin() const { return bottomMargin_; }
  void setBottomMargin(CGFloat margin) { bottomMargin_ = margin; }
  NSPaperOrientation orientation() const { return orientation_; }
  void setOrientation(NSPaperOrientation orientation) { orientation_ = orientation; }
  CGFloat scalingFactor() const { return scalingFactor_; }
  void setScalingFactor(CGFloat factor) { scalingFactor_ = factor; }

  // The attributes, changed in place by whoever holds the print info.
  CFMutableDictionaryRef dictionary() const { return dictionary_; }

  // The part of the paper the printer can reach, in paper coordinates (origin at the bottom left).
  NSRect imageablePageBounds() const;
  // What the (absent) printer cannot reach at each edge of the paper.
  void TBXSetPrinterMinimumMargins(CGFloat left, CGFloat top, CGFloat right, CGFloat bottom);

  // The file a job saved to a file goes to: the path of the NSPrintJobSavingURL file URL when
  // the disposition is NSPrintSaveJob; empty otherwise.
  std::string TBXSavingPath() const;

private:
  NSSize paperSize_{612, 792};
  CGFloat leftMargin_ = 72;
  CGFloat rightMargin_ = 72;
  CGFloat topMargin_ = 90;
  CGFloat bottomMargin_ = 90;
  NSPaperOrientation orientation_ = NSPaperOrientationPortrait;
  CGFloat scalingFactor_ = 1;
  CGFloat printerMargins_[4] = {0, 0, 0, 0};
  CFMutableDictionaryRef dictionary_;
};
