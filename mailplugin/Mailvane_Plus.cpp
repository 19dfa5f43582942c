// The bundle's one export: Tabrix calls it for every entry message.
#include <mutex>

#include "host/sdk/TbExternCallBlock.h"
#include "mailplugin/containers/ContainerDescription.h"
#include "mailplugin/core/FunctionRegistration.h"
#include "mailplugin/core/PluginGlue.h"
#include "mailplugin/filefunctions/FileFunctionRegistration.h"
#include "mailplugin/files/HostLocations.h"
#include "mailplugin/functions/FamilyRegistration.h"
#include "mailplugin/gui/ConfigurationServices.h"
#include "mailplugin/gui/DW_Window_Mac.h"
#include "mailplugin/mail/MessageServices.h"
#include "mailplugin/preferences/PreferencesServices.h"
#include "mailplugin/statuscalls/PluginStatusCalls.h"
#include "mailplugin/transport/CertificateAuthorityFile.h"

extern "C" void TbExternCallProc(TbExternCallBlock *callBlock) {
  static std::once_flag servicesInstalled;
  std::call_once(servicesInstalled, [] {
    installHostLocations();
    installContainerServices();
    installPreferencesServices();
    installConfigurationServices();
    installDynamicCocoaWindows();
    installPluginStatusWindow();
    installMessageServices();
    installPluginRegistration();
    installTransportServices();
    installEmailFunctions();
    installFileFunctions();
  });
  glueExternCallProc(callBlock);
}
