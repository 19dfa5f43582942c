// Mailvane_SetCC: sets or extends the message's CC list.
#include "mailplugin/functions/Function_SetCC.h"

#include "mailplugin/functions/Function_SetTo.h"
#include "mailplugin/mail/SMTPEmailTypes.h"

namespace {

// Binds the shared recipient declaration to the CC list. The first call builds it, later calls
// reuse it, and the callback hands it to runFamilyCallback together with the host's arguments.
const FamilyCallback &setCCFunction() {
  static const FamilyCallback callback = recipientFunction("SetCC", recipientCC);
  return callback;
}

} // namespace

tbx::errcode SetCCFunctionCallback(int16_t, const tbx::ExprEnv &environment,
                                   const tbx::DataVect &parameters, tbx::Data &result) {
  return runFamilyCallback(setCCFunction(), environment, parameters, result);
}
