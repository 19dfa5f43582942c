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

#include <CoreFoundation/CFFileSizeSignal.h>

extern "C" void TbExternCallProc(TbExternCallBlock *callBlock) {
  static std::once_flag servicesInstalled;
  std::call_once(servicesInstalled, [] {
    // A write beyond the file-size limit fails and is answered, in any host, instead of ending
    // the process.
    CFFileIgnoreSizeLimitSignal();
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
