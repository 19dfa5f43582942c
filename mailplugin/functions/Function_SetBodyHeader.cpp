// Mailvane_SetBodyHeader: sets or extends the header that every body of its type carries.
#include "mailplugin/functions/Function_SetBodyHeader.h"

#include "mailplugin/functions/Function_SetBody.h"

namespace {

const FamilyCallback kSetBodyHeaderFunction = bodyFunction("SetBodyHeader", 2);

} // namespace

tbx::errcode SetBodyHeaderFunctionCallback(int16_t, const tbx::ExprEnv &environment,
                                           const tbx::DataVect &parameters, tbx::Data &result) {
  return runFamilyCallback(kSetBodyHeaderFunction, environment, parameters, result);
}
