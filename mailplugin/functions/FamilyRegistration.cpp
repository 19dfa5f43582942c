// The members of the e-mail function family that this build has, by the id of their
// registration row. A new member adds its rows here.
#include "mailplugin/functions/FamilyRegistration.h"

#include "mailplugin/core/FunctionRegistration.h"
#include "mailplugin/core/ScriptStepRegistration.h"
#include "mailplugin/functions/Function_SetAuthentication.h"
#include "mailplugin/functions/Function_SetHost.h"

namespace {

struct MemberRow {
  int16_t id;
  tbx::ExternalFunctionCallback callback;
};

const MemberRow kFunctions[] = {
    {110, SetAuthenticationFunctionCallback},
    {150, SetHostFunctionCallback},
};

const MemberRow kScriptSteps[] = {
    {5190, SetAuthenticationScriptStepCallback},
    {5220, SetHostScriptStepCallback},
};

} // namespace

void installEmailFunctions() {
  for (const MemberRow &row : kFunctions)
    installFunctionCallback(row.id, row.callback);
  for (const MemberRow &row : kScriptSteps)
    installScriptStepCallback(row.id, row.callback);
}
