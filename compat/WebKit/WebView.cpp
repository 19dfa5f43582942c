// Web views that record their loads.
#include <WebKit/WebView.h>

#include <AppKit/AppKitDrawing.h>
#include <AppKit/AppKitText.h>
#include <AppKit/NSColor.h>
#include <AppKit/NSGraphicsContext.h>

// Keeps a record of the latest load instead of performing it: a frame holds either a URL or HTML
// with its base URL, and each load clears the other kind. The view forwards URLs to its main frame
// and draws only a white, grey-edged box.
WebFrame::WebFrame() : documentView_(NSObject::make<NSView>(NSMakeRect(0, 0, 0, 0))) {}

void WebFrame::loadHTMLString(CFStringRef html, CFURLRef baseURL) {
  html_ = appkit::utf8Of(html);
  baseURL_ = baseURL != nullptr ? appkit::utf8Of(CFURLGetString(baseURL)) : std::string();
  url_.clear();
  isHTML_ = true;
}

void WebFrame::loadURL(const std::string &url) {
  url_ = url;
  html_.clear();
  baseURL_.clear();
  isHTML_ = false;
}

WebView::WebView(NSRect frame) : NSView(frame), mainFrame_(NSObject::make<WebFrame>()) {}

NSRef<CFStringRef> WebView::mainFrameURL() const {
  // Null covers HTML loads too, whatever base URL they carried, as well as a frame that has loaded
  // nothing.
  if (mainFrame_->loadedHTMLString() || mainFrame_->loadedURL().empty())
    return nullptr;
  return appkit::stringOf(appkit::unitsOfUtf8(mainFrame_->loadedURL()));
}

void WebView::setMainFrameURL(CFStringRef url) {
  mainFrame_->loadURL(appkit::utf8Of(url));
  setNeedsDisplay(true);
}

void WebView::drawRect(NSRect dirtyRect) {
  (void)dirtyRect;
  NSColor::whiteColor()->set();
  NSRectFill(bounds());
  NSColor::lightGrayColor()->set();
  NSFrameRect(bounds());
}
