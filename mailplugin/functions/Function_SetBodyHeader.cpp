// Mailvane_SetBodyHeader: sets or extends the header that every body of its type carries.
#include "mailplugin/functions/Function_SetBodyHeader.h"

#include "mailplugin/functions/Function_SetBody.h"

namespace {

const FamilyCallback &setBodyHeaderFunction() {
  static const FamilyCallback callback = bodyFunction("SetBodyHeader", 2);
  return callback;
}

} // namespace

tbx::errcode SetBodyHeaderFunctionCallback(int16_t, const tbx::ExprEnv &environment,
                                           const tbx::DataVect &parameters, tbx::Data &result) {
  return runFamilyCallback(setBodyHeaderFunction(), environment, parameters, result);
}
