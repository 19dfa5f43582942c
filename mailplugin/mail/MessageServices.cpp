// Session messages made and destroyed for the core's session state.
#include "mailplugin/mail/MessageServices.h"

#include <new>

#include "mailplugin/core/PluginServices.h"

namespace {

SMTPEmail *createMessage() {
  return new (std::nothrow) SMTPEmail();
}

void destroyMessage(SMTPEmail *message) {
  delete message;
}

} // namespace

void installMessageServices() {
  PluginServices &services = pluginServices();
  services.createMessage = createMessage;
  services.destroyMessage = destroyMessage;
}

SMTPEmail *sessionMessage(PluginSessionState &state) {
  return state.message;
}
