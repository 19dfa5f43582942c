// The routing table of the file plug-in. Adding a function is a row of the function table, a row
// here and its implementation, joined by the names of fileplugin/core/FunctionIds.h.
#include "fileplugin/Routes.h"

#include "fileplugin/core/ControlFunction.h"
#include "fileplugin/core/FunctionIds.h"
#include "fileplugin/core/ShellCommand.h"
#include "fileplugin/core/TextConversion.h"
#include "fileplugin/core/VersionFunction.h"
#include "fileplugin/media/images/thumbnails/CreateThumbnail.h"
#include "fileplugin/media/images/thumbnails/Icons.h"
#include "fileplugin/media/metadata/reading/FileMetaData.h"
#include "fileplugin/media/metadata/writing/SetMetaData.h"
#include "fileplugin/media/movies/MovieProperties.h"
#include "fileplugin/operations/archives/ZipArchives.h"
#include "fileplugin/operations/contents/DefaultFile.h"
#include "fileplugin/operations/contents/ReadContents.h"
#include "fileplugin/operations/contents/RewriteContents.h"
#include "fileplugin/operations/contents/WriteContents.h"
#include "fileplugin/operations/copy/CopyMoveFile.h"
#include "fileplugin/operations/copy/CopyMoveFolder.h"
#include "fileplugin/operations/copy/ExchangeFiles.h"
#include "fileplugin/operations/dragdrop/DropTargets.h"
#include "fileplugin/operations/dragdrop/PendingDrop.h"
#include "fileplugin/operations/folders/Disks.h"
#include "fileplugin/operations/folders/FindFolder.h"
#include "fileplugin/operations/folders/LaunchReveal.h"
#include "fileplugin/operations/folders/ListFolder.h"
#include "fileplugin/operations/folders/MountDisk.h"
#include "fileplugin/operations/folders/Search.h"
#include "fileplugin/operations/items/Aliases.h"
#include "fileplugin/operations/items/Attributes.h"
#include "fileplugin/operations/items/CodeSignInfo.h"
#include "fileplugin/operations/items/CreateItems.h"
#include "fileplugin/operations/items/DatesAndTimes.h"
#include "fileplugin/operations/items/DeleteItems.h"
#include "fileplugin/operations/items/ExistenceAndSizes.h"
#include "fileplugin/operations/items/FileHashes.h"
#include "fileplugin/operations/items/FinderComments.h"
#include "fileplugin/operations/items/HostPaths.h"
#include "fileplugin/operations/items/ObsoletePaths.h"
#include "fileplugin/operations/panels/FilePanels.h"

#include <array>

namespace varnel {

namespace {

// Lets a row name its ids in place instead of declaring an array for each. Every distinct list
// becomes a constant of its own with static storage, so a reference to it stays valid for the
// whole run. The length follows from the list: kIds<kVersionId, kVersionWithSwitchesId> is an
// array of 2. As template arguments the ids must be compile-time constants that fit int16_t; a
// value such as 40000 would not compile.
template <int16_t... ids> constexpr std::array<int16_t, sizeof...(ids)> kIds{ids...};

// Each row joins one implementation to all the ids it serves. Where a row has several, as
// copyMoveFileImpl has for copying and moving and for the step form of each, whatever differs
// between them has to be settled inside the implementation. Keep an id in one row only: the
// compiler accepts the same id in two rows without complaint. An id missing here has no
// implementation through this table, even if its constant exists.
constexpr Route kRoutes[] = {
    {kIds<kVersionId, kVersionWithSwitchesId>, versionImpl},
    {kIds<kAppendContentsId>, appendContentsImpl},
    {kIds<kContentsDialogId, kContentsDialogStepId>, contentsDialogImpl},
    {kIds<kControlId, kControlStepId>, controlImpl},
    {kIds<kConvertFromTbTextId, kConvertToTbTextId>, convertTbTextImpl},
    {kIds<kCopyFileId, kMoveFileId, kCopyFileStepId, kMoveFileStepId>, copyMoveFileImpl},
    {kIds<kCreateFileId, kCreateFileStepId>, createFileImpl},
    {kIds<kCreateFolderId, kCreateFolderStepId>, createFolderImpl},
    {kIds<kDeleteFileId, kDeleteFileStepId>, deleteFileImpl},
    {kIds<kDeleteFolderId, kDeleteFolderStepId>, deleteFolderImpl},
    {kIds<kDiskInfoId>, diskInfoImpl},
    {kIds<kExistsId>, existsImpl},
    {kIds<kFileSpecToFullPathId>, fileSpecToFullPathImpl},
    {kIds<kFindFolderId>, findFolderImpl},
    {kIds<kFullPathToFileSpecId>, fullPathToFileSpecImpl},
    {kIds<kGetContentsId>, getContentsImpl},
    {kIds<kGetDataSizeId, kGetFileSizeId, kGetResForkSizeId>, getFileSizeImpl},
    {kIds<kGetDateCreatedId, kGetDateModifiedId, kGetTimestampCreatedId, kGetTimestampModifiedId,
          kGetTimeCreatedId, kGetTimeModifiedId, kGetDateLastAccessedId, kGetTimeLastAccessedId,
          kGetTimestampLastAccessedId>,
     getFileDateTimeImpl},
    {kIds<kGetFileAttributeId>, getFileAttributeImpl},
    {kIds<kGetFileCreatorId, kGetFileTypeId>, getFileCreatorTypeImpl},
    {kIds<kGetPathToId>, getPathToImpl},
    {kIds<kLaunchId, kRevealId, kLaunchFileStepId, kRevealFileStepId, kRevealFolderStepId,
          kOpenFolderStepId, kLaunchApplicationStepId>,
     launchRevealImpl},
    {kIds<kListDisksId>, listDisksImpl},
    {kIds<kListFolderId>, listFolderImpl},
    {kIds<kGetMetaDataId>, getMetaDataImpl},
    {kIds<kMountDiskId, kMountDiskStepId>, mountDiskImpl},
    {kIds<kReferenceToClipId>, referenceToClipImpl},
    {kIds<kSaveFileDialogId, kSaveFileDialogStepId>, saveFileDialogImpl},
    {kIds<kSearchId>, searchImpl},
    {kIds<kSelectFileDialogId, kSelectFileDialogStepId>, selectFileDialogImpl},
    {kIds<kSelectFolderDialogId, kSelectFolderDialogStepId>, selectFolderDialogImpl},
    {kIds<kSetContentsId>, setContentsImpl},
    {kIds<kSetDefaultCreatorId>, setDefaultCreatorImpl},
    {kIds<kSetDefaultFileSpecId>, setDefaultFileSpecImpl},
    {kIds<kSetDefaultTypeId>, setDefaultTypeImpl},
    {kIds<kSetFileAttributeId, kSetFileAttributesStepId>, setFileAttributeImpl},
    {kIds<kSubstituteId, kSubstituteStepId>, substituteImpl},
    {kIds<kCreateThumbnailId, kCreateThumbnailStepId>, createThumbnailImpl},
    {kIds<kSetTimestampCreatedId, kSetTimestampModifiedId, kSetTimestampCreatedStepId,
          kSetTimestampModifiedStepId>,
     setTimestampImpl},
    {kIds<kSetMetaDataId, kSetMovieMetaDataId, kSetImageMetaDataStepId, kSetMovieMetaDataStepId>,
     setMetaDataImpl},
    {kIds<kUnmountDiskId, kUnmountDiskStepId>, unmountDiskImpl},
    {kIds<kAsciiValueToTextId>, asciiValueToTextImpl},
    {kIds<kExecuteShellId, kExecuteShellStepId>, executeShellImpl},
    {kIds<kCopyFolderId, kMoveFolderId, kCopyFolderStepId, kMoveFolderStepId>, copyMoveFolderImpl},
    {kIds<kDragAndDropId, kAddDragAndDropStepId>, dragAndDropImpl},
    {kIds<kGetTypeOfItemId>, getTypeOfItemImpl},
    {kIds<kGetFileHashId>, getFileHashImpl},
    {kIds<kInsertContentsId, kInsertContentsStepId>, insertContentsImpl},
    {kIds<kCreateZipId, kCreateZipStepId>, createZipImpl},
    {kIds<kUnzipId, kUnzipStepId>, unzipImpl},
    {kIds<kGetZipInfoId>, getZipInfoImpl},
    {kIds<kCreateAliasId, kCreateAliasStepId>, createAliasImpl},
    {kIds<kGetIconId>, getIconImpl},
    {kIds<kAppendToFileId, kAppendToFileStepId>, appendToFileImpl},
    {kIds<kSetFinderCommentId, kSetFinderCommentStepId>, setFinderCommentImpl},
    {kIds<kSetContentsOfFileId, kSetContentsOfFileStepId>, setContentsOfFileImpl},
    {kIds<kGetFolderSizeId>, getFolderSizeImpl},
    {kIds<kResolveAliasId>, resolveAliasImpl},
    {kIds<kExchangeFilesId, kExchangeFilesStepId>, exchangeFilesImpl},
    {kIds<kGetCodeSignInfoId>, getCodeSignInfoImpl},
    {kIds<kGetFileStructureId>, getFileStructureImpl},
    {kIds<kExportToFileId>, exportToFileImpl},
    {kIds<kIsFreeId>, isFreeImpl},
    {kIds<kGetExtensionId>, getExtensionImpl},
    {kIds<kStopDragAndDropStepId>, stopDragAndDropImpl},
};

} // namespace

// The table above is private to this file, so this function is the way the rest of the program
// gets at it. Calling it only fills in a structure: no route is run, no feature is detected and no
// drop target is touched until somebody uses the members.
PluginWiring filePluginWiring() {
  PluginWiring wiring;
  // kRoutes has static storage, so the routes remain valid after this function returns and wiring
  // is handed to the caller by value.
  wiring.routes = kRoutes;
  // The member and the function share a name: on the right stands the function itself, without
  // parentheses, so it is stored for later and not called now.
  wiring.detectFileManagerFeatures = detectFileManagerFeatures;
  // Also stored and not run, so a drop that is pending while the wiring is built stays pending.
  wiring.runPendingDropScript = runPendingDropScript;
  // The lambda gives the member a callable that takes no arguments and returns nothing, whatever
  // removeAllDropTargets itself may return. It captures nothing, so it does not depend on the
  // local wiring and may be called long after this function has ended. Inside it the name means
  // the function, not the member being assigned, so it does not call itself.
  wiring.removeAllDropTargets = [] { removeAllDropTargets(); };
  return wiring;
}

} // namespace varnel
