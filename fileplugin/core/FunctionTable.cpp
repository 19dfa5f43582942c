// The texts of the plug-in's functions as the host's calculation dialog shows them.
#include "fileplugin/core/FunctionTable.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace varnel {

namespace {

// Keeps the plug-in's function texts, parameter counts and display flags as compile-time constants
// and answers look-ups by string id. The rows stand in registration order, while a second array of
// row indexes, sorted by string id during compilation, lets findFunctionRow search by halving.
// functionString uses that search to give a prototype, a description or a placeholder.
// functionName cuts a prototype down to its name, and getFunctionString puts the outcome into a
// host text. Nothing here changes at run time, so the look-ups depend on no order of calls.
constexpr uint32_t F = kDefaultDisplayFlags;
// Five rows take D: the contents, save-file, select-file and select-folder dialogs, and
// VnFile_DragAndDrop. The other 78 take F. D is 0xE900 and F is 0xFF00, so D has the bits 0x1000,
// 0x0400 and 0x0200 clear and agrees with F in the rest. A new row has to choose between them in
// its last column.
constexpr uint32_t D = kDialogDisplayFlags;

// clang-format off
constexpr std::array<FunctionRow, 83> kRows{{
  {kVersionStringId, kVersionId, "VnFile_Version",
   "VnFile Version|Use this function to see which version of the plug-in is loaded.", 0, 0, F},
  {kVersionWithSwitchesStringId, kVersionWithSwitchesId, "VnFile_Version( switches )",
   "VnFile Version|Returns which version of the plug-in is loaded.", 1, 1, F},
  {kVersionAutoUpdateId, kVersionAutoUpdateId, "VnFile_VersionAutoUpdate",
   "VnFile Version Auto Update|See which version of the plug-in is loaded. Returns 8 digit number formatted for Tabrix Hub's AutoUpdate function.", 0, 0, F},
  {kAppendContentsId, kAppendContentsId, "VnFile_AppendContents( switches ; text )",
   "VnFile Append Contents|Appends text to the contents of the file set with VnFile_SetDefaultFileSpec.", 2, 2, F},
  {kContentsDialogId, kContentsDialogId, "VnFile_ContentsDialog( switches ; { prompt ; { initialFolder } } )",
   "VnFile Contents Dialog|Shows the user a file selection dialog, the contents of the selected file is returned.", 1, 3, D},
  {kControlId, kControlId, "VnFile_Control( switches ; password )",
   "VnFile Control Enable Disable|Controls the functions of the plug-in. You can disable and enable the functions of the plug-in.", 1, 2, F},
  {kConvertFromTbTextId, kConvertFromTbTextId, "VnFile_ConvertFromTbText( switches ; text )",
   "VnFile Convert From Tb Text|Converts a text from the Tabrix form into the form of the operating system.", 2, 2, F},
  {kConvertToTbTextId, kConvertToTbTextId, "VnFile_ConvertToTbText( switches ; text )",
   "VnFile Convert To Tb Text|Converts a text from the form of the operating system into the Tabrix form.", 2, 2, F},
  {kCopyFileId, kCopyFileId, "VnFile_CopyFile( switches ; sourceFilePath ; destinationFilePath )",
   "VnFile Copy File|Copies a file to the specified path.", 3, 3, F},
  {kCreateFileId, kCreateFileId, "VnFile_CreateFile( switches ; filePath )",
   "VnFile Create File|Creates a new empty file in the location indicated by the filePath.", 2, 2, F},
  {kCreateFolderId, kCreateFolderId, "VnFile_CreateFolder( switches ; filePath )",
   "VnFile Create Folder Directory|Creates a new (empty) folder.", 2, 2, F},
  {kCreateThumbnailId, kCreateThumbnailId, "VnFile_CreateThumbnail( switches ; filePath ; { thumbnailName } )",
   "VnFile Create Thumbnail|Creates a thumbnail (a small image of normally 80x80 pixels) from an image file and returns it.", 2, 3, F},
  {kDeleteFileId, kDeleteFileId, "VnFile_DeleteFile( switches ; filePath )",
   "VnFile Delete File|Deletes the file indicated by the filePath.", 2, 2, F},
  {kDeleteFolderId, kDeleteFolderId, "VnFile_DeleteFolder( switches ; folderPath )",
   "VnFile Delete Folder Directory|Deletes the folder indicated by the folderPath.", 2, 2, F},
  {kDiskInfoId, kDiskInfoId, "VnFile_DiskInfo( switches ; diskname )",
   "VnFile Disk Info|Returns information about a disk, such as its capacity and free space.", 2, 2, F},
  {kExistsId, kExistsId, "VnFile_Exists( switches ; filePath )",
   "VnFile Exists|Tells whether a file or folder exists at the filePath.", 2, 2, F},
  {kFileSpecToFullPathId, kFileSpecToFullPathId, "VnFile_FileSpecToFullPath( switches ; FileSpec )",
   "VnFile File Spec To Full Path|Converts a FileSpec record into a full path.", 2, 2, F},
  {kFindFolderId, kFindFolderId, "VnFile_FindFolder( folderswitch )",
   "VnFile Find Folder|Returns the path of a special folder, such as the desktop or the documents folder.", 1, 1, F},
  {kFullPathToFileSpecId, kFullPathToFileSpecId, "VnFile_FullPathToFileSpec( switches ; filePath )",
   "VnFile Full Path To File Spec|Converts a full path into a FileSpec record.", 2, 2, F},
  {kGetContentsId, kGetContentsId, "VnFile_GetContents( switches ; filePath { ; start ; { size } } )",
   "VnFile Get Contents|Returns the contents of a file, whole or from a start position.", 2, 4, F},
  {kGetDataSizeId, kGetDataSizeId, "VnFile_GetDataSize( switches ; filePath )",
   "VnFile Get Data Size GetDataSize|Returns the size of the data of a file.", 2, 2, F},
  {kGetDateCreatedId, kGetDateCreatedId, "VnFile_GetDateCreated( switches ; filePath )",
   "VnFile Get Date Created|Returns the date on which a file was created.", 2, 2, F},
  {kGetDateModifiedId, kGetDateModifiedId, "VnFile_GetDateModified( switches ; filePath )",
   "VnFile Get Date Modified|Returns the date on which a file was last modified.", 2, 2, F},
  {kGetTimestampCreatedId, kGetTimestampCreatedId, "VnFile_GetTimestampCreated( switches ; filePath )",
   "VnFile Get Timestamp Created|Returns the date and time at which a file was created.", 2, 2, F},
  {kGetTimestampModifiedId, kGetTimestampModifiedId, "VnFile_GetTimestampModified( switches ; filePath )",
   "VnFile Get Timestamp Modified|Returns the date and time at which a file was last modified.", 2, 2, F},
  {kGetFileAttributeId, kGetFileAttributeId, "VnFile_GetFileAttribute( switches ; filePath )",
   "VnFile Get File Attribute|Returns an attribute of a file, such as whether it is locked or visible.", 2, 2, F},
  {kGetFileCreatorId, kGetFileCreatorId, "VnFile_GetFileCreator( switches ; filePath )",
   "VnFile Get File Creator|Returns the four-character creator code of a file.", 2, 2, F},
  {kGetFileSizeId, kGetFileSizeId, "VnFile_GetFileSize( switches ; filePath )",
   "VnFile Get File Size|Returns the size of a file.", 2, 2, F},
  {kGetFileTypeId, kGetFileTypeId, "VnFile_GetFileType( switches ; filePath )",
   "VnFile Get File Type|Returns the four-character type code of a file.", 2, 2, F},
  {kGetPathToId, kGetPathToId, "VnFile_GetPathTo( switches ; desiredFilename ; fileSize )",
   "VnFile Get Path To|Returns the path of a file found by its name and size.", 1, 3, F},
  {kGetResForkSizeId, kGetResForkSizeId, "VnFile_GetResForkSize( switches ; filePath )",
   "VnFile Get Res Fork Size Resource|Returns the size of the resource fork of a file.", 2, 2, F},
  {kGetTimeCreatedId, kGetTimeCreatedId, "VnFile_GetTimeCreated( switches ; filePath )",
   "VnFile Get Time Created|Returns the time at which a file was created.", 2, 2, F},
  {kGetTimeModifiedId, kGetTimeModifiedId, "VnFile_GetTimeModified( switches ; filePath )",
   "VnFile Get Time Modified|Returns the time at which a file was last modified.", 2, 2, F},
  {kLaunchId, kLaunchId, "VnFile_Launch( switches ; filePath ; { params } )",
   "VnFile Launch Open|Opens a file with the application that has registered it. This is the same application that would open it if you would manually double-click it.", 2, 3, F},
  {kListDisksId, kListDisksId, "VnFile_ListDisks( switches )",
   "VnFile List Disks Volumes|Returns the names of the mounted disks.", 1, 1, F},
  {kListFolderId, kListFolderId, "VnFile_ListFolder( switches ; folderPath )",
   "VnFile List Folder Directory|Returns the names of the files and folders in a folder.", 2, 2, F},
  {kGetMetaDataId, kGetMetaDataId, "VnFile_GetMetaData( switches ; filePath )",
   "VnFile Get Meta Data GetMetaData EXIF IPTC|Returns the metadata of an image or movie file, such as EXIF, IPTC, XMP and GPS information.", 2, 2, F},
  {kMountDiskId, kMountDiskId, "VnFile_MountDisk( switches ; zone ; server ; disk; { username ; password } )",
   "VnFile Mount Disk|Connect to a shared network volume, by mounting the disk. You can then for example read or save files on this disk.", 4, 6, F},
  {kMoveFileId, kMoveFileId, "VnFile_MoveFile( switches ; sourceFilePath ; destinationFilePath )",
   "VnFile Move File Rename|Moves (or renames) a file from one disk location to another.", 3, 3, F},
  {kReferenceToClipId, kReferenceToClipId, "VnFile_ReferenceToClip( switches ; filePath ; { pathToTbFile } )",
   "|OBSOLETE VnFile_ReferenceToClip", 2, 3, F},
  {kSaveFileDialogId, kSaveFileDialogId, "VnFile_SaveFileDialog( switches ; prompt ; { defaultName ; { initialFolder } } )",
   "VnFile Save File Dialog|Presents the user with a dialog, in which the user can specify where to save a file. The function returns with the filePath of the chosen file.", 2, 4, D},
  {kSearchId, kSearchId, "VnFile_Search( switches ; folderPath ; searchName )",
   "VnFile Search Find|Searches a folder and its subfolders for files with the given name.", 3, 3, F},
  {kSelectFileDialogId, kSelectFileDialogId, "VnFile_SelectFileDialog( switches ; prompt ; { initialFolder } )",
   "VnFile Select File Dialog|Presents the user with a standard dialog and displays all files in a directory.", 2, 3, D},
  {kSelectFolderDialogId, kSelectFolderDialogId, "VnFile_SelectFolderDialog( switches ; prompt ; { initialFolder } )",
   "VnFile Select Folder Dialog|With this function the user can select a folder on disk. The function will show the user a standard dialog with the hierarcy of folders on the computer.", 2, 3, D},
  {kSetContentsId, kSetContentsId, "VnFile_SetContents( switches ; text )",
   "VnFile Set Contents|Sets the contents of the file set with VnFile_SetDefaultFileSpec to the text.", 2, 2, F},
  {kSetDefaultCreatorId, kSetDefaultCreatorId, "VnFile_SetDefaultCreator( switches ; Creator )",
   "VnFile Set Default Creator|Sets the creator code given to new files.", 2, 2, F},
  {kSetDefaultFileSpecId, kSetDefaultFileSpecId, "VnFile_SetDefaultFileSpec( switches ; filePath )",
   "VnFile Set Default File Spec|Sets the file that VnFile_SetContents and VnFile_AppendContents work on.", 2, 2, F},
  {kSetDefaultTypeId, kSetDefaultTypeId, "VnFile_SetDefaultType( switches ; fileType )",
   "VnFile Set Default Type|Sets the fileTypes to be displayed when showin gSelectFileDialog. Also sets the default file type when creating new files.", 2, 2, F},
  {kSetFileAttributeId, kSetFileAttributeId, "VnFile_SetFileAttribute( switches ; filePath ; cftype ; comment )",
   "VnFile Set File Attribute|Sets an attribute of the file specified by the filePath.", 2, 4, F},
  {kSetTimestampCreatedId, kSetTimestampCreatedId, "VnFile_SetTimestampCreated( switches ; filePath ; timestamp )",
   "VnFile Set Timestamp Created|Sets the creation date/time of the file specified by the filePath.", 3, 3, F},
  {kSetTimestampModifiedId, kSetTimestampModifiedId, "VnFile_SetTimestampModified( switches ; filePath ; timestamp )",
   "VnFile Set Timestamp Modified|Sets the modification date/time of the file specified by the filePath.", 3, 3, F},
  {kSubstituteId, kSubstituteId, "VnFile_Substitute( switches ; sourceFile ; destinationFile ; search string ; replace string )",
   "VnFile Substitute|Substitutes every occurrence of a specified set of characters in a (text) file with another set of characters you specify, and writes the revised file. The Substitute function is case 1sensitive.", 5, 5, F},
  {kUnmountDiskId, kUnmountDiskId, "VnFile_UnmountDisk( switches ; diskname )",
   "VnFile Unmount Disk Eject|Unmounts and ejects a remote or removable disk.", 2, 2, F},
  {kSetMetaDataId, kSetMetaDataId, "VnFile_SetMetaData( switches ; sourceFilePath ; destFilePath ; metadata )",
   "VnFile Set Meta Data SetMetaData EXIF IPTC|Sets metadata into an image file. Metadata can contain a description of the image, copyright information, etc.", 4, 4, F},
  {kGetDateLastAccessedId, kGetDateLastAccessedId, "VnFile_GetDateLastAccessed( switches ; filePath )",
   "VnFile Get Date Last Accessed|Returns the date on which a file was last accessed.", 2, 2, F},
  {kGetTimeLastAccessedId, kGetTimeLastAccessedId, "VnFile_GetTimeLastAccessed( switches ; filePath )",
   "VnFile Get Time Last Accessed|Returns the time at which a file was last accessed.", 2, 2, F},
  {kGetTimestampLastAccessedId, kGetTimestampLastAccessedId, "VnFile_GetTimeStampLastAccessed( switches ; filePath )",
   "VnFile Get Time Stamp Last Accessed|Returns the date and time at which a file was last accessed.", 2, 2, F},
  {kAsciiValueToTextId, kAsciiValueToTextId, "VnFile_AsciiValueToText( switches ; AsciiValues ; { separator } )",
   "VnFile Ascii Value To Text Character|Turns a list of character codes into the text of those characters.", 2, 3, F},
  {kExecuteShellId, kExecuteShellId, "VnFile_ExecuteShell( switches ; shellCommand )",
   "VnFile Execute Shell Command|Execute a command in the (UNIX or Windows) shell of the operating system.", 2, 2, F},
  {kCopyFolderId, kCopyFolderId, "VnFile_CopyFolder( switches ; sourceFolderPath ; destinationFolderPath )",
   "VnFile Copy Folder Directory|Copies a folder to the specified folder path.", 3, 3, F},
  {kMoveFolderId, kMoveFolderId, "VnFile_MoveFolder( switches ; sourceFolderPath ; destinationFolderPath )",
   "VnFile Move Folder Directory Rename|Moves a folder to the specified folder path. Can also be used to rename the folder.", 3, 3, F},
  {kDragAndDropId, kDragAndDropId, "VnFile_DragAndDrop( switches ; fileName ; scriptName ; { fieldBounds } )",
   "VnFile Drag And Drop DragAndDrop|Add a drag and drop handler for dropping files and folders onto a Tabrix window.", 3, 4, D},
  {kRevealId, kRevealId, "VnFile_Reveal( switches ; filePath )",
   "VnFile Reveal|Reveals a file in the Finder or Explorer.", 2, 2, F},
  {kGetTypeOfItemId, kGetTypeOfItemId, "VnFile_GetTypeOfItem( switches ; filePath )",
   "VnFile Get Type Of Item|Tells whether the path names a file, a folder, an alias or a disk.", 2, 2, F},
  {kGetFileHashId, kGetFileHashId, "VnFile_GetFileHash( switches ; filePath )",
   "VnFile Get File Hash Checksum GetFileHash|Returns a hash (checksum) of the contents of a file, such as MD5 or SHA.", 2, 2, F},
  {kInsertContentsId, kInsertContentsId, "VnFile_InsertContents( switches ; sourceFilePath ; destFilePath ; text ; { startPos } )",
   "VnFile Insert Contents|Inserts text into a file, at the specified position.", 4, 5, F},
  {kAppendToFileId, kAppendToFileId, "VnFile_AppendToFile( switches ; filePath ; text )",
   "VnFile Append To File|Append characters to an existing file.", 3, 3, F},
  {kSetFinderCommentId, kSetFinderCommentId, "VnFile_SetFinderComment( switches ; filePath ; commentText )",
   "VnFile Set Finder Comment Spotlight|Sets the (Spotlight) comment of a file. You can see this with Get info in the Finder (Mac OS only)", 3, 3, F},
  {kSetContentsOfFileId, kSetContentsOfFileId, "VnFile_SetContentsOfFile( switches ; filePath ; text )",
   "VnFile Set Contents Of File|Sets the contents of a file with the text.", 3, 3, F},
  {kGetFolderSizeId, kGetFolderSizeId, "VnFile_GetFolderSize( switches ; folderPath )",
   "VnFile Get Folder Size|Returns the total size of the files in a folder and its subfolders.", 2, 2, F},
  {kResolveAliasId, kResolveAliasId, "VnFile_ResolveAlias( switches ; aliasPath )",
   "VnFile Resolve Alias|Returns the path of the file or folder an alias points to.", 2, 2, F},
  {kExchangeFilesId, kExchangeFilesId, "VnFile_ExchangeFiles( switches ; filePath1 ; filePath2 )",
   "VnFile Exchange Files Swap|Exchanges two files on the same disk.", 3, 3, F},
  {kGetCodeSignInfoId, kGetCodeSignInfoId, "VnFile_GetCodeSignInfo( switches ; filePath )",
   "VnFile Get Code Sign Info Signature|Returns the code-signing information of an application or other file.", 2, 2, F},
  {kGetFileStructureId, kGetFileStructureId, "VnFile_GetFileStructure( switches ; filePath )",
   "VnFile Get File Structure Boxes|Describes the structure of an MP4, QuickTime or HEIF file, box by box.", 2, 2, F},
  {kSetMovieMetaDataId, kSetMovieMetaDataId, "VnFile_SetMovieMetaData( switches ; sourceFilePath ; destFilePath ; metadata )",
   "VnFile Set Movie Meta Data|Sets or changes metadata of a movie. Metadata can contain title, description, director, GPS.", 4, 4, F},
  {kExportToFileId, kExportToFileId, "VnFile_ExportToFile( switches ; source ; filepath )",
   "VnFile Export To File Container|Writes the contents of a container field or a text to a file.", 3, 3, F},
  {kIsFreeId, kIsFreeId, "VnFile_IsFree( switches ; filepath )",
   "VnFile Is Free In Use|Tells whether a file is free, that is not opened by another application.", 2, 2, F},
  {kGetExtensionId, kGetExtensionId, "VnFile_GetExtension( switches ; filepath )",
   "VnFile Get Extension|Returns the extension of a file name.", 2, 2, F},
  {kCreateAliasId, kCreateAliasId, "VnFile_CreateAlias( switches ; sourceFilePath ; destAliasFilePath )",
   "VnFile Create Alias Shortcut|Create an alias file (or shortcut) from the source file or source folder.", 3, 3, F},
  {kGetIconId, kGetIconId, "VnFile_GetIcon( switches ; filePath ; { iconName })",
   "VnFile Get Icon|Returns the icon of a file or folder as an image.", 2, 3, F},
  {kCreateZipId, kCreateZipId, "VnFile_CreateZip( switches ; sourceFilePath ; destZipFilePath )",
   "VnFile Create Zip Archive Compress|Create a ZIP file, from the specified file or folder.", 3, 3, F},
  {kUnzipId, kUnzipId, "VnFile_UnZip( switches ; sourceZipFilePath ; destinationFolderPath )",
   "VnFile UnZip Expand Decompress|Expands a ZIP file into the specified folder.", 2, 3, F},
  {kGetZipInfoId, kGetZipInfoId, "VnFile_GetZipInfo( switches ; zipFilePath )",
   "VnFile Get Zip Info|Returns information about the contents of a ZIP file.", 2, 2, F},
}};

// The order follows kRows up to kInsertContentsId. There the zip, alias and icon functions come
// next, before kAppendToFileId, although they are the last five rows of the table, so neither list
// can be derived from the other. The first two entries are the string ids 9000 and 9001, which are
// not the ids the host knows these functions by; the host id has to be taken from the row. A new
// function needs an entry here as well as a row, and both array sizes raised. With too few entries
// the array still compiles and ends in zeros.
constexpr std::array<int16_t, 83> kUnregistrationOrder{
    kVersionStringId, kVersionWithSwitchesStringId, kVersionAutoUpdateId, kAppendContentsId,
    kContentsDialogId, kControlId, kConvertFromTbTextId, kConvertToTbTextId, kCopyFileId,
    kCreateFileId, kCreateFolderId, kCreateThumbnailId, kDeleteFileId, kDeleteFolderId, kDiskInfoId,
    kExistsId, kFileSpecToFullPathId, kFindFolderId, kFullPathToFileSpecId, kGetContentsId,
    kGetDataSizeId, kGetDateCreatedId, kGetDateModifiedId, kGetTimestampCreatedId,
    kGetTimestampModifiedId, kGetFileAttributeId, kGetFileCreatorId, kGetFileSizeId, kGetFileTypeId,
    kGetPathToId, kGetResForkSizeId, kGetTimeCreatedId, kGetTimeModifiedId, kLaunchId, kListDisksId,
    kListFolderId, kGetMetaDataId, kMountDiskId, kMoveFileId, kReferenceToClipId, kSaveFileDialogId,
    kSearchId, kSelectFileDialogId, kSelectFolderDialogId, kSetContentsId, kSetDefaultCreatorId,
    kSetDefaultFileSpecId, kSetDefaultTypeId, kSetFileAttributeId, kSetTimestampCreatedId,
    kSetTimestampModifiedId, kSubstituteId, kUnmountDiskId, kSetMetaDataId, kGetDateLastAccessedId,
    kGetTimeLastAccessedId, kGetTimestampLastAccessedId, kAsciiValueToTextId, kExecuteShellId,
    kCopyFolderId, kMoveFolderId, kDragAndDropId, kRevealId, kGetTypeOfItemId, kGetFileHashId,
    kInsertContentsId, kCreateZipId, kUnzipId, kGetZipInfoId, kCreateAliasId, kGetIconId,
    kAppendToFileId, kSetFinderCommentId, kSetContentsOfFileId, kGetFolderSizeId, kResolveAliasId,
    kExchangeFilesId, kGetCodeSignInfoId, kGetFileStructureId, kSetMovieMetaDataId, kExportToFileId,
    kIsFreeId, kGetExtensionId};
// clang-format on

// The rows' indexes in the order of their string ids, so that a look-up (three for every
// registration) takes a few steps instead of reading the table.
constexpr std::array<uint8_t, kRows.size()> kRowsByStringId = [] {
  // One byte per index is enough, as the highest index is 82. Beyond 256 rows the cast in the loop
  // below would wrap, and some rows could no longer be reached through this array.
  std::array<uint8_t, kRows.size()> order{};
  // Starts with the identity 0, 1, 2 and so on, so that every row is present exactly once. The
  // sort only moves these indexes about, which keeps it that way.
  for (size_t index = 0; index < order.size(); ++index)
    order[index] = static_cast<uint8_t>(index);
  // Compares the string ids behind the indexes, not the indexes themselves, and leaves kRows in
  // registration order. Index 0 has the string id 9000 and index 1 has 9001, so 0 ends up before
  // 1, while rows with smaller ids come before both wherever they stand in the table.
  std::sort(order.begin(), order.end(), [](uint8_t first, uint8_t second) {
    return kRows[first].stringId < kRows[second].stringId;
  });
  // The lambda is called while compiling, so the sorted array is a constant: no start-up code
  // builds it, and it is ready before any other static object could ask for a row.
  return order;
}();
// Sorting puts equal ids side by side, so comparing neighbours is enough to find every duplicate.
// Two rows with one id would make the binary search answer with just one of them, and the other
// function's texts could not be reached. The build stops instead.
static_assert(std::adjacent_find(kRowsByStringId.begin(), kRowsByStringId.end(),
                                 [](uint8_t first, uint8_t second) {
                                   // This is an equality test, where the sort uses less-than.
                                   // adjacent_find answers the end iterator when no pair matches,
                                   // which is the result the assertion demands.
                                   return kRows[first].stringId == kRows[second].stringId;
                                 }) == kRowsByStringId.end(),
              "each string id names one row");

} // namespace

// The span refers to the constant table itself, so it copies nothing and stays valid as long as
// the plug-in is loaded. A caller that walks it from front to back gets the registration order.
std::span<const FunctionRow> functionRows() {
  // The span takes its length from the array's declared size, not from the number of rows written
  // out. If a row were removed and the size left at 83, the walk would end on a row of zeros with
  // null texts.
  return kRows;
}

// Takes a 32-bit id although the table stores 16-bit ones. The stored id is widened for the
// comparison, so a large value such as 65536 + 9000 is not mistaken for 9000. The pointer leads
// into the constant table and must not be deleted.
const FunctionRow *findFunctionRow(int32_t stringId) {
  // Finds the first index whose row has an id not below the one sought, in about seven comparisons
  // for 83 rows. It depends on kRowsByStringId being sorted by the same less-than on string ids; a
  // different order in either place would make it miss rows that exist.
  const auto found =
      std::lower_bound(kRowsByStringId.begin(), kRowsByStringId.end(), stringId,
                       [](uint8_t index, int32_t id) { return kRows[index].stringId < id; });
  // The search also stops somewhere for an id that no row has: on the row with the next greater
  // id, or at the end when every id is smaller. The end test therefore has to come first, before
  // the iterator is read, and the equality test then turns down the neighbour.
  return found != kRowsByStringId.end() && kRows[*found].stringId == stringId ? &kRows[*found]
                                                                              : nullptr;
}

// Gives string ids, not rows, so a caller passes each one to findFunctionRow to reach the host id
// or the texts. The view refers to constant data, like that of functionRows.
std::span<const int16_t> unregistrationOrder() {
  // The element type is int16_t, the same as FunctionRow::stringId, so an entry widens without
  // loss when it is handed to the look-ups.
  return kUnregistrationOrder;
}

// One number space serves both kinds of text: 9000 gives the prototype "VnFile_Version", and 19000
// gives the description of the same row. The views point to string literals and so never expire.
// Each row needs both texts, since a view cannot be made from a null pointer.
std::string_view functionString(int32_t stringId) {
  // The prototype is tried first. Should a row ever get a string id that equals another row's id
  // plus 10000, its prototype would hide that other row's description, and the assertion on unique
  // ids would not notice.
  if (const FunctionRow *row = findFunctionRow(stringId))
    return row->prototype;
  // Takes the offset off and searches again: 19001 becomes 9001, the row of VnFile_Version(
  // switches ). The description comes back whole, including the words before its "|".
  if (const FunctionRow *described = findFunctionRow(stringId - kDescriptionStringOffset))
    return described->description;
  // An unknown id yields a visible placeholder and no error, so a caller that must tell the two
  // apart has to ask findFunctionRow and test for null.
  return kFunctionNameNotSet;
}

// The result is a part of the argument's own memory, so it is valid only as long as the text
// passed in. It usually has no terminating zero at its end, so its size must go with it wherever
// it is handed on.
std::string_view functionName(std::string_view prototype) {
  // "VnFile_CopyFile( switches ; ..." gives the 15 characters "VnFile_CopyFile". Without a
  // parenthesis, as in "VnFile_VersionAutoUpdate", find answers npos and substr keeps the whole
  // text. A blank written before the parenthesis would become part of the name, so the prototypes
  // have none there.
  return prototype.substr(0, prototype.find('('));
}

// Fills a text that the caller owns and may use again for the next id. There is no error result:
// an unknown id leaves the placeholder in the text.
void getFunctionString(int32_t stringId, tbx::Text &text, bool nameOnly) {
  // Clears what an earlier call left behind, from the first character to the end, so that nothing
  // of a longer text can remain after a shorter one.
  text.DeleteText(0, tbx::Text::npos);
  // The view is held in a variable because the next step may shorten it. Only the view changes
  // then, never the table's text.
  std::string_view source = functionString(stringId);
  // Meant for prototype ids. With a description id the cut falls at the first parenthesis of the
  // prose: "Creates a new (empty) folder." would end after "new ". The placeholder has no
  // parenthesis and passes unchanged.
  if (nameOnly)
    source = functionName(source);
  // The length is passed explicitly because a name cut from a prototype is followed by "(" and not
  // by a zero. It counts bytes of UTF-8, not characters, which makes a difference as soon as a
  // text goes beyond ASCII.
  text.AssignWithLength(source.data(), static_cast<uint32_t>(source.size()), tbx::kEncodingUTF8);
}

} // namespace varnel
