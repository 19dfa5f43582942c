// Mailvane_SetBodyFooter: sets or extends the footer that every body of its type carries.
#include "mailplugin/functions/Function_SetBodyFooter.h"

#include "mailplugin/functions/Function_SetBody.h"

namespace {

const FamilyCallback &setBodyFooterFunction() {
  static const FamilyCallback callback = bodyFunction("SetBodyFooter", 3);
  return callback;
}

} // namespace

tbx::errcode SetBodyFooterFunctionCallback(int16_t, const tbx::ExprEnv &environment,
                                           const tbx::DataVect &parameters, tbx::Data &result) {
  return runFamilyCallback(setBodyFooterFunction(), environment, parameters, result);
}
