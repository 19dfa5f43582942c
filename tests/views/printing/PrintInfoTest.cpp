// Print settings: the plain fields of XPrintInfoGeneric and XPrintInfoCocoa over an AppKit print
// info it shares with whoever holds it (printable areas, orientation, dictionary counts, the odd
// printer-minimum-margin setters) and the print info's job destination.
#include "views/printing/XPrintInfoCocoa.h"
#include "views/printing/XPrintInfoGeneric.h"

#include <AppKit/NSPrintInfo.h>
#include <Foundation/NSValue.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Zenth::CoordSize;

// A fresh generic print info counts one copy and a page range of 0 to 0, and its printable area is
// the whole paper until effective margins are set.
TEST(XPrintInfoGeneric, StartsPlainAndLeavesEffectiveMarginsOutOfTheArea) {
  XPrintInfoGeneric info(CoordSize(612, 792));
  EXPECT_TRUE(info.IsPortaitOrientation());
  EXPECT_EQ(info.GetScalingFactor(), 1.0);
  EXPECT_EQ(info.GetNumCopies(), 1UL);
  EXPECT_EQ(info.GetFirstPage(), 0UL);
  EXPECT_EQ(info.GetLastPage(), 0UL);
  EXPECT_EQ(info.GetPrintableAreaSize(), CoordSize(612, 792));

  // The effective margins come off the width and the top and bottom margins off the height: 612 -
  // 36 - 36 = 540 and 792 - 18 - 18 = 756.
  info.SetEffectiveLeftMargin(36);
  info.SetEffectiveRightMargin(36);
  info.SetTopMargin(18);
  info.SetBottomMargin(18);
  // Neither the plain side margins nor the scaling count.
  info.SetLeftMargin(100);
  info.SetRightMargin(100);
  info.SetScalingFactor(0.5);
  EXPECT_EQ(info.GetPrintableAreaSize(), CoordSize(540, 756));

  // Orientation follows the paper's shape, and a square sheet still counts as portrait; only a
  // width greater than the height, as 792 over 612 below, turns it.
  info.SetPaperSize(CoordSize(500, 500));
  EXPECT_TRUE(info.IsPortaitOrientation());
  info.SetPaperSize(CoordSize(792, 612));
  EXPECT_FALSE(info.IsPortaitOrientation());
}

TEST(XPrintInfoCocoa, ReadsAndWritesThePrintInfoItShares) {
  // The test keeps its own reference, so it can check each setting from both sides, through the
  // wrapper and on the AppKit object itself.
  NSRef<NSPrintInfo *> printInfo = NSObject::make<NSPrintInfo>();
  XPrintInfoCocoa info(printInfo.get());
  EXPECT_EQ(info.GetNSPrintInfo(), printInfo.get());
  info.SetLeftMargin(72);
  info.SetRightMargin(72);
  info.SetTopMargin(90);
  info.SetBottomMargin(90);
  info.SetScalingFactor(0.5);
  info.SetPaperSize(CoordSize(612, 792));
  // One margin's worth comes off each axis here: 612 - 72 = 540 and 792 - 90 = 702. The scaling of
  // 0.5 leaves the area alone.
  EXPECT_EQ(info.GetPrintableAreaSize(), CoordSize(540, 702));
  EXPECT_EQ(printInfo->scalingFactor(), 0.5);
  EXPECT_EQ(printInfo->leftMargin(), 72);

  EXPECT_TRUE(info.IsPortaitOrientation());
  // Orientation is changed behind the wrapper's back, so the next answer must be read from the
  // shared object and not from a remembered value.
  printInfo->setOrientation(NSPaperOrientationLandscape);
  EXPECT_FALSE(info.IsPortaitOrientation());

  // Counts live in the dictionary, 0 while absent.
  EXPECT_EQ(info.GetNumCopies(), 0UL);
  info.SetNumCopies(3);
  // The count has to be stored as an NSNumber under AppKit's own key, where other holders of the
  // print info look for it.
  EXPECT_EQ(NSNumber::longLongValue(CFDictionaryGetValue(printInfo->dictionary(), NSPrintCopies)),
            3);
  EXPECT_EQ(info.GetNumCopies(), 3UL);
  info.SetFirstPage(2);
  info.SetLastPage(5);
  EXPECT_EQ(info.GetFirstPage(), 2UL);
  EXPECT_EQ(info.GetLastPage(), 5UL);
  EXPECT_EQ(NSNumber::longLongValue(CFDictionaryGetValue(printInfo->dictionary(), NSPrintLastPage)),
            5);

  info.SetDoFacingPages(true);
  info.SetIsFetchPrinterMargins(true);
  EXPECT_TRUE(info.DoFacingPages());
  EXPECT_TRUE(info.IsFetchPrinterMargins());
}

TEST(XPrintInfoCocoa, PrinterMinimumMarginSettersOnlyChooseBetweenZeroAndThePrinters) {
  NSRef<NSPrintInfo *> printInfo = NSObject::make<NSPrintInfo>();
  // The arguments run left, top, right, bottom. The imageable rectangle therefore starts at x 18
  // and y 30, measured from the bottom, and is 612 - (18 + 12) = 582 wide and 792 - (24 + 30) =
  // 738 high.
  printInfo->TBXSetPrinterMinimumMargins(18, 24, 12, 30);
  EXPECT_TRUE(
      CGRectEqualToRect(printInfo->imageablePageBounds(), NSMakeRect(18, 30, 612 - 30, 792 - 54)));
  XPrintInfoCocoa info(printInfo.get());
  // The number passed is not stored: anything other than 0 selects the printer's own margin.
  // Negative values count, and so does NaN, which compares unequal to 0.
  for (double chooser : {1.0, 500.0, -3.0, std::nan("")}) {
    info.SetPrinterMinLeftMargin(chooser);
    info.SetPrinterMinTopMargin(chooser);
    EXPECT_EQ(info.GetPrinterMinLeftMargin(), 18) << chooser;
    EXPECT_EQ(info.GetPrinterMinTopMargin(), 24) << chooser;
  }
  // Each side chooses for itself, so zeroing the top leaves the left at the printer's 18.
  info.SetPrinterMinTopMargin(0);
  EXPECT_EQ(info.GetPrinterMinTopMargin(), 0);
  EXPECT_EQ(info.GetPrinterMinLeftMargin(), 18);
  info.SetPrinterMinLeftMargin(0);
  EXPECT_EQ(info.GetPrinterMinLeftMargin(), 0);
}

TEST(XPrintInfoCocoa, ANullPrintInfoMeansTheSharedOne) {
  XPrintInfoCocoa info(nullptr);
  EXPECT_EQ(info.GetNSPrintInfo(), NSPrintInfo::sharedPrintInfo());
}

TEST(NSPrintInfo, AJobSavedToAFileNamesItsPath) {
  NSRef<NSPrintInfo *> printInfo = NSObject::make<NSPrintInfo>();
  // The length is the path's 12 bytes without the terminator, and false says that it names no
  // directory.
  CFURLRef url = CFURLCreateFromFileSystemRepresentation(
      nullptr, reinterpret_cast<const UInt8 *>("/tmp/out.pdf"), 12, false);
  CFDictionarySetValue(printInfo->dictionary(), NSPrintJobSavingURL, url);
  // This gives up only the reference from the create call; the dictionary must hold its own, since
  // the URL is read again below.
  CFRelease(url);
  // Without the saving disposition the job is spooled, not saved.
  EXPECT_EQ(printInfo->TBXSavingPath(), "");
  CFDictionarySetValue(printInfo->dictionary(), NSPrintJobDisposition, NSPrintSpoolJob);
  EXPECT_EQ(printInfo->TBXSavingPath(), "");
  CFDictionarySetValue(printInfo->dictionary(), NSPrintJobDisposition, NSPrintSaveJob);
  EXPECT_EQ(printInfo->TBXSavingPath(), "/tmp/out.pdf");
  // A saving URL that is no URL is no destination.
  CFDictionarySetValue(printInfo->dictionary(), NSPrintJobSavingURL, CFSTR("/tmp/out.pdf"));
  EXPECT_EQ(printInfo->TBXSavingPath(), "");
}

} // namespace
