// Content printed through view trees built page by page, and the sample printables: the tree's
// shape, what the assembly's answer leaves out, the samples' page counts and drawing, and whole
// documents printed to PDF files compared with cairo drawing the same pages.
#include "PrintingTestSupport.h"
#include "views/core/BaseBackedView.h"
#include "views/graphics/CGGraphics.h"
#include "views/graphics/NullGraphics.h"
#include "views/printing/TestPrintables.h"
#include "views/printing/XPrintablePageWithViewsHelper.h"
#include "views/printing/XViewPrintOperationCocoa.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/PeerProcess.h"
#include "tests/support/ScratchEnvironment.h"
#include "tests/support/rendering/PrintableReference.h"
#include "tests/support/rendering/RenderingComparison.h"

namespace {

namespace fs = std::filesystem;
using Zenth::Coord3x3Matrix;
using Zenth::CoordRect;

// A view that fills its bounds in red and counts its drawings.
class RedView : public BaseBackedView {
public:
  void DrawView(IGraphics *graphics, const CoordRect &) override {
    ++drawings;
    graphics->SetFillColor(igColor(1, 0, 0, 1));
    graphics->DrawRect(kDrawModeFillNonZero, GetBounds());
  }
  int drawings = 0;
};

// Pages of one red view each, noting what the tree looks like while it is assembled.
class RedPages : public XPrintablePageWithViews {
public:
  explicit RedPages(bool assembles) : assembles_(assembles) {}

  unsigned long GetNumberOfPages(IPrintInfo *, IGraphics *, bool *) const override { return 1; }
  void BeginPage() override {}
  void EndPage() override {}
  bool AssembleViewsForPage(unsigned long page, IView *pageView) override {
    assembled.push_back(page);
    view = IView::Create<RedView>();
    view->SetFrame(CoordRect(0, 0, 10, 10), CoordRect::kZero, Zenth::Coord::kZero);
    pageView->AddChild(view);
    pageTransform = pageView->GetAffineTransform();
    rootFrame = pageView->GetParent()->GetFrame();
    return assembles_;
  }
  void CleanupViewsForPage(unsigned long page, IView *pageView) override {
    cleaned.push_back(page);
    EXPECT_EQ(view->GetParent()->GetParent(), pageView->GetParent());
  }

  std::vector<unsigned long> assembled;
  std::vector<unsigned long> cleaned;
  std::shared_ptr<RedView> view;
  Coord3x3Matrix pageTransform;
  CoordRect rootFrame;

private:
  bool assembles_;
};

// A bitmap graphics of 40 x 40 pixels, transparent.
struct Bitmap {
  std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(40 * 40);
  CGGraphics graphics{pixels.data(), 40, 40, 40 * 4, false};
  std::uint32_t at(int x, int y) const { return pixels[y * 40 + x]; }
};

TEST(XPrintablePageWithViews, PagesRenderTheirTreeUnderThePageTransformOnlyWhenAssembled) {
  const CoordRect page(0, 0, 40, 30);
  const Coord3x3Matrix moved = Coord3x3Matrix::CreateAffineTranslation(20, 5);

  RedPages printed(true);
  Bitmap bitmap;
  EXPECT_TRUE(printed.PrintPageInRect(nullptr, &bitmap.graphics, 2, page, moved));
  EXPECT_EQ(printed.assembled, std::vector<unsigned long>{2});
  EXPECT_EQ(printed.cleaned, std::vector<unsigned long>{2});
  EXPECT_EQ(printed.pageTransform, moved);
  EXPECT_EQ(printed.rootFrame, page);
  EXPECT_EQ(printed.view->drawings, 1);
  // The view's square lands moved by the page transform, inside the page's rectangle.
  EXPECT_EQ(bitmap.at(25, 10), 0xffff0000U);
  EXPECT_EQ(bitmap.at(5, 10) >> 24, 0U);
  EXPECT_EQ(bitmap.at(25, 35) >> 24, 0U);
  // The tree died with the page: only the test's own reference keeps the view.
  EXPECT_EQ(printed.view.use_count(), 1);
  EXPECT_EQ(printed.view->GetParent(), nullptr);

  RedPages refused(false);
  Bitmap untouched;
  EXPECT_FALSE(refused.PrintPageInRect(nullptr, &untouched.graphics, 1, page, moved));
  EXPECT_EQ(refused.assembled, std::vector<unsigned long>{1});
  EXPECT_TRUE(refused.cleaned.empty());
  EXPECT_EQ(refused.view->drawings, 0);

  RedPages none(true);
  EXPECT_FALSE(none.PrintPageInRect(nullptr, &bitmap.graphics, 0, page, moved));
  EXPECT_TRUE(none.assembled.empty());
  EXPECT_TRUE(none.cleaned.empty());
}

TEST(XPrintablePageWithViewsHelper, BuildsThePageViewUnderTheCallersRootOrANewOne) {
  const CoordRect page(10, 20, 300, 400);
  const Coord3x3Matrix scaled = Coord3x3Matrix::CreateAffineScale(0.5, 0.5);
  std::shared_ptr<BaseBackedView> root = IView::Create<BaseBackedView>();
  IView *pageView = nullptr;
  {
    XPrintablePageWithViewsHelper tree(page, scaled, root.get());
    EXPECT_EQ(tree.GetRoot(), root.get());
    pageView = tree.GetPageView();
    EXPECT_EQ(pageView->GetParent(), root.get());
    EXPECT_EQ(pageView->GetAffineTransform(), scaled);
  }
  // The caller's root keeps its page view, and its frame and bounds are the page's.
  ASSERT_EQ(root->GetChildren().size(), 1U);
  EXPECT_EQ(root->GetChildren().front().get(), pageView);
  EXPECT_EQ(root->GetFrame(), page);
  EXPECT_EQ(root->GetExplicitBounds(), page);

  // A root that no shared pointer owns is used as it is.
  BaseBackedView standing;
  {
    XPrintablePageWithViewsHelper tree(page, Coord3x3Matrix::kIdentity, &standing);
    EXPECT_EQ(tree.GetRoot(), &standing);
    // The page transform replaces the one the frame made: the page view keeps only the size.
    EXPECT_EQ(tree.GetPageView()->GetBounds(), CoordRect(0, 0, 300, 400));
  }
  EXPECT_EQ(standing.GetChildren().size(), 1U);
}

std::string components(const igColor &color) {
  std::ostringstream text;
  text << color.red << " " << color.green << " " << color.blue << " " << color.alpha;
  return text.str();
}

// Notes the colours, the stroke width, the start of each subpath and each fill, gradient and label.
class DrawingLog : public NullGraphics {
public:
  void SetStrokeWidth(float width) override {
    strokeWidth_ = width;
    log << "width " << width << "; ";
  }
  float GetStrokeWidth() const override { return strokeWidth_; }
  void SetFillColor(const igColor &color) override { log << "fill " << components(color) << "; "; }
  void SetStrokeColor(const igColor &color) override {
    stroke_ = color;
    log << "stroke " << components(color) << "; ";
  }
  igColor GetStrokeColor() override { return stroke_; }
  void SetGradient(igGradientType type, const igGradient &gradient, const Zenth::CoordPoint &start,
                   const Zenth::CoordPoint &end) override {
    log << (type == kLinearGradient ? "linear " : "radial ") << start.x.Value() << ","
        << start.y.Value() << " " << end.x.Value() << "," << end.y.Value() << " stops "
        << gradient.GetColors().size() << "; ";
  }
  using NullGraphics::MoveToPoint;
  void MoveToPoint(const Zenth::CoordPoint &point) override {
    log << "move " << point.x.Value() << "," << point.y.Value() << "; ";
  }
  void DrawPath(int) override { log << "draw; "; }
  void DrawLinearGradientRect(int, const CoordRect &) override { log << "linear fill; "; }
  void DrawRadialGradientRect(int, const CoordRect &) override { log << "radial fill; "; }
  void DrawUTF8TextAt(const Zenth::CoordPoint &point, const char *text) override {
    log << "text " << point.x.Value() << "," << point.y.Value() << " " << text;
  }

  std::ostringstream log;

private:
  float strokeWidth_ = 0;
  igColor stroke_;
};

TEST(CTestPrintable, EachPageDrawsItsShapeWithWidthAndRadiusGrowingWithThePage) {
  // Pages of five on a 400 x 300 page moved by (10, 20): the inner outline starts at the border
  // plus the inner radius (the radius less the border); the ring adds the outer outline first.
  struct Case {
    unsigned long page;
    const char *log;
  };
  const Case cases[] = {
      {5, "fill 0.5 0.5 0 1; stroke 0.5 1 0.5 1; width 12; move 120,32; draw; text 60,70 Page #5"},
      {1, "fill 0.9 0.1 0 1; stroke 0.1 0.6 0.9 1; width 4; move 40,24; draw; move 40,20; "
          "move 40,24; fill 0.1 0.6 0.9 1; draw; text 60,70 Page #1"},
      {2, "fill 0.8 0.2 0 1; stroke 0.2 0.7 0.8 1; width 6; move 60,20; move 60,26; "
          "fill 0.2 0.7 0.8 1; draw; text 60,70 Page #2"},
      {3, "fill 0.7 0.3 0 1; stroke 0.3 0.8 0.7 1; width 8; linear 10,20 410,320 stops 2; "
          "move 80,28; linear fill; move 80,20; move 80,28; fill 0.3 0.8 0.7 1; draw; "
          "text 60,70 Page #3"},
      {4, "fill 0.6 0.4 0 1; stroke 0.4 0.9 0.6 1; width 10; radial 210,170 410,320 stops 2; "
          "move 100,30; radial fill; move 100,20; move 100,30; fill 0.4 0.9 0.6 1; draw; "
          "text 60,70 Page #4"},
  };
  CTestPrintable printable(5);
  for (const Case &example : cases) {
    DrawingLog graphics;
    EXPECT_TRUE(printable.PrintPageInRect(nullptr, &graphics, example.page,
                                          CoordRect(10, 20, 400, 300), Coord3x3Matrix::kIdentity));
    EXPECT_EQ(graphics.log.str(), example.log) << "page " << example.page;
  }
}

TEST(TestPrintables, CountsStopAtFiftyAndPagesBeyondThemAreRefused) {
  CTestPrintable shapes(80);
  CTestPrintableWithView1 byHand(80);
  CTestPrintableWithView2 assembled(80);
  CTestPrintable few(3);
  NullGraphics graphics;
  const CoordRect page(0, 0, 100, 100);
  for (IPrintable *printable : std::vector<IPrintable *>{&shapes, &byHand, &assembled}) {
    bool ok = false;
    EXPECT_EQ(printable->GetNumberOfPages(nullptr, nullptr, &ok), 50UL);
    EXPECT_TRUE(ok);
    EXPECT_EQ(printable->GetNumberOfPages(nullptr, nullptr, nullptr), 50UL);
    EXPECT_FALSE(printable->PrintPageInRect(nullptr, &graphics, 51, page, {}));
    EXPECT_FALSE(printable->PrintPageInRect(nullptr, &graphics, 0, page, {}));
    EXPECT_TRUE(printable->PrintPageInRect(nullptr, &graphics, 50, page, {}));
  }
  EXPECT_EQ(few.GetNumberOfPages(nullptr, nullptr, nullptr), 3UL);
  EXPECT_FALSE(assembled.AssembleViewsForPage(1, nullptr));
}

// The file's pages as the rasteriser (pdftocairo or pdftoppm) draws them at 72 pixels an inch.
std::vector<tbx_test::Raster> pagesOf(const fs::path &pdf, int pageCount,
                                      const std::string &rasteriser) {
  const fs::path prefix = pdf.parent_path() / (pdf.stem().string() + "-" + rasteriser);
  const tbx_test::PeerResult drawn =
      tbx_test::runPeer({rasteriser, "-png", "-r", "72", pdf.string(), prefix.string()});
  EXPECT_EQ(drawn.exitCode, 0) << drawn.errors;
  std::vector<tbx_test::Raster> pages;
  for (int page = 1; page <= pageCount; ++page)
    pages.push_back(tbx_test::readPngRaster(prefix.string() + "-" + std::to_string(page) + ".png"));
  return pages;
}

// Letter pages of the sample drawn by cairo at AppKit's default margins, the labels left out.
fs::path referencePDF(const fs::path &path, int pageCount, bool shapes) {
  cairo_surface_t *surface = cairo_pdf_surface_create(path.c_str(), 612, 792);
  cairo_t *cairo = cairo_create(surface);
  for (int page = 1; page <= pageCount; ++page) {
    cairo_save(cairo);
    cairo_translate(cairo, 72, 90);
    if (shapes)
      tbx_test::drawTestPrintablePage(cairo, page, pageCount, 468, 612);
    cairo_restore(cairo);
    cairo_show_page(cairo);
  }
  cairo_destroy(cairo);
  cairo_surface_destroy(surface);
  return path;
}

// Where the labels lie on the page: their baseline 50 points into the printable area.
constexpr double kLabelLeft = 72 + 40, kLabelTop = 90 + 20, kLabelRight = 72 + 160,
                 kLabelBottom = 90 + 60;

// Paints the label's box the same in both pictures.
void blankLabel(tbx_test::Raster &raster) {
  for (int y = int(kLabelTop); y < int(kLabelBottom); ++y)
    for (int x = int(kLabelLeft); x < int(kLabelRight); ++x)
      for (int channel = 0; channel < 4; ++channel)
        raster.data()[y * raster.rowBytes() + x * 4 + channel] = 0xff;
}

TEST(TestPrintables, PrintedDocumentsMatchCairoDrawingTheSamePages) {
  tbx_test::ScratchEnvironment scratch("UTC");
  struct Case {
    const char *name;
    IPrintable *printable;
    int pages;
    bool shapes;
  };
  // Every kind of page, and a gradient page whose border is not a whole number of points (page 3
  // of 8 has 5.75), so that the gradient's clips have fractional edges.
  CTestPrintable shapes(8);
  CTestPrintableWithView2 views(3);
  for (const Case &example : {Case{"shapes", &shapes, 8, true}, Case{"views", &views, 3, false}}) {
    const fs::path path = scratch.root() / (std::string(example.name) + ".pdf");
    NSRef<NSPrintInfo *> info = savingTo(path);
    XViewPrintOperationCocoa operation(example.printable, info.get());
    operation.SetDoesShowPrintDialog(false);
    ASSERT_TRUE(operation.RunOperation()) << example.name;
    const std::string report = pdfinfo(path);
    EXPECT_NE(report.find("Pages:           " + std::to_string(example.pages)), std::string::npos)
        << report;

    const tbx_test::PeerResult text = tbx_test::runPeer({"pdftotext", path.string(), "-"});
    EXPECT_EQ(text.exitCode, 0) << text.errors;
    for (int page = 1; page <= 5; ++page)
      EXPECT_EQ(text.output.find("Page #" + std::to_string(page)) != std::string::npos,
                example.shapes)
          << example.name << ": " << text.output;
    // Every word pdftotext finds lies in the label's box.
    const tbx_test::PeerResult boxes =
        tbx_test::runPeer({"pdftotext", "-bbox", path.string(), "-"});
    std::istringstream words(boxes.output);
    int wordCount = 0;
    for (std::string line; std::getline(words, line);) {
      double left, top, right, bottom;
      if (std::sscanf(line.c_str(), " <word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"",
                      &left, &top, &right, &bottom) != 4)
        continue;
      ++wordCount;
      EXPECT_TRUE(left >= kLabelLeft && top >= kLabelTop && right <= kLabelRight &&
                  bottom <= kLabelBottom)
          << line;
    }
    // "Page" and the number on each page.
    EXPECT_EQ(wordCount, example.shapes ? 2 * example.pages : 0) << boxes.output;

    const fs::path reference =
        referencePDF(scratch.root() / (std::string(example.name) + "-reference.pdf"), example.pages,
                     example.shapes);
    // Two rasterisers, as they treat clip edges each in its own way.
    for (const std::string rasteriser : {"pdftocairo", "pdftoppm"}) {
      std::vector<tbx_test::Raster> printed = pagesOf(path, example.pages, rasteriser);
      std::vector<tbx_test::Raster> expected = pagesOf(reference, example.pages, rasteriser);
      for (int page = 0; page < example.pages; ++page) {
        blankLabel(printed[page]);
        blankLabel(expected[page]);
        EXPECT_TRUE(tbx_test::renderingsMatch(printed[page], expected[page], 2,
                                              fs::path(TBX_BUILD_DIR) / "test-renderings",
                                              std::string("printed-") + example.name + "-" +
                                                  rasteriser + "-" + std::to_string(page + 1)));
      }
    }
  }
}

} // namespace
