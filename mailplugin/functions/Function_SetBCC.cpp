// Mailvane_SetBCC: sets or extends the message's BCC list.
#include "mailplugin/functions/Function_SetBCC.h"

#include "mailplugin/functions/Function_SetTo.h"
#include "mailplugin/mail/SMTPEmailTypes.h"

namespace {

// Binds the shared recipient declaration to the BCC list. It is built once, on the first call, and
// the callback passes it to runFamilyCallback with the host's arguments.
const FamilyCallback &setBCCFunction() {
  static const FamilyCallback callback = recipientFunction("SetBCC", recipientBCC);
  return callback;
}

} // namespace

tbx::errcode SetBCCFunctionCallback(int16_t, const tbx::ExprEnv &environment,
                                    const tbx::DataVect &parameters, tbx::Data &result) {
  return runFamilyCallback(setBCCFunction(), environment, parameters, result);
}
