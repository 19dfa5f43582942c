// Adding up file sizes on a few worker threads, started as folders come in; the walking thread
// hands folders over, adds them itself when too many wait, and helps with the last ones.
#include "fileplugin/core/FileSizeAdder.h"

#include <CoreFoundation/CFFileAttributes.h>
#include <CoreServices/Files.h>

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>
#include <system_error>

namespace varnel {

uint64_t sizeWithResourceFork(int folder, const std::string &name, unsigned char type) {
  uint64_t size = 0;
  struct stat status {};
  if (fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0)
    size += static_cast<uint64_t>(status.st_size);
  if (type != DT_LNK) {
    const ssize_t fork = CFFileGetAttributeAt(folder, name.c_str(), false,
                                              kTBXResourceForkAttributeName, nullptr, 0);
    if (fork > 0)
      size += static_cast<uint64_t>(fork);
  }
  return size;
}

namespace {

// Beside the walking thread, at most one worker a further core.
std::size_t workerLimit() {
  static const std::size_t limit = [] {
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? std::size_t{1}
                      : std::min<std::size_t>(FileSizeAdder::kMaximumWorkers, cores - 1);
  }();
  return limit;
}

uint64_t sizesOf(const FolderFiles &folderFiles) {
  uint64_t sum = 0;
  for (const TBXFolderEntry &file : folderFiles.files)
    sum += sizeWithResourceFork(folderFiles.folder->get(), file.name, file.type);
  return sum;
}

} // namespace

FileSizeAdder::~FileSizeAdder() {
  std::deque<FolderFiles> abandoned;
  {
    std::lock_guard lock(mutex_);
    abandoned.swap(waiting_);
  }
  stopWorkers();
}

void FileSizeAdder::add(FolderFiles folderFiles) {
  if (folderFiles.files.empty())
    return;
  bool queued = false;
  {
    std::lock_guard lock(mutex_);
    if (waiting_.size() < kMaximumWaitingFolders) {
      waiting_.push_back(std::move(folderFiles));
      queued = true;
    }
  }
  if (!queued) {
    addSizesOf(folderFiles);
    return;
  }
  wake_.notify_one();
  if (workers_.size() < workerLimit()) {
    try {
      workers_.emplace_back([this] { work(); });
    } catch (const std::system_error &) {
      // Without another thread the walking thread adds the waiting folders in total().
    }
  }
}

uint64_t FileSizeAdder::total() {
  for (FolderFiles next; takeWaiting(&next, false);)
    addSizesOf(next);
  stopWorkers();
  std::lock_guard lock(mutex_);
  return total_;
}

void FileSizeAdder::work() {
  for (FolderFiles next; takeWaiting(&next, true);)
    addSizesOf(next);
}

bool FileSizeAdder::takeWaiting(FolderFiles *next, bool waitForOne) {
  std::unique_lock lock(mutex_);
  if (waitForOne)
    wake_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
  if (waiting_.empty())
    return false;
  *next = std::move(waiting_.front());
  waiting_.pop_front();
  return true;
}

void FileSizeAdder::addSizesOf(const FolderFiles &folderFiles) {
  const uint64_t sum = sizesOf(folderFiles);
  std::lock_guard lock(mutex_);
  total_ += sum;
}

void FileSizeAdder::stopWorkers() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread &worker : workers_)
    worker.join();
  workers_.clear();
}

} // namespace varnel
