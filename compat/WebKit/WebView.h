// Stands in for WebKit's WebView and WebFrame: nothing is fetched or rendered; the main frame
// records the URL or HTML it was asked to load, and its document view can be printed.
#pragma once

#include <AppKit/NSView.h>

#include <string>

class WebFrame : public NSObject {
public:
  WebFrame();

  // loadHTMLString:baseURL: — the base URL is kept too (null for none).
  void loadHTMLString(CFStringRef html, CFURLRef baseURL);
  // The document view: a view of the frame's content, for printing.
  NSView *frameView() const { return documentView_.get(); }
  NSView *documentView() const { return documentView_.get(); }

  // What was loaded last: a URL (UTF-8, empty when HTML was loaded) or HTML.
  const std::string &loadedURL() const { return url_; }
  const std::string &loadedHTML() const { return html_; }
  const std::string &loadedBaseURL() const { return baseURL_; }
  bool loadedHTMLString() const { return isHTML_; }

  // Internal: the web view loads a URL.
  void loadURL(const std::string &url);

private:
  std::string url_;
  std::string html_;
  std::string baseURL_;
  bool isHTML_ = false;
  NSRef<NSView *> documentView_;
};

class WebView : public NSView {
public:
  explicit WebView(NSRect frame = NSRect{});

  WebFrame *mainFrame() const { return mainFrame_.get(); }
  // The main frame's URL; null before any load.
  NSRef<CFStringRef> mainFrameURL() const;
  void setMainFrameURL(CFStringRef url);

  void drawRect(NSRect dirtyRect) override;

private:
  NSRef<WebFrame *> mainFrame_;
};
