// Session messages made and destroyed for the core's session state.
#include "mailplugin/mail/MessageServices.h"

#include <new>

#include "mailplugin/core/PluginServices.h"

namespace {

void *createMessage() {
  return new (std::nothrow) SMTPEmail();
}

void destroyMessage(void *message) {
  delete static_cast<SMTPEmail *>(message);
}

} // namespace

void installMessageServices() {
  PluginServices &services = pluginServices();
  services.createMessage = createMessage;
  services.destroyMessage = destroyMessage;
}

SMTPEmail *sessionMessage(PluginSessionState &state) {
  return static_cast<SMTPEmail *>(state.message);
}
