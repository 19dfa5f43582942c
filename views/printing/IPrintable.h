// What the host prints and how: content described page by page (IPrintable), and the operation
// that prints it (IPrintOperation, IViewPrintOperation).
#pragma once

#include "host/support/Coord3x3Matrix.h"
#include "host/support/CoordRect.h"

class IGraphics;
class IPrintInfo;
class IViewPrintOperation;

class IPrintable {
public:
  virtual ~IPrintable() = default;
  // Draws page `page` (from 1) into the graphics, inside rect and under transform; true when a
  // page was drawn.
  virtual bool PrintPageInRect(IViewPrintOperation *operation, IGraphics *graphics,
                               unsigned long page, const Zenth::CoordRect &rect,
                               const Zenth::Coord3x3Matrix &transform) = 0;
  // The number of pages for these settings (0 when unknown); sets *ok, when given, to whether
  // printing may go on. The graphics may be null.
  virtual unsigned long GetNumberOfPages(IPrintInfo *info, IGraphics *graphics, bool *ok) const = 0;
  virtual void BeginPage() = 0;
  virtual void EndPage() = 0;
};

class IPrintOperation {
public:
  virtual ~IPrintOperation() = default;
  virtual bool DoesShowPrintDialog() const = 0;
  virtual void SetDoesShowPrintDialog(bool shows) = 0;
  virtual bool DoesShowProgressDialog() const = 0;
  virtual void SetDoesShowProgressDialog(bool shows) = 0;
  // True when it printed.
  virtual bool RunOperation() = 0;
  // The page being printed, from 1.
  virtual unsigned long GetCurrentPageNumber() = 0;
};

class IViewPrintOperation : public IPrintOperation {
public:
  virtual IPrintable *GetPrintView() = 0;
  virtual IPrintInfo *GetPrintInfo() = 0;
};

// Holds the content (not owned).
class XViewPrintOperationCommon : public IViewPrintOperation {
public:
  explicit XViewPrintOperationCommon(IPrintable *content) : content_(content) {}
  IPrintable *GetPrintView() override { return content_; }

private:
  IPrintable *content_;
};
