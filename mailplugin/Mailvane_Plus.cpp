// The bundle's one export: Tabrix calls it for every entry message.
#include "host/sdk/TbExternCallBlock.h"
#include "mailplugin/core/PluginGlue.h"

extern "C" void TbExternCallProc(TbExternCallBlock *callBlock) {
  glueExternCallProc(callBlock);
}
