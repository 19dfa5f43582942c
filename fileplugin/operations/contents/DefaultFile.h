// VnFile_SetDefaultFileSpec, VnFile_SetDefaultCreator and VnFile_SetDefaultType: the file that
// VnFile_SetContents and VnFile_AppendContents write, the codes of new files and the type list of
// the select-file panel.
#pragma once

#include "host/sdk/TbWrapper.h"

#include <cstdint>
#include <string>

namespace varnel {

// VnFile_SetDefaultFileSpec.
int32_t setDefaultFileSpecImpl(int16_t id, const tbx::ExprEnv &environment,
                               const tbx::DataVect &parameters, tbx::Data &result);
// VnFile_SetDefaultCreator.
int32_t setDefaultCreatorImpl(int16_t id, const tbx::ExprEnv &environment,
                              const tbx::DataVect &parameters, tbx::Data &result);
// VnFile_SetDefaultType.
int32_t setDefaultTypeImpl(int16_t id, const tbx::ExprEnv &environment,
                           const tbx::DataVect &parameters, tbx::Data &result);

// Rebuilds the panel list from pairs of lines (a label, then patterns such as "*.txt;*.text"):
// one item a line, separated by CR. 0, or -4269 for a non-empty text without a CR (the list is
// left empty).
int32_t setPanelFileTypes(const tbx::Text &text, tbx::Text &panelList);
// Appends the items of one pattern line to the panel list.
void appendPatternExtensions(std::u16string line, std::u16string &panelList);

} // namespace varnel
