// VnFile_SelectFileDialog, VnFile_SelectFolderDialog, VnFile_SaveFileDialog and
// VnFile_ContentsDialog with their script steps: the user chooses files, a folder, a name to save
// under, or a file whose contents come back as text.
#pragma once

#include "host/sdk/TbWrapper.h"

#include <cstdint>

namespace varnel {

// 4271 and step 7271.
int32_t selectFileDialogImpl(int16_t id, const tbx::ExprEnv &environment,
                             const tbx::DataVect &parameters, tbx::Data &result);
// 4272 and step 7272.
int32_t selectFolderDialogImpl(int16_t id, const tbx::ExprEnv &environment,
                               const tbx::DataVect &parameters, tbx::Data &result);
// 4264 and step 7264.
int32_t saveFileDialogImpl(int16_t id, const tbx::ExprEnv &environment,
                           const tbx::DataVect &parameters, tbx::Data &result);
// 4202 and step 7202.
int32_t contentsDialogImpl(int16_t id, const tbx::ExprEnv &environment,
                           const tbx::DataVect &parameters, tbx::Data &result);

} // namespace varnel
