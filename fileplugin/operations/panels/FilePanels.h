// VnFile_SelectFileDialog, VnFile_SelectFolderDialog, VnFile_SaveFileDialog and
// VnFile_ContentsDialog with their script steps: the user chooses files, a folder, a name to save
// under, or a file whose contents come back as text.
#pragma once

#include "host/sdk/TbWrapper.h"

#include <cstdint>

namespace varnel {

// VnFile_SelectFileDialog with its step.
int32_t selectFileDialogImpl(int16_t id, const tbx::ExprEnv &environment,
                             const tbx::DataVect &parameters, tbx::Data &result);
// VnFile_SelectFolderDialog with its step.
int32_t selectFolderDialogImpl(int16_t id, const tbx::ExprEnv &environment,
                               const tbx::DataVect &parameters, tbx::Data &result);
// VnFile_SaveFileDialog with its step.
int32_t saveFileDialogImpl(int16_t id, const tbx::ExprEnv &environment,
                           const tbx::DataVect &parameters, tbx::Data &result);
// VnFile_ContentsDialog with its step.
int32_t contentsDialogImpl(int16_t id, const tbx::ExprEnv &environment,
                           const tbx::DataVect &parameters, tbx::Data &result);

} // namespace varnel
