// Print operations: the view's pages written through cairo's PDF surface, or recorded.
#include <AppKit/NSPrintOperation.h>

#include <AppKit/AppKitDrawing.h>
#include <AppKit/NSApplication.h>
#include <AppKit/NSButton.h>
#include <AppKit/NSPanel.h>

#include <CoreServices/WholeFileWriter.h>

#include <cairo-pdf.h>
#include <cairo.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Running an operation either records its view here, when there is no save path or no view, or
// writes its pages to a PDF file. In the second case an optional modal panel comes first, then the
// view draws page by page into a cairo surface whose output passes through a buffer to a
// replacement file, committed only once the document is complete. While pages are drawn, a
// thread-local pointer names the current operation. The record keeps its views alive until it is
// reset.
std::vector<NSRef<NSView *>> &printed() {
  static std::vector<NSRef<NSView *>> views;
  return views;
}

// Each thread has its own current operation; it is null when none is drawing.
thread_local NSPrintOperation *running = nullptr;

const SEL kPrintPanelButtonPressed = "printPanelButtonPressed:";

// The document's bytes on their way to its file, gathered so that cairo's many small writes
// become few system calls.
class BufferedFile {
public:
  // The descriptor is borrowed: it is not closed here, and bytes still buffered at the end are
  // lost unless flush is called.
  explicit BufferedFile(int descriptor) : descriptor_(descriptor) { buffer_.reserve(kCapacity); }

  // With 60000 bytes held, 10000 more would pass the 65536 limit, so the buffer is written out
  // first and the new bytes then start it afresh. A chunk as large as the buffer goes straight to
  // the file, after whatever was held before it, so the order is kept.
  bool append(const unsigned char *data, size_t length) {
    if (buffer_.size() + length > kCapacity && !flush())
      return false;
    if (length >= kCapacity)
      return writeAll(data, length);
    buffer_.insert(buffer_.end(), data, data + length);
    return true;
  }
  bool flush() {
    const bool written = writeAll(buffer_.data(), buffer_.size());
    buffer_.clear();
    return written;
  }

private:
  static constexpr size_t kCapacity = 64 * 1024;

  bool writeAll(const unsigned char *data, size_t length) {
    while (length > 0) {
      // A write may take only part of the bytes, so the loop goes on from where it stopped.
      const ssize_t written = ::write(descriptor_, data, length);
      if (written <= 0)
        return false;
      data += written;
      length -= static_cast<size_t>(written);
    }
    return true;
  }

  int descriptor_;
  std::vector<unsigned char> buffer_;
};

// The error status returned here stays with the surface, which is how printDocument learns of it
// after drawing.
cairo_status_t writeToFile(void *closure, const unsigned char *data, unsigned int length) {
  return static_cast<BufferedFile *>(closure)->append(data, length) ? CAIRO_STATUS_SUCCESS
                                                                    : CAIRO_STATUS_WRITE_ERROR;
}

// The running operation for as long as this lives.
class RunningOperation {
public:
  // The earlier operation is remembered, so one run from inside another hands back to it, also
  // when drawing throws.
  explicit RunningOperation(NSPrintOperation *operation) : previous_(running) {
    running = operation;
  }
  ~RunningOperation() { running = previous_; }

private:
  NSPrintOperation *previous_;
};

// Draws the view's rectangle of one page onto the paper's page, at the margins.
void drawPage(NSView *view, NSPrintInfo *info, cairo_t *cairo, NSRect rect) {
  const NSPoint location = view->locationOfPrintRect(rect);
  view->beginPageInRect(rect, location);
  // Saving and restoring keeps one page's margins and scale from adding to the next page's.
  cairo_save(cairo);
  const double paperHeight = info->paperSize().height;
  // A factor of zero or less counts as 1, since cairo cannot work with a scale of zero.
  const double scale = info->scalingFactor() > 0 ? info->scalingFactor() : 1;
  // The page's rectangle lands at the left and top margins, scaled.
  cairo_translate(cairo, info->leftMargin(), info->topMargin());
  // Scaling after the translation leaves the margins at full size: with a margin of 72 and a scale
  // of 0.5, x = 100 lands at 122, where the reverse order would give 86.
  cairo_scale(cairo, scale, scale);
  appkit::drawViewRectOnPage(cairo, view, rect, paperHeight, false);
  cairo_restore(cairo);
  view->endPage();
  cairo_show_page(cairo);
}

} // namespace

NSPrintOperation::NSPrintOperation(NSView *view, NSPrintInfo *printInfo)
    : view_(NSRef<NSView *>::retain(view)),
      printInfo_(NSRef<NSPrintInfo *>::retain(
          printInfo != nullptr ? printInfo : NSPrintInfo::sharedPrintInfo())) {}

NSRef<NSPrintOperation *> NSPrintOperation::printOperationWithView(NSView *view,
                                                                   NSPrintInfo *printInfo) {
  return NSObject::make<NSPrintOperation>(view, printInfo);
}

NSPrintOperation *NSPrintOperation::currentOperation() {
  return running;
}

bool NSPrintOperation::runOperation() {
  const std::string path = printInfo_->TBXSavingPath();
  // Nothing is drawn and no panel is shown in this case, yet the run counts as a success.
  if (path.empty() || view_.get() == nullptr) {
    printed().push_back(view_);
    return true;
  }
  // Cancelling ends the run before the file is touched.
  if (showsPrintPanel_ && !runPrintPanel())
    return false;
  RunningOperation current(this);
  const bool printedAll = printToFile(path);
  currentPage_ = 0;
  return printedAll;
}

// Each button sends its press to this operation, whose performAction stops the modal loop with the
// button's tag; that tag is the response returned by runModalForWindow. The first button spans 218
// to 300, and after a gap of 12 the second spans 124 to 206.
bool NSPrintOperation::runPrintPanel() {
  NSRef<NSPanel *> panel = NSObject::make<NSPanel>(
      NSMakeRect(0, 0, 320, 70), NSWindowStyleMaskTitled, NSBackingStoreBuffered, false);
  panel->setTitle(CFSTR("Print"));
  panel->setLevel(NSModalPanelWindowLevel);
  struct Choice {
    CFStringRef title;
    NSModalResponse response;
    CFStringRef key;
  };
  // From the right edge leftwards: the default button, then Cancel.
  CGFloat right = 320 - 20;
  for (const Choice &choice : {Choice{CFSTR("Print"), NSModalResponseOK, CFSTR("\r")},
                               Choice{CFSTR("Cancel"), NSModalResponseCancel, CFSTR("\x1b")}}) {
    NSRef<NSButton *> button = NSObject::make<NSButton>(NSMakeRect(right - 82, 14, 82, 28));
    button->setTitle(choice.title);
    button->setTag(choice.response);
    button->setKeyEquivalent(choice.key);
    button->setTarget(this);
    button->setAction(kPrintPanelButtonPressed);
    panel->contentView()->addSubview(button.get());
    right -= 82 + 12;
  }
  panel->center();
  // Holds the operation through the modal loop, where other code may run and give up its last
  // reference while the buttons still target it.
  NSRef<NSPrintOperation *> keep = NSRef<NSPrintOperation *>::retain(this);
  const NSModalResponse response = NSApp->runModalForWindow(panel.get());
  panel->orderOut(nullptr);
  return response == NSModalResponseOK;
}

bool NSPrintOperation::respondsToAction(const SEL &action) const {
  return action == kPrintPanelButtonPressed;
}

void NSPrintOperation::performAction(const SEL &action, NSObject *sender) {
  auto *button = dynamic_cast<NSButton *>(sender);
  if (action == kPrintPanelButtonPressed && button != nullptr)
    NSApp->stopModalWithCode(button->tag());
}

bool NSPrintOperation::printToFile(const std::string &path) {
  failureText_.clear();
  TBXFileReplacement replacement;
  int failure = replacement.begin(path, failureText_);
  // The new file is committed only after the whole document is written; a failure in drawing or
  // writing skips the commit.
  if (failure == 0) {
    failure = printDocument(replacement.descriptor());
    if (failure != 0)
      failureText_ = "cannot write " + path + ": printing failed: " + std::strerror(failure);
    else
      failure = replacement.commit(failureText_);
  }
  // A PDF that keeps its identity holds part of the new pages after a failure in the copy into
  // it: the text names where the complete ones are kept, for the user to find.
  if (failure != 0 && replacement.changedBeforeFailing())
    syslog(LOG_WARNING, "%s", failureText_.c_str());
  return failure == 0;
}

int NSPrintOperation::printDocument(int descriptor) {
  const NSSize paper = printInfo_->paperSize();
  // Declared before the surface because cairo writes to it until the surface is finished or
  // destroyed.
  BufferedFile file(descriptor);
  cairo_surface_t *surface =
      cairo_pdf_surface_create_for_stream(writeToFile, &file, paper.width, paper.height);
  cairo_t *cairo = cairo_create(surface);
  NSRange range{1, 0};
  const bool knowsRange = view_->knowsPageRange(&range);
  try {
    view_->beginDocument();
    // Location 2 and length 3 print pages 2 to 4. The length is compared with what is left below
    // LONG_MAX before adding, so an open-ended range does not overflow.
    if (knowsRange) {
      // An open-ended range ends at the first page whose rectangle is empty.
      const NSInteger last =
          range.length >= LONG_MAX - range.location ? LONG_MAX : range.location + range.length - 1;
      for (NSInteger page = range.location; page <= last; ++page) {
        const NSRect rect = view_->rectForPage(page);
        if (rect.size.width <= 0 || rect.size.height <= 0)
          break;
        // Set before drawing so that the view's code can ask the operation which page it is on.
        currentPage_ = page;
        drawPage(view_.get(), printInfo_.get(), cairo, rect);
      }
    } else {
      // A view that does not know its pages prints its bounds as one page.
      currentPage_ = 1;
      drawPage(view_.get(), printInfo_.get(), cairo, view_->bounds());
    }
    view_->endDocument();
  } catch (...) {
    // The cairo objects are not released by unwinding, so they are destroyed here before the
    // exception goes on.
    cairo_destroy(cairo);
    cairo_surface_destroy(surface);
    throw;
  }
  cairo_destroy(cairo);
  // Finishing makes cairo write the rest of the PDF into the buffer, so it has to come before the
  // flush. The status read next covers failed writes from the whole run, and after one the flush
  // is skipped.
  cairo_surface_finish(surface);
  const bool complete = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS && file.flush();
  cairo_surface_destroy(surface);
  return complete ? 0 : EIO;
}

// Returns a copy of the list, so a later reset does not empty what the caller holds.
std::vector<NSRef<NSView *>> TBXPrintedViews() {
  return printed();
}

void TBXResetPrintedViews() {
  printed().clear();
}
