// The bundle's two exports: the entry Tabrix calls for every message, and the version function
// that the companion bundle also exports under this name.
#include "fileplugin/Routes.h"
#include "fileplugin/core/LifeCycle.h"
#include "fileplugin/core/PluginState.h"

#include "host/sdk/TbExternCallBlock.h"

#include <CoreFoundation/CFFileSizeSignal.h>

#include <mutex>

extern "C" void TbExternCallProc(TbExternCallBlock *callBlock) {
  static std::once_flag wired;
  std::call_once(wired, [] {
    // The writers answer a write beyond the file-size limit with -34, in any host.
    CFFileIgnoreSizeLimitSignal();
    varnel::installWiring(varnel::filePluginWiring());
  });
  varnel::pluginEntry(callBlock);
}

extern "C" __attribute__((visibility("default"))) int Vn7Bundle_VersionFunc() {
  return static_cast<int>(varnel::kCompanionBundleVersion);
}
