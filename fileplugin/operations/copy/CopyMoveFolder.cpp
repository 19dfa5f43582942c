// Copying and moving a folder tree: the functions and their steps over the POSIX primitives or
// the catalogue engine.
#include "fileplugin/operations/copy/CopyMoveFolder.h"

#include "fileplugin/core/EncodingCodes.h"
#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/FileAccess.h"
#include "fileplugin/core/FunctionIds.h"
#include "fileplugin/core/LogFiles.h"
#include "fileplugin/core/ParametersAndResults.h"
#include "fileplugin/core/PluginState.h"
#include "fileplugin/core/Switches.h"
#include "fileplugin/operations/copy/CatalogueCopyEngine.h"
#include "fileplugin/operations/copy/CopyMoveFile.h"
#include "fileplugin/operations/copy/RecordPair.h"

#include <vector>

namespace varnel {

namespace {

// Copies or moves a folder tree by reading switches and two paths, checking the source, and
// handing both records to the POSIX or the catalogue engine. The source must resolve to a folder,
// whereas the destination may exist or be missing. No fallback across volumes is made here:
// whatever the chosen engine returns is the status that copyMoveFolderImpl stores.
int32_t copyOrMoveFolder(int16_t id, const tbx::DataVect &parameters) {
  if (parameters.Size() < 3)
    return kParameterError;
  std::vector<char> switches(kSwitchesBufferSize, '\0');
  uint32_t cursor = 0;
  getParamAsCString(parameters, switches.data(), kSwitchesBufferSize, &cursor, kEncodingNative);
  tbx::TextUniquePtr sourceText, destinationText;
  getParamAsText(parameters, *sourceText, &cursor);
  getParamAsText(parameters, *destinationText, &cursor);
  RecordPair records;
  if (int32_t status =
          makeFileSpecFromPath(kSeveralLinePrefixes, *sourceText, 0x11, false, &records.source);
      status != 0)
    return status;
  if (!specIsFolder(records.source)) {
    if (gDebugLogOn)
      appendTimingLine("DoCopyFolder001A errFSNotAFolder ", debugLogText());
    return errFSNotAFolder;
  }
  const int32_t status = makeFileSpecFromPath(kSeveralLinePrefixes, *destinationText,
                                              kMakePosixPathText, false, &records.destination);
  // Unlike the single-file version, 0 passes as well as "not found", because copyPosixFolder can
  // fill an existing folder.
  if (status != 0 && status != kFileNotFoundError)
    return status;
  // Refused for copies and moves, functions and steps alike, but only after the path checks, so a
  // bad path reports its own error first.
  if (hasSwitch(switches.data(), "-UseClassicCopyFunction"))
    return kObsoleteFunctionError;
  const bool catalogue = hasSwitch(switches.data(), "-UseCarbonCopy");
  if (id == kCopyFolderId || id == kCopyFolderStepId)
    return catalogue ? copyObjectEntry(records.source, records.destination)
                     : copyPosixFolder(records.source, records.destination);
  // Any id other than the two copy ids is treated as a move.
  return catalogue ? moveObjectEntry(records.source, records.destination, true)
                   : renamePosixFolder(records.source, records.destination);
}

} // namespace

int32_t copyMoveFolderImpl(int16_t id, const tbx::ExprEnv &, const tbx::DataVect &parameters,
                           tbx::Data &result) {
  // The status goes into the result, with the parameters passed along for its locale; the call
  // itself returns 0.
  setStatusInLocaleOfFirst(copyOrMoveFolder(id, parameters), parameters, result);
  return 0;
}

} // namespace varnel
