// The status window sending uses: the installed one, or one that is never shown.
#include "mailplugin/transport/StatusWindowCalls.h"

namespace {

// A window the host never shows: closed, never cancelled, and without a result dialog.
class HiddenStatusWindow final : public StatusWindowCalls {
public:
  bool isOpen() const override { return false; }
  bool cancelled() const override { return false; }
  void updateStatus(const ucstring &, const ucstring &, signed char) override {}
  void beginModal() override {}
  void runModal() override {}
  void endModal() override {}
  bool cancelButtonEnabled() const override { return false; }
  void enableCancelButton() override {}
  void disableCancelButton(bool) override {}
  ucstring customTitle() const override { return ucstring(); }
  void setCustomTitle(const ucstring &) override {}
  void showResultDialog(const ucstring &) override {}
};

HiddenStatusWindow hiddenStatusWindow;
StatusWindowCalls *installedStatusWindow = nullptr;

} // namespace

StatusWindowCalls &statusWindowCalls() {
  return installedStatusWindow != nullptr ? *installedStatusWindow : hiddenStatusWindow;
}

void installStatusWindowCalls(StatusWindowCalls *calls) {
  installedStatusWindow = calls;
}
