// Routing of function and script-step calls by id.
#include "fileplugin/core/Dispatcher.h"

#include "fileplugin/core/ControlFunction.h"
#include "fileplugin/core/EncodingCodes.h"
#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/ParametersAndResults.h"
#include "fileplugin/core/PluginState.h"
#include "fileplugin/core/ShellCommand.h"
#include "fileplugin/core/TextConversion.h"
#include "fileplugin/core/TextFromBytes.h"
#include "fileplugin/core/VersionFunction.h"

#include <algorithm>
#include <array>
#include <new>

namespace varnel {

namespace {

template <std::size_t N> using Ids = std::array<int16_t, N>;

// clang-format off
constexpr Ids<2> kVersion{0, 1};
constexpr Ids<1> kAppendContents{4201};
constexpr Ids<2> kContentsDialog{4202, 7202};
constexpr Ids<2> kControl{4203, 7203};
constexpr Ids<2> kConvertTbText{4204, 4205};
constexpr Ids<4> kCopyMoveFile{4210, 4262, 7210, 7262};
constexpr Ids<2> kCreateFile{4211, 7211};
constexpr Ids<2> kCreateFolder{4212, 7212};
constexpr Ids<2> kDeleteFile{4213, 7213};
constexpr Ids<2> kDeleteFolder{4214, 7214};
constexpr Ids<1> kDiskInfo{4215};
constexpr Ids<1> kExists{4216};
constexpr Ids<1> kFileSpecToFullPath{4220};
constexpr Ids<1> kFindFolder{4221};
constexpr Ids<1> kFullPathToFileSpec{4222};
constexpr Ids<1> kGetContents{4223};
constexpr Ids<3> kGetFileSize{4224, 4241, 4244};
constexpr Ids<9> kGetFileDateTime{4230, 4231, 4232, 4233, 4250, 4251, 4291, 4292, 4293};
constexpr Ids<1> kGetFileAttribute{4234};
constexpr Ids<2> kGetFileCreatorType{4240, 4242};
constexpr Ids<1> kGetPathTo{4243};
constexpr Ids<7> kLaunchReveal{4252, 4299, 7252, 7299, 7310, 7312, 7314};
constexpr Ids<1> kListDisks{4253};
constexpr Ids<1> kListFolder{4254};
constexpr Ids<1> kGetMetaData{4260};
constexpr Ids<2> kMountDisk{4261, 7261};
constexpr Ids<1> kReferenceToClip{4263};
constexpr Ids<2> kSaveFileDialog{4264, 7264};
constexpr Ids<1> kSearch{4270};
constexpr Ids<2> kSelectFileDialog{4271, 7271};
constexpr Ids<2> kSelectFolderDialog{4272, 7272};
constexpr Ids<1> kSetContents{4273};
constexpr Ids<1> kSetDefaultCreator{4274};
constexpr Ids<1> kSetDefaultFileSpec{4280};
constexpr Ids<1> kSetDefaultType{4281};
constexpr Ids<2> kSetFileAttribute{4282, 7282};
constexpr Ids<2> kSubstitute{4283, 7283};
constexpr Ids<2> kCreateThumbnail{4284, 7284};
constexpr Ids<4> kSetTimestamp{4285, 4286, 7285, 7286};
constexpr Ids<4> kSetMetaData{4287, 4320, 7287, 7320};
constexpr Ids<2> kUnmountDisk{4290, 7290};
constexpr Ids<1> kAsciiValueToText{4294};
constexpr Ids<2> kExecuteShell{4295, 7295};
constexpr Ids<4> kCopyMoveFolder{4296, 4297, 7296, 7297};
constexpr Ids<2> kDragAndDrop{4298, 7298};
constexpr Ids<1> kGetTypeOfItem{4300};
constexpr Ids<1> kGetFileHash{4301};
constexpr Ids<2> kInsertContents{4302, 7302};
constexpr Ids<2> kCreateZip{4303, 7303};
constexpr Ids<2> kUnzip{4304, 7304};
constexpr Ids<1> kGetZipInfo{4305};
constexpr Ids<2> kCreateAlias{4306, 7306};
constexpr Ids<1> kGetIcon{4307};
constexpr Ids<2> kAppendToFile{4308, 7308};
constexpr Ids<2> kSetFinderComment{4311, 7311};
constexpr Ids<2> kSetContentsOfFile{4313, 7313};
constexpr Ids<1> kGetFolderSize{4315};
constexpr Ids<1> kResolveAlias{4316};
constexpr Ids<2> kExchangeFiles{4317, 7317};
constexpr Ids<1> kGetCodeSignInfo{4318};
constexpr Ids<1> kGetFileStructure{4319};
constexpr Ids<1> kExportToFile{4321};
constexpr Ids<1> kIsFree{4322};
constexpr Ids<1> kGetExtension{4323};
constexpr Ids<1> kStopDragAndDrop{7309};

Route routeTable[] = {
  {kVersion, "versionImpl", "VnFile_Version", versionImpl},
  {kAppendContents, "appendContentsImpl", "VnFile_AppendContents", nullptr},
  {kContentsDialog, "contentsDialogImpl", "VnFile_ContentsDialog", nullptr},
  {kControl, "controlImpl", "VnFile_Control", controlImpl},
  {kConvertTbText, "convertTbTextImpl", "VnFile_ConvertFromTbText, VnFile_ConvertToTbText", convertTbTextImpl},
  {kCopyMoveFile, "copyMoveFileImpl", "VnFile_CopyFile, VnFile_MoveFile", nullptr},
  {kCreateFile, "createFileImpl", "VnFile_CreateFile", nullptr},
  {kCreateFolder, "createFolderImpl", "VnFile_CreateFolder", nullptr},
  {kDeleteFile, "deleteFileImpl", "VnFile_DeleteFile", nullptr},
  {kDeleteFolder, "deleteFolderImpl", "VnFile_DeleteFolder", nullptr},
  {kDiskInfo, "diskInfoImpl", "VnFile_DiskInfo", nullptr},
  {kExists, "existsImpl", "VnFile_Exists", nullptr},
  {kFileSpecToFullPath, "fileSpecToFullPathImpl", "VnFile_FileSpecToFullPath", nullptr},
  {kFindFolder, "findFolderImpl", "VnFile_FindFolder", nullptr},
  {kFullPathToFileSpec, "fullPathToFileSpecImpl", "VnFile_FullPathToFileSpec", nullptr},
  {kGetContents, "getContentsImpl", "VnFile_GetContents", nullptr},
  {kGetFileSize, "getFileSizeImpl", "VnFile_GetDataSize, VnFile_GetFileSize, VnFile_GetResForkSize", nullptr},
  {kGetFileDateTime, "getFileDateTimeImpl", "VnFile_GetDateCreated, VnFile_GetDateModified, VnFile_GetTimestampCreated, VnFile_GetTimestampModified, VnFile_GetTimeCreated, VnFile_GetTimeModified, VnFile_GetDateLastAccessed, VnFile_GetTimeLastAccessed, VnFile_GetTimeStampLastAccessed", nullptr},
  {kGetFileAttribute, "getFileAttributeImpl", "VnFile_GetFileAttribute", nullptr},
  {kGetFileCreatorType, "getFileCreatorTypeImpl", "VnFile_GetFileCreator, VnFile_GetFileType", nullptr},
  {kGetPathTo, "getPathToImpl", "VnFile_GetPathTo", nullptr},
  {kLaunchReveal, "launchRevealImpl", "VnFile_Launch, VnFile_Reveal", nullptr},
  {kListDisks, "listDisksImpl", "VnFile_ListDisks", nullptr},
  {kListFolder, "listFolderImpl", "VnFile_ListFolder", nullptr},
  {kGetMetaData, "getMetaDataImpl", "VnFile_GetMetaData", nullptr},
  {kMountDisk, "mountDiskImpl", "VnFile_MountDisk", nullptr},
  {kReferenceToClip, "referenceToClipImpl", "VnFile_ReferenceToClip", nullptr},
  {kSaveFileDialog, "saveFileDialogImpl", "VnFile_SaveFileDialog", nullptr},
  {kSearch, "searchImpl", "VnFile_Search", nullptr},
  {kSelectFileDialog, "selectFileDialogImpl", "VnFile_SelectFileDialog", nullptr},
  {kSelectFolderDialog, "selectFolderDialogImpl", "VnFile_SelectFolderDialog", nullptr},
  {kSetContents, "setContentsImpl", "VnFile_SetContents", nullptr},
  {kSetDefaultCreator, "setDefaultCreatorImpl", "VnFile_SetDefaultCreator", nullptr},
  {kSetDefaultFileSpec, "setDefaultFileSpecImpl", "VnFile_SetDefaultFileSpec", nullptr},
  {kSetDefaultType, "setDefaultTypeImpl", "VnFile_SetDefaultType", nullptr},
  {kSetFileAttribute, "setFileAttributeImpl", "VnFile_SetFileAttribute", nullptr},
  {kSubstitute, "substituteImpl", "VnFile_Substitute", nullptr},
  {kCreateThumbnail, "createThumbnailImpl", "VnFile_CreateThumbnail", nullptr},
  {kSetTimestamp, "setTimestampImpl", "VnFile_SetTimestampCreated, VnFile_SetTimestampModified", nullptr},
  {kSetMetaData, "setMetaDataImpl", "VnFile_SetMetaData, VnFile_SetMovieMetaData", nullptr},
  {kUnmountDisk, "unmountDiskImpl", "VnFile_UnmountDisk", nullptr},
  {kAsciiValueToText, "asciiValueToTextImpl", "VnFile_AsciiValueToText", asciiValueToTextImpl},
  {kExecuteShell, "executeShellImpl", "VnFile_ExecuteShell", executeShellImpl},
  {kCopyMoveFolder, "copyMoveFolderImpl", "VnFile_CopyFolder, VnFile_MoveFolder", nullptr},
  {kDragAndDrop, "dragAndDropImpl", "VnFile_DragAndDrop", nullptr},
  {kGetTypeOfItem, "getTypeOfItemImpl", "VnFile_GetTypeOfItem", nullptr},
  {kGetFileHash, "getFileHashImpl", "VnFile_GetFileHash", nullptr},
  {kInsertContents, "insertContentsImpl", "VnFile_InsertContents", nullptr},
  {kCreateZip, "createZipImpl", "VnFile_CreateZip", nullptr},
  {kUnzip, "unzipImpl", "VnFile_UnZip", nullptr},
  {kGetZipInfo, "getZipInfoImpl", "VnFile_GetZipInfo", nullptr},
  {kCreateAlias, "createAliasImpl", "VnFile_CreateAlias", nullptr},
  {kGetIcon, "getIconImpl", "VnFile_GetIcon", nullptr},
  {kAppendToFile, "appendToFileImpl", "VnFile_AppendToFile", nullptr},
  {kSetFinderComment, "setFinderCommentImpl", "VnFile_SetFinderComment", nullptr},
  {kSetContentsOfFile, "setContentsOfFileImpl", "VnFile_SetContentsOfFile", nullptr},
  {kGetFolderSize, "getFolderSizeImpl", "VnFile_GetFolderSize", nullptr},
  {kResolveAlias, "resolveAliasImpl", "VnFile_ResolveAlias", nullptr},
  {kExchangeFiles, "exchangeFilesImpl", "VnFile_ExchangeFiles", nullptr},
  {kGetCodeSignInfo, "getCodeSignInfoImpl", "VnFile_GetCodeSignInfo", nullptr},
  {kGetFileStructure, "getFileStructureImpl", "VnFile_GetFileStructure", nullptr},
  {kExportToFile, "exportToFileImpl", "VnFile_ExportToFile", nullptr},
  {kIsFree, "isFreeImpl", "VnFile_IsFree", nullptr},
  {kGetExtension, "getExtensionImpl", "VnFile_GetExtension", nullptr},
  {kStopDragAndDrop, "stopDragAndDropImpl", "Stop DragAndDrop Handlers", nullptr},
};

// clang-format on

// Ids answered before the disabled check.
bool bypassesDisabledCheck(int16_t id) {
  return id == 0 || id == 1 || id == 4203 || id == 7203;
}

int32_t routeCall(int16_t id, const tbx::ExprEnv &environment, const tbx::DataVect &parameters,
                  tbx::Data &result) {
  if (id == 9002) {
    tbx::TextUniquePtr text;
    assignCString(kAutoUpdateVersionText, *text, kEncodingMacRoman);
    setResultText(*text, result);
    return 0;
  }
  if (!bypassesDisabledCheck(id) && !gDisabledPassword.empty()) {
    setResultErrorCode(kFunctionsDisabledError, result);
    return 0;
  }
  const Route *route = findRoute(id);
  if (route == nullptr)
    return 0;
  if (route->implementation == nullptr) {
    setResultErrorCode(kNotAvailableError, result);
    return 0;
  }
  // Both registrations of the version function run as the one without parameters' id.
  return route->implementation(id == 1 ? 0 : id, environment, parameters, result);
}

// A failure of the host's interface inside an implementation becomes its error result; nothing
// is thrown back into the host.
void answerFailure(int32_t status, tbx::Data &result) {
  try {
    setResultErrorCode(status, result);
  } catch (...) {
    // The result cannot be written either: the call answers without one.
  }
}

} // namespace

std::span<const Route> routes() {
  return routeTable;
}

const Route *findRoute(int16_t id) {
  for (const Route &route : routeTable) {
    if (std::find(route.ids.begin(), route.ids.end(), id) != route.ids.end())
      return &route;
  }
  return nullptr;
}

bool installImplementation(std::string_view implementationName, Implementation implementation) {
  for (Route &route : routeTable) {
    if (implementationName == route.implementationName) {
      route.implementation = implementation;
      return true;
    }
  }
  return false;
}

tbx::errcode dispatchExternalCall(int16_t id, const tbx::ExprEnv &environment,
                                  const tbx::DataVect &parameters, tbx::Data &result) {
  try {
    return static_cast<tbx::errcode>(routeCall(id, environment, parameters, result));
  } catch (const std::bad_alloc &) {
    answerFailure(kOutOfMemoryError, result);
  } catch (...) {
    answerFailure(kParameterError, result);
  }
  return 0;
}

} // namespace varnel
