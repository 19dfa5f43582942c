// The members of the e-mail function family that this build has, by the id of their
// registration row. A new member adds its rows here.
#include "mailplugin/functions/FamilyRegistration.h"

#include "mailplugin/core/FunctionRegistration.h"
#include "mailplugin/core/ScriptStepRegistration.h"
#include "mailplugin/functions/Function_AddEmailHeader.h"
#include "mailplugin/functions/Function_Clear.h"
#include "mailplugin/functions/Function_Configure.h"
#include "mailplugin/functions/Function_Connect.h"
#include "mailplugin/functions/Function_Disconnect.h"
#include "mailplugin/functions/Function_GetSendValue.h"
#include "mailplugin/functions/Function_IsConnected.h"
#include "mailplugin/functions/Function_MergeText.h"
#include "mailplugin/functions/Function_QuickSet.h"
#include "mailplugin/functions/Function_Send.h"
#include "mailplugin/functions/Function_SendWithDialog.h"
#include "mailplugin/functions/Function_SetAttachment.h"
#include "mailplugin/functions/Function_SetAttachmentWithDialog.h"
#include "mailplugin/functions/Function_SetAuthentication.h"
#include "mailplugin/functions/Function_SetBCC.h"
#include "mailplugin/functions/Function_SetBody.h"
#include "mailplugin/functions/Function_SetBodyFooter.h"
#include "mailplugin/functions/Function_SetBodyHeader.h"
#include "mailplugin/functions/Function_SetBodyWithFile.h"
#include "mailplugin/functions/Function_SetCC.h"
#include "mailplugin/functions/Function_SetCharSet.h"
#include "mailplugin/functions/Function_SetFrom.h"
#include "mailplugin/functions/Function_SetHost.h"
#include "mailplugin/functions/Function_SetInlineImage.h"
#include "mailplugin/functions/Function_SetInlineImageWithDialog.h"
#include "mailplugin/functions/Function_SetPriority.h"
#include "mailplugin/functions/Function_SetReplyTo.h"
#include "mailplugin/functions/Function_SetSubject.h"
#include "mailplugin/functions/Function_SetTo.h"
#include "mailplugin/functions/Function_StatusWindow.h"
#include "mailplugin/functions/Function_StyledTextToHTML.h"
#include "mailplugin/functions/Function_VerifyEmailAddress.h"

namespace {

// Ties one registration id to the callback that serves it. Functions and script steps share this
// type and the same callback signature, so the compiler cannot tell a row put in the wrong table.
// The id is 16 bits wide and signed, which limits it to 32767; the highest one in use here is
// 6030.
struct MemberRow {
  int16_t id;
  tbx::ExternalFunctionCallback callback;
};

// Rows are matched to their registration by id and not by their place in the table, so the gaps
// carry no meaning for the installation and a new row can go between two others. Keeping the ids
// ascending, as they are now from 10 to 1002, makes a duplicate easy to spot. Two rows with one id
// would both be passed on, the later one last, with no check here.
const MemberRow kFunctions[] = {
    {10, AddEmailHeaderFunctionCallback},
    {20, ClearFunctionCallback},
    {30, ConnectFunctionCallback},
    {40, DisconnectFunctionCallback},
    {45, GetSendValueFunctionCallback},
    {47, IsConnectedFunctionCallback},
    {65, MergeTextFunctionCallback},
    {70, QuickSetFunctionCallback},
    {80, SendFunctionCallback},
    {85, SendWithDialogFunctionCallback},
    {90, SetAttachmentFunctionCallback},
    {100, SetAttachmentWithDialogFunctionCallback},
    {110, SetAuthenticationFunctionCallback},
    {120, SetBCCFunctionCallback},
    {130, SetCCFunctionCallback},
    {135, SetCharSetFunctionCallback},
    {140, SetFromFunctionCallback},
    {150, SetHostFunctionCallback},
    {200, SetInlineImageFunctionCallback},
    {210, SetInlineImageWithDialogFunctionCallback},
    {220, SetPriorityFunctionCallback},
    {225, SetReplyToFunctionCallback},
    {230, SetSubjectFunctionCallback},
    {240, SetBodyFunctionCallback},
    {250, SetBodyWithFileFunctionCallback},
    {260, SetBodyFooterFunctionCallback},
    {270, SetBodyHeaderFunctionCallback},
    {280, SetToFunctionCallback},
    {290, StatusWindowFunctionCallback},
    {300, StyledTextToHTMLFunctionCallback},
    {310, VerifyEmailAddressFunctionCallback},
    {1002, ConfigureFunctionCallback},
};

// The ids here start at 5010 and do not overlap those of the function table. The two tables do not
// pair up row by row: ConfigureFunctionCallback has the single id 1002, while the steps have
// separate rows for setting an option, 6010, reading one, 6020, and showing the dialog, 6030. A
// member with both kinds of callback therefore needs its rows added to each table.
const MemberRow kScriptSteps[] = {
    {5010, AddAttachmentScriptStepCallback},
    {5020, AddAttachmentFromContainerScriptStepCallback},
    {5030, AddAttachmentFromDialogScriptStepCallback},
    {5040, AddBodyScriptStepCallback},
    {5050, AddEmailHeaderScriptStepCallback},
    {5060, AddInlineImageScriptStepCallback},
    {5070, AddInlineImageFromContainerScriptStepCallback},
    {5080, AddInlineImageFromDialogScriptStepCallback},
    {5090, AddRecipientScriptStepCallback},
    {5100, ClearScriptStepCallback},
    {5110, ConnectScriptStepCallback},
    {5120, DisconnectScriptStepCallback},
    {5130, GetSendValueScriptStepCallback},
    {5140, IsConnectedScriptStepCallback},
    {5150, MergeTextScriptStepCallback},
    {5160, QuickSetScriptStepCallback},
    {5170, SendScriptStepCallback},
    {5180, SendWithDialogScriptStepCallback},
    {5190, SetAuthenticationScriptStepCallback},
    {5200, SetCharacterSetScriptStepCallback},
    {5210, SetFromScriptStepCallback},
    {5220, SetHostScriptStepCallback},
    {5230, SetReplyToScriptStepCallback},
    {5240, SetSubjectScriptStepCallback},
    {5250, StatusWindowScriptStepCallback},
    {5260, StyledTextToHTMLScriptStepCallback},
    {5270, VerifyEmailAddressScriptStepCallback},
    {6010, SetConfigureOptionScriptStepCallback},
    {6020, GetConfigureOptionScriptStepCallback},
    {6030, ShowConfigureDialogScriptStepCallback},
};

} // namespace

// The table a row stands in decides which installer receives it: a step's row moved to kFunctions
// would go to installFunctionCallback with its step id. The loops take in whatever the tables
// hold, so adding a member needs no change here. The tables are constant and only read, so a
// second call would pass on the same pairs again.
void installEmailFunctions() {
  for (const MemberRow &row : kFunctions)
    installFunctionCallback(row.id, row.callback);
  for (const MemberRow &row : kScriptSteps)
    installScriptStepCallback(row.id, row.callback);
}
