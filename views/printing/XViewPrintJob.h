// The host's print job: the library runs the steps the host implements in a fixed order.
#pragma once

#include "views/printing/IPrintable.h"

class XViewPrintJob {
public:
  virtual ~XViewPrintJob() = default;
  virtual IPrintable *GetPrintContent() = 0;
  virtual void ReleasePrintContent(IPrintable *content) = 0;
  virtual IViewPrintOperation *GetPrintOperation(IPrintable *content) = 0;
  virtual void ReleasePrintOperation(IViewPrintOperation *operation) = 0;
  virtual void ConfigurePrintInfo(IPrintInfo *info) = 0;
  virtual void ConfigurePrintOperation(IViewPrintOperation *operation) = 0;
  // Content, operation, settings (when there are any), operation set-up, run, release of the
  // operation, release of the content; answers the run's result.
  virtual bool ExecutePrintJob();
};
