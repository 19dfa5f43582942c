// What the entry needs of the file and folder operations, installed by them: the file-manager
// feature check at start-up, the hand-over of a pending drop at idle, and the removal of every
// drop zone at shutdown. Without an installed service the entry skips it, as no drop target can
// exist then.
#pragma once

namespace varnel {

struct FileOperationServices {
  void (*detectFileManagerFeatures)() = nullptr;
  void (*runPendingDropScript)() = nullptr;
  void (*removeAllDropTargets)() = nullptr;
};

FileOperationServices &fileOperationServices();

} // namespace varnel
