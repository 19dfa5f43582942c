// The ids the host knows the plug-in's functions and script steps by. Every other file names an
// id through these constants, so that the function table, the steps, the routes and the
// implementations cannot drift apart.
#pragma once

#include <cstdint>

namespace varnel {

// A script step that belongs to a function has the function's id plus 3000; the plug-in's own
// functions lie from 4200 to 4399, so its steps lie from 7200 to 7399 and no function's id does.
inline constexpr int16_t kScriptStepIdOffset = 3000;
// The lower bound is inclusive, so 7200 itself counts as a step id. The number is written out
// rather than computed, so a change of kScriptStepIdOffset must be carried over here and to the
// end below by hand.
inline constexpr int16_t kFirstScriptStepId = 7200;
// The upper bound is exclusive: 7399 is the last id inside, 7400 the first one outside.
inline constexpr int16_t kEndOfScriptStepIds = 7400;

// The sum is computed as int and cast back to int16_t, so kContentsDialogId, 4202, gives 7202. The
// argument is not checked: it has to be a function's id, since a step id put in again, such as
// 7202, would give 10202, which isScriptStepId rejects.
constexpr int16_t scriptStepIdOf(int16_t functionId) {
  return static_cast<int16_t>(functionId + kScriptStepIdOffset);
}

// A plain range test, not a lookup: 7309 passes, and so does 7206, although no step here has that
// number. A true result therefore does not prove that the step exists.
constexpr bool isScriptStepId(int16_t id) {
  return id >= kFirstScriptStepId && id < kEndOfScriptStepIds;
}

// The version functions: without parameters, with switches, and the number for automatic updates.
inline constexpr int16_t kVersionId = 0;
// The version ids 0 and 1 lie far below the step range, so isScriptStepId is false for them, and
// it would be for the sums 3000 and 3001 as well.
inline constexpr int16_t kVersionWithSwitchesId = 1;
// 9002 lies above the end of the step range, so isScriptStepId is false for it too.
inline constexpr int16_t kVersionAutoUpdateId = 9002;

// clang-format off
inline constexpr int16_t kAppendContentsId = 4201;
inline constexpr int16_t kContentsDialogId = 4202;
inline constexpr int16_t kControlId = 4203;
inline constexpr int16_t kConvertFromTbTextId = 4204;
inline constexpr int16_t kConvertToTbTextId = 4205;
// The ids have gaps, here from 4206 to 4209, so they can neither serve as an index into an array
// nor be run through by counting up.
inline constexpr int16_t kCopyFileId = 4210;
inline constexpr int16_t kCreateFileId = 4211;
inline constexpr int16_t kCreateFolderId = 4212;
inline constexpr int16_t kDeleteFileId = 4213;
inline constexpr int16_t kDeleteFolderId = 4214;
inline constexpr int16_t kDiskInfoId = 4215;
inline constexpr int16_t kExistsId = 4216;
inline constexpr int16_t kFileSpecToFullPathId = 4220;
inline constexpr int16_t kFindFolderId = 4221;
inline constexpr int16_t kFullPathToFileSpecId = 4222;
inline constexpr int16_t kGetContentsId = 4223;
inline constexpr int16_t kGetDataSizeId = 4224;
inline constexpr int16_t kGetDateCreatedId = 4230;
inline constexpr int16_t kGetDateModifiedId = 4231;
inline constexpr int16_t kGetTimestampCreatedId = 4232;
inline constexpr int16_t kGetTimestampModifiedId = 4233;
inline constexpr int16_t kGetFileAttributeId = 4234;
inline constexpr int16_t kGetFileCreatorId = 4240;
inline constexpr int16_t kGetFileSizeId = 4241;
inline constexpr int16_t kGetFileTypeId = 4242;
inline constexpr int16_t kGetPathToId = 4243;
inline constexpr int16_t kGetResForkSizeId = 4244;
inline constexpr int16_t kGetTimeCreatedId = 4250;
inline constexpr int16_t kGetTimeModifiedId = 4251;
inline constexpr int16_t kLaunchId = 4252;
inline constexpr int16_t kListDisksId = 4253;
inline constexpr int16_t kListFolderId = 4254;
inline constexpr int16_t kGetMetaDataId = 4260;
inline constexpr int16_t kMountDiskId = 4261;
inline constexpr int16_t kMoveFileId = 4262;
inline constexpr int16_t kReferenceToClipId = 4263;
inline constexpr int16_t kSaveFileDialogId = 4264;
inline constexpr int16_t kSearchId = 4270;
inline constexpr int16_t kSelectFileDialogId = 4271;
inline constexpr int16_t kSelectFolderDialogId = 4272;
inline constexpr int16_t kSetContentsId = 4273;
inline constexpr int16_t kSetDefaultCreatorId = 4274;
inline constexpr int16_t kSetDefaultFileSpecId = 4280;
inline constexpr int16_t kSetDefaultTypeId = 4281;
inline constexpr int16_t kSetFileAttributeId = 4282;
inline constexpr int16_t kSubstituteId = 4283;
inline constexpr int16_t kCreateThumbnailId = 4284;
inline constexpr int16_t kSetTimestampCreatedId = 4285;
inline constexpr int16_t kSetTimestampModifiedId = 4286;
inline constexpr int16_t kSetMetaDataId = 4287;
inline constexpr int16_t kUnmountDiskId = 4290;
inline constexpr int16_t kGetDateLastAccessedId = 4291;
inline constexpr int16_t kGetTimeLastAccessedId = 4292;
inline constexpr int16_t kGetTimestampLastAccessedId = 4293;
inline constexpr int16_t kAsciiValueToTextId = 4294;
inline constexpr int16_t kExecuteShellId = 4295;
inline constexpr int16_t kCopyFolderId = 4296;
inline constexpr int16_t kMoveFolderId = 4297;
inline constexpr int16_t kDragAndDropId = 4298;
inline constexpr int16_t kRevealId = 4299;
inline constexpr int16_t kGetTypeOfItemId = 4300;
inline constexpr int16_t kGetFileHashId = 4301;
inline constexpr int16_t kInsertContentsId = 4302;
// registerLateFunctions compares rows with this id and leaves the row out when the registration of
// kGetIconId failed.
inline constexpr int16_t kCreateZipId = 4303;
inline constexpr int16_t kUnzipId = 4304;
inline constexpr int16_t kGetZipInfoId = 4305;
inline constexpr int16_t kCreateAliasId = 4306;
// This id is higher than kCreateZipId, yet its row has to come first in the function table,
// because its result decides whether the other one is registered.
inline constexpr int16_t kGetIconId = 4307;
inline constexpr int16_t kAppendToFileId = 4308;
// The numbers 4309 and 4310 are passed over before this one. Plus 3000 they would give 7309 and
// 7310, which steps without a function use further down, so a new function must not take them.
inline constexpr int16_t kSetFinderCommentId = 4311;
inline constexpr int16_t kSetContentsOfFileId = 4313;
// 4312 and 4314 are left free for the same reason: their sums 7312 and 7314 belong to steps
// without a function.
inline constexpr int16_t kGetFolderSizeId = 4315;
// One of the four ids with a flag of its own in gOptionalRegistered; the others are 4320, 4321 and
// 4322. A further id of this kind also needs a case in optionalIndex.
inline constexpr int16_t kResolveAliasId = 4316;
inline constexpr int16_t kExchangeFilesId = 4317;
inline constexpr int16_t kGetCodeSignInfoId = 4318;
inline constexpr int16_t kGetFileStructureId = 4319;
inline constexpr int16_t kSetMovieMetaDataId = 4320;
inline constexpr int16_t kExportToFileId = 4321;
inline constexpr int16_t kIsFreeId = 4322;
inline constexpr int16_t kGetExtensionId = 4323;

// The script steps of functions.
inline constexpr int16_t kContentsDialogStepId = scriptStepIdOf(kContentsDialogId);
// Deriving each step id from its function's constant keeps the pair together: 4203 gives 7203
// here, and a changed function id moves its step along.
inline constexpr int16_t kControlStepId = scriptStepIdOf(kControlId);
inline constexpr int16_t kCopyFileStepId = scriptStepIdOf(kCopyFileId);
inline constexpr int16_t kCreateFileStepId = scriptStepIdOf(kCreateFileId);
inline constexpr int16_t kCreateFolderStepId = scriptStepIdOf(kCreateFolderId);
inline constexpr int16_t kDeleteFileStepId = scriptStepIdOf(kDeleteFileId);
inline constexpr int16_t kDeleteFolderStepId = scriptStepIdOf(kDeleteFolderId);
// The step's name says more than the function's: it is built from kLaunchId, so it is 7252.
// Launching an application is a separate step with the fixed number 7314.
inline constexpr int16_t kLaunchFileStepId = scriptStepIdOf(kLaunchId);
inline constexpr int16_t kMountDiskStepId = scriptStepIdOf(kMountDiskId);
inline constexpr int16_t kMoveFileStepId = scriptStepIdOf(kMoveFileId);
inline constexpr int16_t kSaveFileDialogStepId = scriptStepIdOf(kSaveFileDialogId);
inline constexpr int16_t kSelectFileDialogStepId = scriptStepIdOf(kSelectFileDialogId);
inline constexpr int16_t kSelectFolderDialogStepId = scriptStepIdOf(kSelectFolderDialogId);
inline constexpr int16_t kSetFileAttributesStepId = scriptStepIdOf(kSetFileAttributeId);
inline constexpr int16_t kSubstituteStepId = scriptStepIdOf(kSubstituteId);
inline constexpr int16_t kCreateThumbnailStepId = scriptStepIdOf(kCreateThumbnailId);
inline constexpr int16_t kSetTimestampCreatedStepId = scriptStepIdOf(kSetTimestampCreatedId);
inline constexpr int16_t kSetTimestampModifiedStepId = scriptStepIdOf(kSetTimestampModifiedId);
// The name differs from the function's here as well: kSetMetaDataId, 4287, gives 7287. The movie
// step below comes from another function and is 7320.
inline constexpr int16_t kSetImageMetaDataStepId = scriptStepIdOf(kSetMetaDataId);
inline constexpr int16_t kUnmountDiskStepId = scriptStepIdOf(kUnmountDiskId);
inline constexpr int16_t kExecuteShellStepId = scriptStepIdOf(kExecuteShellId);
inline constexpr int16_t kCopyFolderStepId = scriptStepIdOf(kCopyFolderId);
inline constexpr int16_t kMoveFolderStepId = scriptStepIdOf(kMoveFolderId);
// This step is 4298 + 3000 = 7298, while its counterpart that stops drag and drop has no function
// and a fixed number.
inline constexpr int16_t kAddDragAndDropStepId = scriptStepIdOf(kDragAndDropId);
inline constexpr int16_t kRevealFileStepId = scriptStepIdOf(kRevealId);
inline constexpr int16_t kInsertContentsStepId = scriptStepIdOf(kInsertContentsId);
inline constexpr int16_t kCreateZipStepId = scriptStepIdOf(kCreateZipId);
inline constexpr int16_t kUnzipStepId = scriptStepIdOf(kUnzipId);
inline constexpr int16_t kCreateAliasStepId = scriptStepIdOf(kCreateAliasId);
inline constexpr int16_t kAppendToFileStepId = scriptStepIdOf(kAppendToFileId);
inline constexpr int16_t kSetFinderCommentStepId = scriptStepIdOf(kSetFinderCommentId);
inline constexpr int16_t kSetContentsOfFileStepId = scriptStepIdOf(kSetContentsOfFileId);
inline constexpr int16_t kExchangeFilesStepId = scriptStepIdOf(kExchangeFilesId);
inline constexpr int16_t kSetMovieMetaDataStepId = scriptStepIdOf(kSetMovieMetaDataId);

// The script steps of their own, with no function beneath them.
inline constexpr int16_t kStopDragAndDropStepId = 7309;
// Subtracting 3000 from these fixed numbers leads to no function: 7310 would give 4310, which is
// not defined above. They still lie inside the range that isScriptStepId tests.
inline constexpr int16_t kRevealFolderStepId = 7310;
inline constexpr int16_t kOpenFolderStepId = 7312;
inline constexpr int16_t kLaunchApplicationStepId = 7314;
// clang-format on

} // namespace varnel
