// Adds up the sizes of a folder walk's files, resource forks included, on a few threads while the
// walk reads on.
#pragma once

#include "fileplugin/core/FileAccess.h"

#include <CoreServices/FolderWalk.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace varnel {

// The size of an entry of an open folder and its resource fork's; a link has no fork (it takes
// no attributes). An entry that is gone counts nothing.
uint64_t sizeWithResourceFork(int folder, const std::string &name, unsigned char type);

// A folder's files whose sizes are still to be added; the folder stays open until they are.
struct FolderFiles {
  std::shared_ptr<const UniqueDescriptor> folder;
  std::vector<TBXFolderEntry> files;
};

// Each file costs two system calls (its status and its resource fork's attribute), most of a
// folder size's time, and the kernel answers them for different files at once: the walk hands
// each folder's files over and goes on reading folders. At most kMaximumWaitingFolders wait
// (each holds its folder open); beyond that the walk adds a folder's sizes itself.
class FileSizeAdder {
public:
  FileSizeAdder() = default;
  // Abandons the folders still waiting, as a walk that failed does.
  ~FileSizeAdder();
  FileSizeAdder(const FileSizeAdder &) = delete;
  FileSizeAdder &operator=(const FileSizeAdder &) = delete;

  // Called by the walking thread only, as are total() and the destructor.
  void add(FolderFiles folderFiles);
  // Waits for every folder handed over; the sum of all their sizes. Nothing is added after it.
  uint64_t total();

  // Three workers beside the walking thread gave most of what more would (100,000 files: 30 %
  // less time with three, none more with five).
  static constexpr std::size_t kMaximumWorkers = 3;
  static constexpr std::size_t kMaximumWaitingFolders = 16;

private:
  void work();
  // Takes the next waiting folder; with waitForOne, waits for one until the workers stop.
  bool takeWaiting(FolderFiles *next, bool waitForOne);
  void addSizesOf(const FolderFiles &folderFiles);
  void stopWorkers();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<FolderFiles> waiting_;
  bool stopping_ = false;
  uint64_t total_ = 0;
  std::vector<std::thread> workers_;
};

} // namespace varnel
