// The bundle's two exports: the entry Tabrix calls for every message, and the version function
// that the companion bundle also exports under this name.
#include "fileplugin/core/Dispatcher.h"
#include "fileplugin/core/FileOperationServices.h"
#include "fileplugin/core/LifeCycle.h"
#include "fileplugin/core/PluginState.h"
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

#include "host/sdk/TbExternCallBlock.h"

#include <mutex>

extern "C" void TbExternCallProc(TbExternCallBlock *callBlock) {
  // The implementations of the operation libraries join the dispatcher's routing table.
  static std::once_flag implementationsInstalled;
  std::call_once(implementationsInstalled, [] {
    varnel::installImplementation("copyMoveFileImpl", varnel::copyMoveFileImpl);
    varnel::installImplementation("copyMoveFolderImpl", varnel::copyMoveFolderImpl);
    varnel::installImplementation("deleteFileImpl", varnel::deleteFileImpl);
    varnel::installImplementation("deleteFolderImpl", varnel::deleteFolderImpl);
    varnel::installImplementation("listFolderImpl", varnel::listFolderImpl);
    varnel::installImplementation("createFileImpl", varnel::createFileImpl);
    varnel::installImplementation("createFolderImpl", varnel::createFolderImpl);
    varnel::installImplementation("setDefaultFileSpecImpl", varnel::setDefaultFileSpecImpl);
    varnel::installImplementation("setDefaultCreatorImpl", varnel::setDefaultCreatorImpl);
    varnel::installImplementation("setDefaultTypeImpl", varnel::setDefaultTypeImpl);
    varnel::installImplementation("getContentsImpl", varnel::getContentsImpl);
    varnel::installImplementation("appendContentsImpl", varnel::appendContentsImpl);
    varnel::installImplementation("setContentsImpl", varnel::setContentsImpl);
    varnel::installImplementation("appendToFileImpl", varnel::appendToFileImpl);
    varnel::installImplementation("setContentsOfFileImpl", varnel::setContentsOfFileImpl);
    varnel::installImplementation("exportToFileImpl", varnel::exportToFileImpl);
    varnel::installImplementation("insertContentsImpl", varnel::insertContentsImpl);
    varnel::installImplementation("substituteImpl", varnel::substituteImpl);
    varnel::installImplementation("searchImpl", varnel::searchImpl);
    varnel::installImplementation("existsImpl", varnel::existsImpl);
    varnel::installImplementation("isFreeImpl", varnel::isFreeImpl);
    varnel::installImplementation("getTypeOfItemImpl", varnel::getTypeOfItemImpl);
    varnel::installImplementation("getFileSizeImpl", varnel::getFileSizeImpl);
    varnel::installImplementation("getFolderSizeImpl", varnel::getFolderSizeImpl);
    varnel::installImplementation("getFileAttributeImpl", varnel::getFileAttributeImpl);
    varnel::installImplementation("setFileAttributeImpl", varnel::setFileAttributeImpl);
    varnel::installImplementation("getFileCreatorTypeImpl", varnel::getFileCreatorTypeImpl);
    varnel::installImplementation("getExtensionImpl", varnel::getExtensionImpl);
    varnel::installImplementation("setFinderCommentImpl", varnel::setFinderCommentImpl);
    varnel::installImplementation("getFileDateTimeImpl", varnel::getFileDateTimeImpl);
    varnel::installImplementation("setTimestampImpl", varnel::setTimestampImpl);
    varnel::installImplementation("getFileHashImpl", varnel::getFileHashImpl);
    varnel::installImplementation("exchangeFilesImpl", varnel::exchangeFilesImpl);
    varnel::installImplementation("createZipImpl", varnel::createZipImpl);
    varnel::installImplementation("unzipImpl", varnel::unzipImpl);
    varnel::installImplementation("getZipInfoImpl", varnel::getZipInfoImpl);
    varnel::installImplementation("getFileStructureImpl", varnel::getFileStructureImpl);
    varnel::installImplementation("getMetaDataImpl", varnel::getMetaDataImpl);
    varnel::installImplementation("setMetaDataImpl", varnel::setMetaDataImpl);
    varnel::installImplementation("createThumbnailImpl", varnel::createThumbnailImpl);
    varnel::installImplementation("getIconImpl", varnel::getIconImpl);
    varnel::installImplementation("findFolderImpl", varnel::findFolderImpl);
    varnel::installImplementation("diskInfoImpl", varnel::diskInfoImpl);
    varnel::installImplementation("listDisksImpl", varnel::listDisksImpl);
    varnel::installImplementation("mountDiskImpl", varnel::mountDiskImpl);
    varnel::installImplementation("unmountDiskImpl", varnel::unmountDiskImpl);
    varnel::installImplementation("launchRevealImpl", varnel::launchRevealImpl);
    varnel::installImplementation("dragAndDropImpl", varnel::dragAndDropImpl);
    varnel::installImplementation("stopDragAndDropImpl", varnel::stopDragAndDropImpl);
    varnel::installImplementation("createAliasImpl", varnel::createAliasImpl);
    varnel::installImplementation("resolveAliasImpl", varnel::resolveAliasImpl);
    varnel::installImplementation("getPathToImpl", varnel::getPathToImpl);
    varnel::installImplementation("getCodeSignInfoImpl", varnel::getCodeSignInfoImpl);
    varnel::installImplementation("fileSpecToFullPathImpl", varnel::fileSpecToFullPathImpl);
    varnel::installImplementation("fullPathToFileSpecImpl", varnel::fullPathToFileSpecImpl);
    varnel::installImplementation("referenceToClipImpl", varnel::referenceToClipImpl);
    varnel::installImplementation("selectFileDialogImpl", varnel::selectFileDialogImpl);
    varnel::installImplementation("selectFolderDialogImpl", varnel::selectFolderDialogImpl);
    varnel::installImplementation("saveFileDialogImpl", varnel::saveFileDialogImpl);
    varnel::installImplementation("contentsDialogImpl", varnel::contentsDialogImpl);
    varnel::fileOperationServices().detectFileManagerFeatures = varnel::detectFileManagerFeatures;
    varnel::installDropTargetServices();
  });
  varnel::pluginEntry(callBlock);
}

extern "C" __attribute__((visibility("default"))) int Vn7Bundle_VersionFunc() {
  return static_cast<int>(varnel::kCompanionBundleVersion);
}
