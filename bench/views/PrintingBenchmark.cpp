// Printing a 50-page sample document to a PDF file through the print operation (each page drawn
// by the Core Graphics back end straight into the document) beside cairo's PDF surface drawing the
// same shapes and labels into the file; both documents' pages are rasterised by pdftoppm at 72 dpi
// and compared, and the largest difference and the pixels beyond 2 levels are printed.
#include "bench/support/PeerComparison.h"

#include "views/printing/TestPrintables.h"
#include "views/printing/XViewPrintOperationCocoa.h"

#include <AppKit/NSPrintInfo.h>
#include <cairo-pdf.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/PeerProcess.h"
#include "tests/support/rendering/PrintableReference.h"
#include "tests/support/rendering/RenderingComparison.h"

namespace {

constexpr int kPages = 50;

// A private folder for the documents, removed when the run ends; an empty path when it could not
// be made.
class ScratchFolder {
public:
  ScratchFolder() {
    const char *temporary = std::getenv("TMPDIR");
    std::string pattern = std::string(temporary ? temporary : "/tmp") + "/tbx-print-bench-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr)
      path_ = pattern;
  }
  ~ScratchFolder() {
    if (!path_.empty())
      std::filesystem::remove_all(path_);
  }
  const std::filesystem::path &path() const { return path_; }

private:
  std::filesystem::path path_;
};

// The pages of the document as pdftoppm rasterises them at 72 dpi, first page first.
std::vector<tbx_test::Raster> pageRasters(const std::filesystem::path &document,
                                          const std::filesystem::path &folder) {
  std::filesystem::create_directories(folder);
  const tbx_test::PeerResult result = tbx_test::runPeer(
      {"pdftoppm", "-r", "72", "-png", document.string(), (folder / "page").string()});
  std::vector<tbx_test::Raster> pages;
  if (result.exitCode != 0)
    return pages;
  std::vector<std::filesystem::path> files;
  for (const auto &entry : std::filesystem::directory_iterator(folder))
    files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  for (const std::filesystem::path &file : files)
    pages.push_back(tbx_test::readPngRaster(file));
  return pages;
}

// How far the documents' pages differ: the largest channel difference and the pixels differing by
// more than 2 levels over all pages; an empty text, or what makes them incomparable.
std::string compareDocuments(const std::filesystem::path &ours, const std::filesystem::path &peer,
                             const std::filesystem::path &folder, int &largest,
                             std::size_t &differing, std::size_t &pixels) {
  const std::vector<tbx_test::Raster> ourPages = pageRasters(ours, folder / "ours");
  const std::vector<tbx_test::Raster> peerPages = pageRasters(peer, folder / "peer");
  if (ourPages.size() != static_cast<size_t>(kPages) || peerPages.size() != ourPages.size())
    return "page counts differ: " + std::to_string(ourPages.size()) + " against " +
           std::to_string(peerPages.size());
  largest = 0;
  differing = pixels = 0;
  for (size_t page = 0; page < ourPages.size(); ++page) {
    if (ourPages[page].width() != peerPages[page].width() ||
        ourPages[page].height() != peerPages[page].height())
      return "page " + std::to_string(page + 1) + " has another size";
    const tbx_test::RenderingDifference difference = tbx_test::compareRenderings(
        ourPages[page], peerPages[page], 2, folder / "differences", "page");
    largest = std::max(largest, difference.largest);
    differing += difference.differingPixels;
    pixels += static_cast<std::size_t>(ourPages[page].width()) * ourPages[page].height();
  }
  return {};
}

void printedDocument(benchmark::State &state) {
  ScratchFolder folder;
  if (folder.path().empty()) {
    state.SkipWithError("no scratch folder for the documents");
    return;
  }
  const std::filesystem::path ours = folder.path() / "ours.pdf";
  const std::filesystem::path peer = folder.path() / "peer.pdf";
  NSRef<NSPrintInfo *> info = NSObject::make<NSPrintInfo>();
  CFURLRef url = CFURLCreateFromFileSystemRepresentation(
      nullptr, reinterpret_cast<const UInt8 *>(ours.c_str()),
      static_cast<CFIndex>(ours.string().size()), false);
  CFDictionarySetValue(info->dictionary(), NSPrintJobSavingURL, url);
  CFDictionarySetValue(info->dictionary(), NSPrintJobDisposition, NSPrintSaveJob);
  CFRelease(url);

  bench_support::comparePeerRates(
      state, "XViewPrintOperationCocoa: a 50-page CTestPrintable printed to a PDF file",
      "cairo PDF surface drawing the same pages", kPages, "pages",
      [&] {
        CTestPrintable document(kPages);
        XViewPrintOperationCocoa operation(&document, info.get());
        operation.SetDoesShowPrintDialog(false);
        if (!operation.RunOperation())
          state.SkipWithError("printing failed");
      },
      [&] {
        cairo_surface_t *surface = cairo_pdf_surface_create(peer.c_str(), 612, 792);
        cairo_t *cairo = cairo_create(surface);
        PangoContext *context = pango_font_map_create_context(pango_cairo_font_map_get_default());
        // Glyphs at their own advances, as the Core Graphics back end places them.
        pango_context_set_round_glyph_positions(context, FALSE);
        PangoFontDescription *font = pango_font_description_from_string("DejaVu Sans");
        pango_font_description_set_absolute_size(font, 12 * PANGO_SCALE);
        for (int page = 1; page <= kPages; ++page) {
          // AppKit's default margins place the printable area.
          cairo_save(cairo);
          cairo_translate(cairo, 72, 90);
          tbx_test::drawTestPrintablePage(cairo, page, kPages, 468, 612);
          PangoLayout *layout = pango_layout_new(context);
          pango_layout_set_font_description(layout, font);
          const std::string label = "Page #" + std::to_string(page);
          pango_layout_set_text(layout, label.c_str(), -1);
          cairo_set_source_rgb(cairo, 0, 0, 0);
          cairo_move_to(cairo, 50, 50 - double(pango_layout_get_baseline(layout)) / PANGO_SCALE);
          pango_cairo_show_layout(cairo, layout);
          g_object_unref(layout);
          cairo_restore(cairo);
          cairo_show_page(cairo);
        }
        pango_font_description_free(font);
        g_object_unref(context);
        cairo_destroy(cairo);
        cairo_surface_destroy(surface);
      });
  int largest = 0;
  std::size_t differing = 0, pixels = 0;
  const std::string failure =
      compareDocuments(ours, peer, folder.path() / "rasters", largest, differing, pixels);
  if (!failure.empty()) {
    state.SkipWithError(("the printed pages cannot be compared with cairo's: " + failure).c_str());
    return;
  }
  std::printf("OUTPUT-CHECK\tprinted pages against cairo's (pdftoppm, 72 dpi)\tlargest difference "
              "%d levels\t%zu of %zu pixels beyond 2 levels\n",
              largest, differing, pixels);
  state.counters["largest_difference"] = largest;
  state.counters["pixels_beyond_2_levels"] = static_cast<double>(differing);
  // Both documents draw the same shapes under the same clips, so no pixel may differ by more.
  if (differing > 0)
    state.SkipWithError("the printed pages differ from cairo's");
}
BENCHMARK(printedDocument)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
