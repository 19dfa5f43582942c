// Print settings: paper and margins in fields, attributes in a dictionary.
#include <AppKit/NSPrintInfo.h>

#include <climits>

// Holds the print settings and derives two things from them: the area the printer can reach and
// the file a job is saved to. The latter depends on attributes that callers put in the shared
// mutable dictionary under these keys.
const CFStringRef NSPrintCopies = CFSTR("NSCopies");
const CFStringRef NSPrintFirstPage = CFSTR("NSFirstPage");
const CFStringRef NSPrintLastPage = CFSTR("NSLastPage");
const CFStringRef NSPrintJobDisposition = CFSTR("NSJobDisposition");
const CFStringRef NSPrintJobSavingURL = CFSTR("NSJobSavingURL");
const CFStringRef NSPrintSpoolJob = CFSTR("NSPrintSpoolJob");
const CFStringRef NSPrintSaveJob = CFSTR("NSPrintSaveJob");

NSPrintInfo::NSPrintInfo()
    : dictionary_(CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                            &kCFTypeDictionaryValueCallBacks)) {}

NSPrintInfo::~NSPrintInfo() {
  CFRelease(dictionary_);
}

NSPrintInfo *NSPrintInfo::sharedPrintInfo() {
  // Releasing the reference into a static pointer means the shared object is never destroyed.
  static NSPrintInfo *info = NSObject::make<NSPrintInfo>().release();
  return info;
}

NSRect NSPrintInfo::imageablePageBounds() const {
  // The array's order is left, top, right, bottom. Margins of 18, 36, 18, 36 on 612 by 792 paper
  // give origin (18, 36) and size 576 by 720.
  const auto [left, top, right, bottom] = printerMargins_;
  return NSMakeRect(left, bottom, paperSize_.width - left - right,
                    paperSize_.height - top - bottom);
}

void NSPrintInfo::TBXSetPrinterMinimumMargins(CGFloat left, CGFloat top, CGFloat right,
                                              CGFloat bottom) {
  printerMargins_[0] = left;
  printerMargins_[1] = top;
  printerMargins_[2] = right;
  printerMargins_[3] = bottom;
}

std::string NSPrintInfo::TBXSavingPath() const {
  const CFTypeRef disposition = CFDictionaryGetValue(dictionary_, NSPrintJobDisposition);
  const CFTypeRef url = CFDictionaryGetValue(dictionary_, NSPrintJobSavingURL);
  // The dictionary accepts values of any type, so the URL's type is checked before the cast below.
  if (disposition == nullptr || !CFEqual(disposition, NSPrintSaveJob) || url == nullptr ||
      CFGetTypeID(url) != CFURLGetTypeID())
    return {};
  UInt8 path[PATH_MAX];
  // Fails, giving an empty path, when the path does not fit the buffer.
  if (!CFURLGetFileSystemRepresentation(static_cast<CFURLRef>(url), true, path, sizeof path))
    return {};
  return reinterpret_cast<const char *>(path);
}
