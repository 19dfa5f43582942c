// Printing a 50-page sample document to a PDF file through the print operation (each page drawn
// by the Core Graphics back end into a one-page PDF in memory, then replayed onto the document's
// page) beside cairo's PDF surface drawing the same shapes and labels straight into the file.
#include "bench/support/PeerComparison.h"

#include "views/platform/TestPrintables.h"
#include "views/platform/XViewPrintOperationCocoa.h"

#include <AppKit/NSPrintInfo.h>
#include <cairo-pdf.h>
#include <pango/pangocairo.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/rendering/PrintableReference.h"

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
}
BENCHMARK(printedDocument)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
