// Prints content through an AppKit print operation over a private printing view, with the
// settings of the caller's print info.
#pragma once

#include "views/printing/IPrintable.h"
#include "views/printing/XPrintInfoCocoa.h"

#include <AppKit/NSPrintOperation.h>

class TbPrintingView;

class XViewPrintOperationCocoa : public XViewPrintOperationCommon {
public:
  // The content is not owned; a null print info means the shared one.
  XViewPrintOperationCocoa(IPrintable *content, NSPrintInfo *printInfo);
  ~XViewPrintOperationCocoa() override;
  XViewPrintOperationCocoa(const XViewPrintOperationCocoa &) = delete;
  XViewPrintOperationCocoa &operator=(const XViewPrintOperationCocoa &) = delete;

  bool DoesShowPrintDialog() const override;
  void SetDoesShowPrintDialog(bool shows) override;
  bool DoesShowProgressDialog() const override;
  void SetDoesShowProgressDialog(bool shows) override;
  bool RunOperation() override;
  unsigned long GetCurrentPageNumber() override;
  IPrintInfo *GetPrintInfo() override { return &printInfo_; }

  NSPrintOperation *GetNSPrintOperation() const { return printOperation_.get(); }

private:
  NSRef<TbPrintingView *> printingView_;
  NSRef<NSPrintOperation *> printOperation_;
  XPrintInfoCocoa printInfo_;
};
