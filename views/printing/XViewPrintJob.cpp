// Running a host's print job.
#include "views/printing/XViewPrintJob.h"

// Runs the host's steps in order and pairs each acquisition with a release, the content being
// released even when no operation was made. The operation goes first because it was obtained for
// that content.
bool XViewPrintJob::ExecutePrintJob() {
  IPrintable *content = GetPrintContent();
  IViewPrintOperation *operation = GetPrintOperation(content);
  if (operation == nullptr) {
    ReleasePrintContent(content);
    return false;
  }
  if (IPrintInfo *info = operation->GetPrintInfo(); info != nullptr)
    ConfigurePrintInfo(info);
  ConfigurePrintOperation(operation);
  const bool printed = operation->RunOperation();
  ReleasePrintOperation(operation);
  ReleasePrintContent(content);
  return printed;
}
