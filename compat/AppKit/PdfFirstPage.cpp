// A PDF document's first page through poppler's GLib interface, drawn into a cairo image surface
// whose pixels become the image's. Poppler is loaded when the first document is drawn.
#include "compat/AppKit/PdfFirstPage.h"

#include <CoreFoundation/CFLibraryOnFirstUse.h>
#include <CoreGraphics/CGColorSpace.h>
#include <CoreGraphics/CGDataProvider.h>

#include <cairo.h>
#include <poppler.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace appkit {
namespace {

// Pages larger than this many points a side are refused rather than drawn.
constexpr double kLargestPageSide = 14400; // 200 inches, the largest page PDF allows

struct GObjectReleaser {
  void operator()(void *object) const { g_object_unref(object); }
};
struct BytesReleaser {
  void operator()(GBytes *bytes) const { g_bytes_unref(bytes); }
};
struct SurfaceReleaser {
  void operator()(cairo_surface_t *surface) const { cairo_surface_destroy(surface); }
};
struct ContextReleaser {
  void operator()(cairo_t *context) const { cairo_destroy(context); }
};

void freePixels(void *, const void *data, size_t) {
  std::free(const_cast<void *>(data));
}

struct PopplerFunctions {
  decltype(&::poppler_document_new_from_bytes) poppler_document_new_from_bytes;
  decltype(&::poppler_document_get_n_pages) poppler_document_get_n_pages;
  decltype(&::poppler_document_get_page) poppler_document_get_page;
  decltype(&::poppler_page_get_size) poppler_page_get_size;
  decltype(&::poppler_page_render) poppler_page_render;

  void bind(cfinternal::LibrarySymbols &symbols) {
    CF_BIND_FUNCTION(symbols, poppler_document_new_from_bytes);
    CF_BIND_FUNCTION(symbols, poppler_document_get_n_pages);
    CF_BIND_FUNCTION(symbols, poppler_document_get_page);
    CF_BIND_FUNCTION(symbols, poppler_page_get_size);
    CF_BIND_FUNCTION(symbols, poppler_page_render);
  }
};

const PopplerFunctions *poppler() {
  static cfinternal::LibraryFunctions<PopplerFunctions> functions({TBX_SONAME_LIBPOPPLER_GLIB},
                                                                  "drawing PDF documents");
  return functions.get();
}

} // namespace

bool looksLikePdf(const void *bytes, std::size_t count) {
  return bytes != nullptr && count >= 5 && std::memcmp(bytes, "%PDF-", 5) == 0;
}

CGImageRef createFirstPdfPageImage(const void *bytes, std::size_t count) {
  if (!looksLikePdf(bytes, count))
    return nullptr;
  const PopplerFunctions *library = poppler();
  if (library == nullptr)
    return nullptr;
  const std::unique_ptr<GBytes, BytesReleaser> data(g_bytes_new(bytes, count));
  GError *error = nullptr;
  const std::unique_ptr<PopplerDocument, GObjectReleaser> document(
      library->poppler_document_new_from_bytes(data.get(), nullptr, &error));
  if (error != nullptr)
    g_error_free(error);
  if (!document || library->poppler_document_get_n_pages(document.get()) < 1)
    return nullptr;
  const std::unique_ptr<PopplerPage, GObjectReleaser> page(
      library->poppler_document_get_page(document.get(), 0));
  if (!page)
    return nullptr;
  double width = 0, height = 0;
  library->poppler_page_get_size(page.get(), &width, &height);
  if (!(width >= 1 && height >= 1 && width <= kLargestPageSide && height <= kLargestPageSide))
    return nullptr;
  const int pixelsWide = static_cast<int>(std::ceil(width));
  const int pixelsHigh = static_cast<int>(std::ceil(height));
  const std::unique_ptr<cairo_surface_t, SurfaceReleaser> surface(
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, pixelsWide, pixelsHigh));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
    return nullptr;
  {
    const std::unique_ptr<cairo_t, ContextReleaser> context(cairo_create(surface.get()));
    cairo_set_source_rgb(context.get(), 1, 1, 1);
    cairo_paint(context.get());
    library->poppler_page_render(page.get(), context.get());
  }
  cairo_surface_flush(surface.get());
  // cairo's pixels (one native-endian 32-bit value a pixel) become packed R, G, B samples.
  const std::size_t stride =
      static_cast<std::size_t>(cairo_image_surface_get_stride(surface.get()));
  const std::size_t rowBytes = static_cast<std::size_t>(pixelsWide) * 3;
  const std::size_t size = rowBytes * static_cast<std::size_t>(pixelsHigh);
  auto *pixels = static_cast<unsigned char *>(std::malloc(size));
  if (pixels == nullptr)
    return nullptr;
  const unsigned char *drawn = cairo_image_surface_get_data(surface.get());
  for (int row = 0; row < pixelsHigh; ++row) {
    const auto *source = reinterpret_cast<const uint32_t *>(drawn + stride * row);
    unsigned char *target = pixels + rowBytes * row;
    for (int column = 0; column < pixelsWide; ++column) {
      target[3 * column] = static_cast<unsigned char>(source[column] >> 16);
      target[3 * column + 1] = static_cast<unsigned char>(source[column] >> 8);
      target[3 * column + 2] = static_cast<unsigned char>(source[column]);
    }
  }
  CGDataProviderRef provider = CGDataProviderCreateWithData(nullptr, pixels, size, freePixels);
  if (provider == nullptr) {
    std::free(pixels);
    return nullptr;
  }
  CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
  CGImageRef image =
      CGImageCreate(pixelsWide, pixelsHigh, 8, 24, rowBytes, space, kCGImageAlphaNone, provider,
                    nullptr, true, kCGRenderingIntentDefault);
  CGColorSpaceRelease(space);
  CGDataProviderRelease(provider);
  return image;
}

} // namespace appkit
