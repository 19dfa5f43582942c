// Reading and setting single preferences by name, and opening the configuration dialog at a tab:
// what the Configure function, its script steps, the Version function's configuration options
// and the host's preferences message all end in.
#pragma once

#include "mailplugin/core/HLXVariable.h"
#include "mailplugin/core/HLXVariableArray.h"
#include "mailplugin/text/ucstring.h"

namespace tbx {
class ExprEnv;
}

// The named parameters "Option" (SET, GET, or a tab name to open the dialog at), "PrefName" and
// "PrefValue". Answers an error text, empty on success with the answer in *result. A password is
// never answered, nor logged, in the clear.
ucstring configureImp(const tbx::ExprEnv &environment, const HLXVariableArray &parameters,
                      HLXVariable *result);

// Shows the configuration dialog at the tab (empty: the first) and registers the functions again
// when "AddHelp" changed in it. Answers an error text: server editions are refused, and settings
// the user confirmed that could not be saved are reported.
ucstring pluginAppPrefs(const ucstring &tabName);
