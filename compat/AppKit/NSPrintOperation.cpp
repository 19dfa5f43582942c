// Print operations, recorded.
#include <AppKit/NSPrintOperation.h>

namespace {
std::vector<NSRef<NSView *>> &printed() {
  static std::vector<NSRef<NSView *>> views;
  return views;
}
} // namespace

NSPrintOperation::NSPrintOperation(NSView *view, NSPrintInfo *printInfo)
    : view_(NSRef<NSView *>::retain(view)), printInfo_(printInfo) {}

NSRef<NSPrintOperation *> NSPrintOperation::printOperationWithView(NSView *view,
                                                                   NSPrintInfo *printInfo) {
  return NSObject::make<NSPrintOperation>(view, printInfo);
}

bool NSPrintOperation::runOperation() {
  printed().push_back(view_);
  return true;
}

std::vector<NSRef<NSView *>> TBXPrintedViews() {
  return printed();
}

void TBXResetPrintedViews() {
  printed().clear();
}
