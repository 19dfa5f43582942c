// Printing content page by page through AppKit's print operation into PDF files: page ranges
// and rectangles, the page transform from the settings, pages recorded once and replayed, content
// that refuses to print or has no page count, print jobs' steps, failed destinations and the
// assertions' texts.
#include "PrintingTestSupport.h"
#include "views/graphics/IGraphics.h"
#include "views/graphics/igGradient.h"
#include "views/printing/TbPrintingView.h"
#include "views/printing/XViewPrintJob.h"
#include "views/printing/XViewPrintOperationCocoa.h"

#include <AppKit/NSGraphicsContext.h>
#include <AppKit/driver/TBXUserActions.h>
#include <CoreGraphics/CoreGraphics.h>
#include <Foundation/NSException.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/FileSizeLimit.h"
#include "tests/support/PeerProcess.h"
#include "tests/support/ScratchEnvironment.h"

namespace {

namespace fs = std::filesystem;
using Zenth::Coord3x3Matrix;
using Zenth::CoordRect;

// Content of `pages` pages (0: unknown, ending after `drawnPages`), each a filled square.
class SquaresPrintable : public IPrintable {
public:
  // The ok flag is what the page count query reports, independently of the count. drawnPages
  // matters only when the count is 0.
  explicit SquaresPrintable(unsigned long pageCount, bool ok = true, unsigned long drawnPages = 0)
      : pageCount_(pageCount), ok_(ok), drawnPages_(drawnPages) {}

  bool PrintPageInRect(IViewPrintOperation *, IGraphics *graphics, unsigned long page,
                       const CoordRect &rect, const Coord3x3Matrix &transform) override {
    // The refusal comes before anything is noted, so the drawn list holds only pages that were
    // really painted. With drawnPages 2, page 3 is the first to be refused.
    if (pageCount_ == 0 && page > drawnPages_)
      return false;
    drawn.push_back(page);
    lastRect = rect;
    lastTransform = transform;
    // Asked during the drawing itself, since the graphics object is only known to be usable while
    // the page is being painted.
    printing = graphics->IsDrawingPrintedPages();
    graphics->SetFillColor(igColor(0, 0, 1, 1));
    // The square touches the area's top left corner and is smaller than the area, so a test can
    // probe inside it, below it and in the margin.
    graphics->DrawRect(kDrawModeFillNonZero, CoordRect(0, 0, 50, 50));
    return true;
  }
  // The ok pointer is optional, so it is checked before it is written; the count is returned even
  // when ok is false.
  unsigned long GetNumberOfPages(IPrintInfo *, IGraphics *, bool *ok) const override {
    if (ok != nullptr)
      *ok = ok_;
    return pageCount_;
  }
  // Counted rather than flagged, so that a page begun or ended twice shows up.
  void BeginPage() override { ++begun; }
  void EndPage() override { ++ended; }

  std::vector<unsigned long> drawn;
  CoordRect lastRect;
  Coord3x3Matrix lastTransform;
  bool printing = false;
  int begun = 0;
  int ended = 0;

private:
  unsigned long pageCount_;
  bool ok_;
  unsigned long drawnPages_;
};

TEST(XViewPrintOperationCocoa, PrintsEachPageOnceIntoAPDFFile) {
  tbx_test::ScratchEnvironment scratch("UTC");
  const fs::path path = scratch.root() / "three.pdf";
  NSRef<NSPrintInfo *> info = savingTo(path);
  SquaresPrintable content(3);
  XViewPrintOperationCocoa operation(&content, info.get());
  operation.SetDoesShowPrintDialog(false);
  NSRange range{0, 0};
  // The view's range and page rectangles before and while printing.
  ASSERT_TRUE(operation.RunOperation());
  // Exactly one drawing for each page, in order: pages are recorded once and replayed, so a second
  // request for a page must not call the content again.
  EXPECT_EQ(content.drawn, (std::vector<unsigned long>{1, 2, 3}));
  EXPECT_EQ(content.begun, 3);
  EXPECT_EQ(content.ended, 3);
  EXPECT_TRUE(content.printing);
  // Letter paper less 72-point sides and 90-point top and bottom.
  EXPECT_EQ(content.lastRect, CoordRect(0, 0, 468, 612));
  // With the scale at 1 and no shift for margins, the content gets the identity; the offset to the
  // margins is applied outside the content's transform.
  EXPECT_EQ(content.lastTransform, Coord3x3Matrix::kIdentity);
  const std::string pages = pdfinfo(path);
  // The spacing is that of pdfinfo's columns, so it has to match to the blank.
  EXPECT_NE(pages.find("Pages:           3"), std::string::npos) << pages;
  EXPECT_NE(pages.find("Page size:       612 x 792 pts"), std::string::npos) << pages;
  // Outside a page the current page number is 0, which no real page has because numbering starts
  // at 1.
  EXPECT_EQ(operation.GetCurrentPageNumber(), 0UL);
  // The recorded page lands at the margins: the square's corner at the top left of the area.
  const std::string bytes = tbx_test::readFile(path);
  // The data object copies the bytes and each later object retains what it was made from, so every
  // reference can be released as soon as the next object exists.
  CFDataRef data = CFDataCreate(nullptr, reinterpret_cast<const UInt8 *>(bytes.data()),
                                static_cast<CFIndex>(bytes.size()));
  CGDataProviderRef provider = CGDataProviderCreateWithCFData(data);
  CFRelease(data);
  CGPDFDocumentRef document = CGPDFDocumentCreateWithProvider(provider);
  CGDataProviderRelease(provider);
  ASSERT_NE(document, nullptr);
  // The vector starts zeroed, so a pixel that nothing painted keeps an alpha of 0. One pixel
  // stands for one point.
  std::vector<uint32_t> pixels(612 * 792);
  CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
  CGContextRef bitmap =
      CGBitmapContextCreate(pixels.data(), 612, 792, 8, 612 * 4, space,
                            kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
  CGColorSpaceRelease(space);
  // Page 2 and not page 1, so that an offset building up from page to page would be seen.
  CGContextDrawPDFPage(bitmap, CGPDFDocumentGetPage(document, 2));
  CGContextRelease(bitmap);
  CGPDFDocumentRelease(document);
  // Row 90 + 10 and column 72 + 10 lie 10 points inside the square, which must be opaque blue in
  // ARGB order. Row 90 + 60 is below its 50 points and row 90 - 10 is in the top margin, so both
  // must stay clear. A flipped page would fail here.
  EXPECT_EQ(pixels[(90 + 10) * 612 + 72 + 10], 0xff0000ffU);
  EXPECT_EQ(pixels[(90 + 60) * 612 + 72 + 10] >> 24, 0U);
  EXPECT_EQ(pixels[(90 - 10) * 612 + 72 + 10] >> 24, 0U);

  auto *view = static_cast<TbPrintingView *>(operation.GetNSPrintOperation()->view());
  ASSERT_TRUE(view->knowsPageRange(&range));
  // Page numbers start at 1, so three pages make the range {1, 3}. The zeros put in beforehand
  // show that the call filled both fields.
  EXPECT_EQ(range.location, 1);
  EXPECT_EQ(range.length, 3);
  // Page 2 has its rectangle at the origin, not below page 1: the view does not stack its pages.
  // The size is 612 - 2 * 72 = 468 by 792 - 2 * 90 = 612.
  EXPECT_TRUE(CGRectEqualToRect(view->rectForPage(2), NSMakeRect(0, 0, 468, 612)));
}

TEST(XViewPrintOperationCocoa, RefusedContentIsNeverDrawnAndOpenEndedContentEnds) {
  tbx_test::ScratchEnvironment scratch("UTC");
  // The count of 2 is usable in itself, so only the false ok flag can stop the run.
  SquaresPrintable refused(2, false);
  // The temporary reference from savingTo ends with this statement, so the operation must keep the
  // print info alive itself.
  XViewPrintOperationCocoa refusing(&refused, savingTo(scratch.root() / "none.pdf").get());
  refusing.SetDoesShowPrintDialog(false);
  EXPECT_FALSE(refusing.RunOperation());
  EXPECT_TRUE(refused.drawn.empty());
  EXPECT_FALSE(fs::exists(scratch.root() / "none.pdf"));

  const fs::path path = scratch.root() / "open.pdf";
  SquaresPrintable openEnded(0, true, 2);
  XViewPrintOperationCocoa operation(&openEnded, savingTo(path).get());
  operation.SetDoesShowPrintDialog(false);
  auto *view = static_cast<TbPrintingView *>(operation.GetNSPrintOperation()->view());
  NSRange range{0, 0};
  // Asked before the run: an unknown count still answers true and gives LONG_MAX as the length,
  // which leaves the ending to the content.
  ASSERT_TRUE(view->knowsPageRange(&range));
  EXPECT_EQ(range.length, LONG_MAX);
  ASSERT_TRUE(operation.RunOperation());
  const std::string pages = pdfinfo(path);
  // The refusal of page 3 ends the job without failing it, and the refused page adds no blank
  // sheet to the file.
  EXPECT_NE(pages.find("Pages:           2"), std::string::npos) << pages;
}

TEST(XViewPrintOperationCocoa, PageTransformMovesOnlyByMarginsBelowThePrinters) {
  struct Case {
    double leftMargin;
    bool fetchPrinterMargins;
    double expectedTranslation;
  };
  // The shift is the left margin less the printer's 36 points when that is negative: 18 - 36 =
  // -18. A margin of 54 lies beyond the printer's, so nothing moves, and fetching the printer's
  // margins turns the shift off even for 18.
  for (const Case &example : {Case{18, false, -18}, Case{54, false, 0}, Case{18, true, 0}}) {
    tbx_test::ScratchEnvironment scratch("UTC");
    NSRef<NSPrintInfo *> info = savingTo(scratch.root() / "page.pdf");
    // Only the sides have a printer minimum here. With 0 at the top there is no vertical shift,
    // which is why m5 stays 0 below.
    info->TBXSetPrinterMinimumMargins(36, 0, 36, 0);
    SquaresPrintable content(1);
    XViewPrintOperationCocoa operation(&content, info.get());
    operation.SetDoesShowPrintDialog(false);
    IPrintInfo *settings = operation.GetPrintInfo();
    // The settings are changed after the operation was built, so the transform has to be worked
    // out from them when the pages print.
    settings->SetLeftMargin(example.leftMargin);
    // The 1 only selects the printer's own minimum of 36; it is not a margin of one point.
    settings->SetPrinterMinLeftMargin(1);
    settings->SetIsFetchPrinterMargins(example.fetchPrinterMargins);
    settings->SetScalingFactor(0.5);
    ASSERT_TRUE(operation.RunOperation());
    // The shift is in page points and is not scaled: with a factor of 0.5 it stays -18 and does
    // not become -9.
    EXPECT_EQ(content.lastTransform.m2, example.expectedTranslation) << example.leftMargin;
    EXPECT_EQ(content.lastTransform.m0, 0.5);
    EXPECT_EQ(content.lastTransform.m5, 0);
  }
}

// One page filled with a linear gradient of the stops' alpha.
class GradientPrintable : public SquaresPrintable {
public:
  // The base class supplies the count of one page and the page bookkeeping. The override below
  // notes nothing, so the inherited drawn list stays empty for this content.
  explicit GradientPrintable(float alpha) : SquaresPrintable(1), alpha_(alpha) {}
  bool PrintPageInRect(IViewPrintOperation *, IGraphics *graphics, unsigned long, const CoordRect &,
                       const Coord3x3Matrix &) override {
    igGradient gradient;
    gradient.AddColorStop(igColor(1, 0, 0, alpha_), 0);
    gradient.AddColorStop(igColor(0, 0, 1, alpha_), 1);
    // The gradient runs over the full 200 points of the rectangle's width, so both stops show in
    // the page.
    graphics->SetGradient(kLinearGradient, gradient, {0, 0}, {200, 0});
    graphics->DrawLinearGradientRect(kDrawModeFillNonZero, CoordRect(0, 0, 200, 100));
    return true;
  }

private:
  float alpha_;
};

TEST(XViewPrintOperationCocoa, TranslucentGradientsPrintAsImagesAndOpaqueOnesAsShadings) {
  // The alpha applies to both stops. Each run checks both markers, so a translucent gradient must
  // leave no shading and an opaque one no image.
  for (const float alpha : {0.5f, 1.0f}) {
    tbx_test::ScratchEnvironment scratch("UTC");
    const fs::path path = scratch.root() / "gradient.pdf";
    GradientPrintable content(alpha);
    XViewPrintOperationCocoa operation(&content, savingTo(path).get());
    operation.SetDoesShowPrintDialog(false);
    ASSERT_TRUE(operation.RunOperation());
    // The document's objects uncompressed, so that their dictionaries can be read.
    const fs::path expanded = scratch.root() / "expanded.pdf";
    // Disabling object streams matters as much as the expansion: dictionaries packed into a stream
    // could not be found by a plain text search.
    ASSERT_EQ(tbx_test::runPeer(
                  {"qpdf", "--qdf", "--object-streams=disable", path.string(), expanded.string()})
                  .exitCode,
              0);
    const std::string objects = tbx_test::readFile(expanded);
    // Searching the whole file is enough, because the gradient is the only thing drawn in it.
    const bool image = objects.find("/Subtype /Image") != std::string::npos;
    const bool shading = objects.find("/ShadingType") != std::string::npos;
    EXPECT_EQ(image, alpha < 1) << alpha;
    EXPECT_EQ(shading, alpha == 1) << alpha;
  }
}

TEST(XViewPrintOperationCocoa, AnUnwritableDestinationFailsAndLeavesNoFile) {
  tbx_test::ScratchEnvironment scratch("UTC");
  // The parent folder is never created, so the file cannot be opened at all; the run must answer
  // false and must not create the folder's file.
  const fs::path path = scratch.root() / "missing" / "out.pdf";
  SquaresPrintable content(1);
  XViewPrintOperationCocoa operation(&content, savingTo(path).get());
  operation.SetDoesShowPrintDialog(false);
  EXPECT_FALSE(operation.RunOperation());
  EXPECT_FALSE(fs::exists(path));

  // A disk that fills part-way through the document: no file, partial or whole, is left.
  const fs::path full = scratch.root() / "full.pdf";
  SquaresPrintable pages(3);
  XViewPrintOperationCocoa filling(&pages, savingTo(full).get());
  filling.SetDoesShowPrintDialog(false);
  {
    // The limit covers only the run and is lifted at the end of the block. It has to be in force,
    // since otherwise the document would be written whole and the run would succeed.
    tbx_test::FileSizeLimit limit(1000);
    ASSERT_TRUE(limit.active());
    EXPECT_FALSE(filling.RunOperation());
  }
  // All three pages were drawn, so the failure came from writing the file and not from the
  // content.
  EXPECT_EQ(pages.drawn.size(), 3U);
  // Names are compared by prefix, which also catches a temporary file named after the destination
  // with something appended.
  for (const fs::directory_entry &entry : fs::directory_iterator(scratch.root()))
    EXPECT_EQ(entry.path().filename().string().rfind("full.pdf", 0), std::string::npos)
        << entry.path() << " left behind";
}

// A printed PDF appears as a saved file does: the mode the umask gives a new file, the mode of
// the file it replaces, and a FIFO or link named as the destination left as it was.
TEST(XViewPrintOperationCocoa, APrintedFileHasTheModeUsersExpectAndReplacesOnlyRegularFiles) {
  tbx_test::ScratchEnvironment scratch("UTC");
  const fs::path folder = scratch.root() / "prints";
  fs::create_directory(folder);
  auto print = [](const fs::path &path) {
    SquaresPrintable content(1);
    XViewPrintOperationCocoa operation(&content, savingTo(path).get());
    operation.SetDoesShowPrintDialog(false);
    return operation.RunOperation();
  };
  // Uses lstat so that a link is reported as a link and not as the file it points to.
  auto modeOf = [](const fs::path &path) {
    struct stat status {};
    EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
    return status.st_mode;
  };
  // A new file gets 0666 less the mask: 027 gives 0640 and 022 gives 0644. The mask belongs to the
  // whole process, so the old one is kept. The checks up to its restoring are EXPECTs, which do
  // not leave the test early.
  const mode_t previous = umask(027);
  EXPECT_TRUE(print(folder / "new.pdf"));
  umask(022);
  EXPECT_TRUE(print(folder / "other.pdf"));
  const fs::path existing = folder / "existing.pdf";
  tbx_test::writeFile(existing, "old");
  // Unlike creation, chmod is not subject to the umask. 0664 differs from the 0644 a new file
  // would get under 022, so it shows that the replaced file's mode was carried over.
  chmod(existing.c_str(), 0664);
  EXPECT_TRUE(print(existing));
  umask(previous);
  // Masking with 07777 drops the file type bits, leaving the permissions to compare.
  EXPECT_EQ(modeOf(folder / "new.pdf") & 07777, 0640U);
  EXPECT_EQ(modeOf(folder / "other.pdf") & 07777, 0644U);
  EXPECT_EQ(modeOf(existing) & 07777, 0664U);
  // The old text must be gone from the start of the file, which now opens with the PDF header.
  EXPECT_EQ(tbx_test::readFile(existing).rfind("%PDF", 0), 0U);

  const fs::path fifo = folder / "fifo.pdf";
  // The FIFO has no reader, so simply opening it for writing would block. The run has to refuse it
  // by its type.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const fs::path link = folder / "link.pdf";
  fs::create_symlink(existing, link);
  // Taken before printing to the link, so that a write through the link into the existing file
  // would show as a difference.
  const std::string printedBytes = tbx_test::readFile(existing);
  for (const fs::path &path : {fifo, link}) {
    SCOPED_TRACE(path.string());
    EXPECT_FALSE(print(path));
  }
  EXPECT_TRUE(S_ISFIFO(modeOf(fifo)));
  EXPECT_TRUE(S_ISLNK(modeOf(link)));
  EXPECT_EQ(tbx_test::readFile(existing), printedBytes);
  std::vector<std::string> names;
  for (const fs::directory_entry &entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  // Directory order is unspecified, so the names are sorted. The full list also shows that no
  // temporary file stayed behind.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"existing.pdf", "fifo.pdf", "link.pdf", "new.pdf",
                                             "other.pdf"}));
}

TEST(XViewPrintOperationCocoa, WithoutADestinationTheViewIsRecordedAndNothingDrawn) {
  // Cleared first so that the single recorded view counted below can only come from this run.
  TBXResetPrintedViews();
  SquaresPrintable content(2);
  NSRef<NSPrintInfo *> info = NSObject::make<NSPrintInfo>();
  XViewPrintOperationCocoa operation(&content, info.get());
  // Both dialogs are on unless switched off, which is why the tests that print to files turn the
  // print dialog off first.
  EXPECT_TRUE(operation.DoesShowPrintDialog());
  EXPECT_TRUE(operation.DoesShowProgressDialog());
  // Nothing is printed, so no print panel asks: none is answered here.
  EXPECT_TRUE(operation.RunOperation());
  EXPECT_TRUE(content.drawn.empty());
  ASSERT_EQ(TBXPrintedViews().size(), 1U);
  TBXResetPrintedViews();
  operation.SetDoesShowPrintDialog(false);
  EXPECT_FALSE(operation.DoesShowPrintDialog());
}

TEST(XViewPrintOperationCocoa, ThePrintPanelPrintsOnlyWhenTheUserChoosesPrint) {
  struct Case {
    const char *answer;
    bool prints;
  };
  // Buttons by title, the keys of the default button and Cancel, and no answer at all.
  for (const Case &example : {Case{"Print", true}, Case{"Cancel", false}, Case{"Return", true},
                              Case{"Escape", false}, Case{"", false}}) {
    tbx_test::ScratchEnvironment scratch("UTC");
    const fs::path path = scratch.root() / "asked.pdf";
    SquaresPrintable content(2);
    XViewPrintOperationCocoa operation(&content, savingTo(path).get());
    const std::string answer = example.answer;
    // The answer is queued before the run, because RunOperation does not return until the panel is
    // done. Keys and button clicks go through different calls.
    if (answer == "Return" || answer == "Escape")
      TBXUIKey("Print", answer);
    else if (!answer.empty())
      TBXUIClick("Print", answer);
    EXPECT_EQ(operation.RunOperation(), example.prints) << answer;
    // Nothing may remain queued: a leftover would mean that the panel never took the answer, and
    // it could reach the next case.
    EXPECT_EQ(TBXUIPendingCount(), 0U) << answer;
    // Cancelling has to come before any drawing, so the content sees no page at all and not merely
    // an unsaved document.
    EXPECT_EQ(content.drawn.size(), example.prints ? 2U : 0U) << answer;
    EXPECT_EQ(fs::exists(path), example.prints) << answer;
  }
  TBXUIReset();
}

TEST(TbPrintingView, BrokenExpectationsRaiseTheirTexts) {
  // Turns an exception into its text for comparison and checks its name on the way. Other
  // exception types are not caught and fail the test.
  const auto reasonOf = [](auto action) -> std::string {
    try {
      action();
    } catch (const NSException &exception) {
      EXPECT_EQ(exception.name(), NSInternalInconsistencyException);
      return exception.reason();
    }
    return "";
  };
  EXPECT_EQ(reasonOf([] { TbPrintingView view(nullptr); }), "Invalid print operation object!");
  SquaresPrintable content(1);
  XViewPrintOperationCocoa operation(&content, nullptr);
  auto *view = static_cast<TbPrintingView *>(operation.GetNSPrintOperation()->view());
  // Page numbers start at 1, so 0 is the nearest number outside the range.
  EXPECT_EQ(reasonOf([&] { view->rectForPage(0); }), "Invalid page number!");
  // The content is checked before the graphics: with both null the content's text is raised, and
  // only with real content does the next call reach the graphics check.
  EXPECT_EQ(reasonOf([&] { view->drawPageIdx(1, NSMakeRect(0, 0, 10, 10), nullptr, nullptr); }),
            "Invalid print content object!");
  EXPECT_EQ(reasonOf([&] { view->drawPageIdx(1, NSMakeRect(0, 0, 10, 10), &content, nullptr); }),
            "Invalid graphics context!");
  // A context that draws to the screen is no printing context.
  CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
  // With no buffer given, Core Graphics allocates the pixels itself; 40 is the row length of 10
  // pixels at 4 bytes.
  CGContextRef bitmap = CGBitmapContextCreate(
      nullptr, 10, 10, 8, 40, space, kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
  CGColorSpaceRelease(space);
  NSRef<NSGraphicsContext *> screen =
      NSGraphicsContext::graphicsContextWithCGContext(bitmap, false);
  CGContextRelease(bitmap);
  // The view's drawRect takes no context argument and works with the current one, so the bitmap
  // has to be made current first.
  NSGraphicsContext::setCurrentContext(screen.get());
  EXPECT_EQ(reasonOf([&] { view->drawRect(NSMakeRect(0, 0, 10, 10)); }),
            "Print operation unexpectedly using context that draws to screen.");
  // The current context outlives this test's scope, so it is cleared to keep later tests from
  // drawing into the bitmap.
  NSGraphicsContext::setCurrentContext(nullptr);
}

// A job whose steps say when they run.
class LoggingJob : public XViewPrintJob {
public:
  // The print info is kept as a plain pointer, so the caller has to hold a reference for as long
  // as the job is used.
  explicit LoggingJob(NSPrintInfo *info) : info_(info) {}
  IPrintable *GetPrintContent() override {
    steps.push_back("content");
    return &content_;
  }
  // Nothing is freed here, since the content is a member of the job; the step is only noted.
  void ReleasePrintContent(IPrintable *) override { steps.push_back("release content"); }
  IViewPrintOperation *GetPrintOperation(IPrintable *content) override {
    steps.push_back("operation");
    // The job owns the operation and lends out a plain pointer, which is valid until the release
    // step resets it.
    operation_ = std::make_unique<XViewPrintOperationCocoa>(content, info_);
    return operation_.get();
  }
  void ReleasePrintOperation(IViewPrintOperation *) override {
    steps.push_back("release operation");
    // The operation was built on a pointer to the content, so it is destroyed while that content
    // still exists.
    operation_.reset();
  }
  void ConfigurePrintInfo(IPrintInfo *) override { steps.push_back("settings"); }
  void ConfigurePrintOperation(IViewPrintOperation *operation) override {
    steps.push_back("set-up");
    // Without this the run would put up a print panel that nobody in the test answers.
    operation->SetDoesShowPrintDialog(false);
  }

  std::vector<std::string> steps;

private:
  NSPrintInfo *info_;
  SquaresPrintable content_{2};
  std::unique_ptr<XViewPrintOperationCocoa> operation_;
};

TEST(XViewPrintJob, RunsTheHostsStepsInOrderAndAnswersTheRun) {
  tbx_test::ScratchEnvironment scratch("UTC");
  const fs::path path = scratch.root() / "job.pdf";
  NSRef<NSPrintInfo *> info = savingTo(path);
  LoggingJob job(info.get());
  EXPECT_TRUE(job.ExecutePrintJob());
  // The run falls between the set-up and the first release and notes no step of its own. Releases
  // go in the reverse order of creation, the operation before the content it uses.
  EXPECT_EQ(job.steps, (std::vector<std::string>{"content", "operation", "settings", "set-up",
                                                 "release operation", "release content"}));
  // The step list alone cannot show that anything was printed; the two pages in the file do.
  EXPECT_NE(pdfinfo(path).find("Pages:           2"), std::string::npos);
}

} // namespace
