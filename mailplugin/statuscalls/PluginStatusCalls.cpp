// Sending mail reaches the process's status window and the result dialog through this.
#include "mailplugin/statuscalls/PluginStatusCalls.h"

#include "mailplugin/gui/MessageInputDialogs.h"
#include "mailplugin/gui/Plugin_Status.h"
#include "mailplugin/transport/StatusWindowCalls.h"

namespace {

// Forwards status window calls to the process's plugin status object and shows result texts in a
// message dialog with an OK button. The adapter keeps no state of its own: queries read through
// pluginStatus() and changes go through mutablePluginStatus(). installPluginStatusWindow hands
// over the single instance, which has to happen before callers of the interface can reach this
// window.
class PluginStatusCalls final : public StatusWindowCalls {
public:
  bool isOpen() const override { return pluginStatus().isOpen(); }
  bool cancelled() const override { return pluginStatus().cancelled(); }
  void updateStatus(const ucstring &text, const ucstring &detail, signed char progress) override {
    mutablePluginStatus().updateStatus(text, detail, progress);
  }
  void beginModal() override { mutablePluginStatus().beginModal(); }
  void runModal() override { mutablePluginStatus().runModal(); }
  void endModal() override { mutablePluginStatus().endModal(); }
  bool cancelButtonEnabled() const override { return pluginStatus().cancelButtonEnabled(); }
  void enableCancelButton() override { mutablePluginStatus().enableCancelButton(); }
  void disableCancelButton(bool clearCancelled) override {
    mutablePluginStatus().disableCancelButton(clearCancelled);
  }
  ucstring customTitle() const override { return pluginStatus().customTitle(); }
  void setCustomTitle(const ucstring &title) override {
    mutablePluginStatus().setCustomTitle(title);
  }
  void showResultDialog(const ucstring &text) override {
    simpleMessageDialog(text, 0, DWMessageOK);
  }
};

// Static storage keeps the address valid after installPluginStatusWindow has returned.
PluginStatusCalls pluginStatusCalls;

} // namespace

void installPluginStatusWindow() {
  installStatusWindowCalls(&pluginStatusCalls);
}
