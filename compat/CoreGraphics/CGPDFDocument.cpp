// PDF documents and pages through poppler's GLib interface, which is loaded when the first document
// is made, and their drawing into a context: poppler draws a page into the context's own cairo
// context, so a page drawn into a PDF context stays vector.
#include <CoreGraphics/CGPDFDocument.h>

#include <CoreGraphics/CGContext.h>
#include <CoreGraphics/CGPrivate.h>

#include <CoreFoundation/CFLibraryOnFirstUse.h>
#include <CoreFoundation/CFRuntime.h>

#include <gio/gio.h>
#include <poppler.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// Function pointers typed from the library headers by decltype, so a changed signature shows up
// when compiling. Each field needs its own line in bind; one added without it stays unbound.
struct PopplerFunctions {
  decltype(&::poppler_document_new_from_stream) poppler_document_new_from_stream;
  decltype(&::poppler_document_get_n_pages) poppler_document_get_n_pages;
  decltype(&::poppler_document_get_page) poppler_document_get_page;
  decltype(&::poppler_page_get_crop_box) poppler_page_get_crop_box;
  decltype(&::poppler_page_render) poppler_page_render;
  decltype(&::poppler_error_quark) poppler_error_quark;
  // GLib's and GIO's, found through poppler's own dependencies.
  decltype(&::g_bytes_new_with_free_func) g_bytes_new_with_free_func;
  decltype(&::g_memory_input_stream_new_from_bytes) g_memory_input_stream_new_from_bytes;
  decltype(&::g_bytes_unref) g_bytes_unref;
  decltype(&::g_object_unref) g_object_unref;
  decltype(&::g_error_free) g_error_free;

  void bind(cfinternal::LibrarySymbols &symbols) {
    CF_BIND_FUNCTION(symbols, poppler_document_new_from_stream);
    CF_BIND_FUNCTION(symbols, poppler_document_get_n_pages);
    CF_BIND_FUNCTION(symbols, poppler_document_get_page);
    CF_BIND_FUNCTION(symbols, poppler_page_get_crop_box);
    CF_BIND_FUNCTION(symbols, poppler_page_render);
    CF_BIND_FUNCTION(symbols, poppler_error_quark);
    CF_BIND_FUNCTION(symbols, g_bytes_new_with_free_func);
    CF_BIND_FUNCTION(symbols, g_memory_input_stream_new_from_bytes);
    CF_BIND_FUNCTION(symbols, g_bytes_unref);
    CF_BIND_FUNCTION(symbols, g_object_unref);
    CF_BIND_FUNCTION(symbols, g_error_free);
  }
};

// The table is set up on the first call and shared from then on. The result may be null; only
// CGPDFDocumentCreateWithProvider checks for that, because the other uses are reached through a
// document or page that exists only once the library was found.
const PopplerFunctions *poppler() {
  static cfinternal::LibraryFunctions<PopplerFunctions> functions({TBX_SONAME_LIBPOPPLER_GLIB},
                                                                  "reading PDF documents");
  return functions.get();
}

// A password no document is given: a document that opens with it too is not encrypted.
constexpr char kForeignPassword[] = "\x7f\x01 no password of this document \x01\x7f";

enum class OpenResult { kOpened, kNeedsPassword, kDamaged };

// Runs when the last reference to the GBytes goes, which can be later than the end of the
// CGPDFDocument if poppler still holds the bytes. It balances the retain made at creation.
void releaseProvider(gpointer provider) {
  CGDataProviderRelease(static_cast<CGDataProviderRef>(provider));
}

} // namespace

// The document's page table owns one reference to the page, while the page points back without a
// reference, so the two form no cycle. The crop box is stored at creation and answers later
// queries without poppler.
struct CGPDFPage final : CFRuntimeBase {
  CGPDFPage(CGPDFDocument *owner, PopplerPage *popplerPage, size_t pageNumber, CGRect crop)
      : document(owner), page(popplerPage), number(pageNumber), cropBox(crop) {}
  ~CGPDFPage() override { poppler()->g_object_unref(page); }
  CFTypeID typeID() const override { return CGPDFPageGetTypeID(); }
  std::string description() const override { return "<CGPDFPage " + std::to_string(number) + ">"; }

  // Cleared when the document goes.
  CGPDFDocument *document;
  // Referenced; it keeps poppler's document alive.
  PopplerPage *page;
  size_t number;
  CGRect cropBox;
};

// Either open, with poppler's document set and one slot per page, or locked, with a null document
// and no slots. The bytes are kept in both states because unlocking and the encryption test each
// open them afresh.
struct CGPDFDocument final : CFRuntimeBase {
  ~CGPDFDocument() override {
    for (CGPDFPage *page : pages) {
      if (page != nullptr) {
        // A client may have retained the page, so the back pointer is cleared before the release;
        // CGPDFPageGetDocument then answers null instead of a dangling pointer.
        page->document = nullptr;
        CFRelease(page);
      }
    }
    if (document != nullptr)
      poppler()->g_object_unref(document);
    poppler()->g_bytes_unref(bytes);
  }
  CFTypeID typeID() const override { return CGPDFDocumentGetTypeID(); }
  std::string description() const override {
    return "<CGPDFDocument " + std::to_string(pages.size()) + " pages>";
  }

  // Opens the bytes with the password (null: the empty one); the document when it opened.
  OpenResult open(const char *password, PopplerDocument **opened) const {
    const PopplerFunctions *library = poppler();
    // Poppler 22's readers of bytes and of data crash on a wrong password; its stream reader
    // answers it.
    GInputStream *stream = library->g_memory_input_stream_new_from_bytes(bytes);
    // Every attempt gets a new stream over the same bytes, so an earlier failed attempt leaves no
    // read position behind.
    GError *error = nullptr;
    *opened = library->poppler_document_new_from_stream(stream, static_cast<goffset>(size),
                                                        password, nullptr, &error);
    library->g_object_unref(stream);
    if (*opened != nullptr)
      return OpenResult::kOpened;
    // Error codes are only unique within their domain, so the domain is compared first; otherwise
    // a GIO error with the same number would pass for an encrypted document.
    const bool encrypted = error != nullptr && error->domain == library->poppler_error_quark() &&
                           error->code == POPPLER_ERROR_ENCRYPTED;
    if (error != nullptr)
      library->g_error_free(error);
    return encrypted ? OpenResult::kNeedsPassword : OpenResult::kDamaged;
  }

  // Takes over the caller's reference to the opened document. It must run only while document is
  // null, or the earlier reference would be lost; creation and unlocking both keep to this. A
  // negative page count becomes zero.
  void adopt(PopplerDocument *opened) {
    document = opened;
    pages.assign(static_cast<size_t>(std::max(0, poppler()->poppler_document_get_n_pages(opened))),
                 nullptr);
  }

  // Over the provider's bytes; it holds a reference to the provider.
  GBytes *bytes = nullptr;
  size_t size = 0;
  // Null while locked.
  PopplerDocument *document = nullptr;
  // Made when first asked for; null until then.
  std::vector<CGPDFPage *> pages;
  // Means something only once encryptionKnown is true; until then CGPDFDocumentIsEncrypted has
  // still to find out.
  bool encrypted = false;
  bool encryptionKnown = false;
};

CFTypeID CGPDFDocumentGetTypeID() {
  static const CFTypeID identifier = CFRuntimeRegisterTypeID();
  return identifier;
}

CFTypeID CGPDFPageGetTypeID() {
  static const CFTypeID identifier = CFRuntimeRegisterTypeID();
  return identifier;
}

CGPDFDocumentRef CGPDFDocumentCreateWithProvider(CGDataProviderRef provider) {
  const PopplerFunctions *library = poppler();
  if (provider == nullptr || library == nullptr)
    return nullptr;
  const void *data = TBXDataProviderGetBytes(provider);
  if (data == nullptr)
    return nullptr;
  auto *document = new CGPDFDocument;
  document->size = TBXDataProviderGetSize(provider);
  // The bytes are not copied, so the provider has to outlive them: the reference retained here
  // passes to the GBytes, and releaseProvider gives it back.
  document->bytes = library->g_bytes_new_with_free_func(data, document->size, releaseProvider,
                                                        CGDataProviderRetain(provider));
  PopplerDocument *opened = nullptr;
  // An opened document leaves encryptionKnown false, since an encrypted file can also open with
  // the empty password. One that needs a password settles the question here and is returned
  // locked.
  switch (document->open(nullptr, &opened)) {
  case OpenResult::kOpened:
    document->adopt(opened);
    break;
  case OpenResult::kNeedsPassword:
    document->encrypted = true;
    document->encryptionKnown = true;
    break;
  case OpenResult::kDamaged:
    // The destructor drops the bytes, and with them the provider's reference.
    CFRelease(document);
    return nullptr;
  }
  return document;
}

CGPDFDocumentRef CGPDFDocumentRetain(CGPDFDocumentRef document) {
  if (document)
    CFRetain(document);
  return document;
}

void CGPDFDocumentRelease(CGPDFDocumentRef document) {
  if (document)
    CFRelease(document);
}

bool CGPDFDocumentIsEncrypted(CGPDFDocumentRef document) {
  if (document == nullptr)
    return false;
  if (!document->encryptionKnown) {
    // An encrypted document refuses a wrong password even when the empty one opens it; poppler
    // ignores passwords given for a document that is not encrypted.
    PopplerDocument *opened = nullptr;
    // Only the outcome counts, so a document opened here is dropped again. The answer is stored
    // because each test opens the whole file once more.
    document->encrypted = document->open(kForeignPassword, &opened) != OpenResult::kOpened;
    if (opened != nullptr)
      poppler()->g_object_unref(opened);
    document->encryptionKnown = true;
  }
  return document->encrypted;
}

bool CGPDFDocumentIsUnlocked(CGPDFDocumentRef document) {
  return document != nullptr && document->document != nullptr;
}

bool CGPDFDocumentUnlockWithPassword(CGPDFDocumentRef document, const char *password) {
  if (document == nullptr || password == nullptr)
    return false;
  // An open document answers true whatever the password, without trying it. After a failed attempt
  // the document stays locked and can be tried again.
  if (document->document != nullptr)
    return true;
  PopplerDocument *opened = nullptr;
  if (document->open(password, &opened) != OpenResult::kOpened)
    return false;
  document->adopt(opened);
  return true;
}

size_t CGPDFDocumentGetNumberOfPages(CGPDFDocumentRef document) {
  return document != nullptr ? document->pages.size() : 0;
}

CGPDFPageRef CGPDFDocumentGetPage(CGPDFDocumentRef document, size_t pageNumber) {
  // Pages count from 1. A locked document has no slots, so every number is refused here and
  // poppler's document is known to be set below.
  if (document == nullptr || pageNumber == 0 || pageNumber > document->pages.size())
    return nullptr;
  // A reference to the slot, so the assignment below fills the table: page 1 is slot 0 and
  // poppler's index 0. Later calls return the same object, which the document owns; a caller that
  // needs it longer must retain it. A failed load leaves the slot null and is tried again next
  // time.
  CGPDFPage *&page = document->pages[pageNumber - 1];
  if (page == nullptr) {
    const PopplerFunctions *library = poppler();
    PopplerPage *opened =
        library->poppler_document_get_page(document->document, static_cast<int>(pageNumber - 1));
    if (opened == nullptr)
      return nullptr;
    PopplerRectangle crop{};
    library->poppler_page_get_crop_box(opened, &crop);
    // The corners may come in either order: x1 = 300 and x2 = 0 give an origin of 0 and a width of
    // 300.
    const CGRect box = CGRectMake(std::min(crop.x1, crop.x2), std::min(crop.y1, crop.y2),
                                  std::abs(crop.x2 - crop.x1), std::abs(crop.y2 - crop.y1));
    page = new CGPDFPage(document, opened, pageNumber, box);
  }
  return page;
}

CGPDFDocumentRef CGPDFPageGetDocument(CGPDFPageRef page) {
  return page != nullptr ? page->document : nullptr;
}

size_t CGPDFPageGetPageNumber(CGPDFPageRef page) {
  return page != nullptr ? page->number : 0;
}

// The kind of box asked for is ignored: each one gets the crop box.
CGRect CGPDFPageGetBoxRect(CGPDFPageRef page, CGPDFBox) {
  return page != nullptr ? page->cropBox : CGRectNull;
}

CGPDFPageRef CGPDFPageRetain(CGPDFPageRef page) {
  if (page)
    CFRetain(page);
  return page;
}

void CGPDFPageRelease(CGPDFPageRef page) {
  if (page)
    CFRelease(page);
}

void CGContextDrawPDFPage(CGContextRef context, CGPDFPageRef page) {
  if (context == nullptr)
    return;
  coregraphics::logCall(context, "CGContextDrawPDFPage");
  if (page == nullptr || coregraphics::drawsNothing(context))
    return;
  cairo_t *cairo = context->cairo;
  const CGRect box = page->cropBox;
  coregraphics::withOwnPath(context, [&] {
    cairo_save(cairo);
    // Poppler draws the crop box with its top left at the origin and y downwards.
    cairo_translate(cairo, box.origin.x, box.origin.y + box.size.height);
    // With a crop box at (10, 20) of 100 x 200, the origin moves to (10, 220) and y is flipped, so
    // poppler's (0, 0) lands on (10, 220) and its (0, 200) on (10, 20).
    cairo_scale(cairo, 1, -1);
    // In poppler's coordinates by now, hence the rectangle from 0, 0. The clip keeps content
    // outside the crop box from being painted.
    cairo_rectangle(cairo, 0, 0, box.size.width, box.size.height);
    cairo_clip(cairo);
    // A translucent page is drawn whole into a group and then painted once with the alpha; applied
    // to each object, the alpha would let overlapping ones show through each other. An opaque page
    // goes straight to the context.
    const CGFloat alpha = context->state().alpha;
    if (alpha < 1)
      cairo_push_group(cairo);
    poppler()->poppler_page_render(page->page, cairo);
    if (alpha < 1) {
      cairo_pop_group_to_source(cairo);
      cairo_paint_with_alpha(cairo, alpha);
    }
    // Undoes the clip and the flip, as well as the group set as source.
    cairo_restore(cairo);
  });
}
