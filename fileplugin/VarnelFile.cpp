// The bundle's two exports: the entry Tabrix calls for every message, and the version function
// that the companion bundle also exports under this name.
#include "fileplugin/core/LifeCycle.h"
#include "fileplugin/core/PluginState.h"

#include "host/sdk/TbExternCallBlock.h"

extern "C" void TbExternCallProc(TbExternCallBlock *callBlock) {
  varnel::pluginEntry(callBlock);
}

extern "C" __attribute__((visibility("default"))) int Vn7Bundle_VersionFunc() {
  return static_cast<int>(varnel::kCompanionBundleVersion);
}
