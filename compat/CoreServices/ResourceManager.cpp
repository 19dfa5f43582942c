// The read-only Resource Manager: the open resource files with their maps and the handles given
// out for their resources, behind one lock for the process.
#include <CoreServices/Resources.h>

#include "ResourceMap.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

namespace {

// The whole fork stays in memory while the file is open. Each entry gives an offset and length
// into `fork`, and `handles` maps to indexes into `entries`, so neither vector may change after
// opening.
struct ResourceFile {
  ResFileRefNum refNum = 0;
  std::vector<UInt8> fork;
  std::vector<TBXResourceEntry> entries;
  std::map<Handle, std::size_t> handles; // the entry index of each handle still owned
};

// `lock` guards every other field. It is not recursive, so code that holds it must not call one of
// the public functions here. A `current` of 0 means no file, which is why numbering starts at 1.
struct ResourceManagerState {
  std::mutex lock;
  std::vector<ResourceFile> files; // in the order they were opened
  ResFileRefNum current = 0;
  ResFileRefNum nextRefNum = 1;
  bool load = true;
  OSErr lastError = noErr;
};

ResourceManagerState &state() {
  static ResourceManagerState shared;
  return shared;
}

// The pointer goes stale once `files` grows or loses an element, so it is used only while the lock
// is held.
ResourceFile *fileOf(ResourceManagerState &manager, ResFileRefNum refNum) {
  for (ResourceFile &file : manager.files)
    if (file.refNum == refNum)
      return &file;
  return nullptr;
}

// The file and entry of a handle still owned by a file.
bool findHandle(ResourceManagerState &manager, Handle resource, ResourceFile **file,
                std::size_t *entry) {
  // Only the handle's value is compared and it is never dereferenced, so a null, detached or
  // released handle is simply not found.
  for (ResourceFile &candidate : manager.files) {
    auto found = candidate.handles.find(resource);
    if (found != candidate.handles.end()) {
      *file = &candidate;
      *entry = found->second;
      return true;
    }
  }
  return false;
}

OSErr readFork(const FSRef *ref, std::vector<UInt8> *bytes) {
  HFSUniStr255 forkName;
  FSGetResourceForkName(&forkName);
  FSIORefNum forkRef = 0;
  if (OSErr error = FSOpenFork(ref, forkName.length, forkName.unicode, fsRdPerm, &forkRef);
      error != noErr)
    return error;
  SInt64 size = 0;
  OSErr error = FSGetForkSize(forkRef, &size);
  if (error == noErr) {
    bytes->resize(static_cast<std::size_t>(size));
    ByteCount got = 0;
    if (size > 0)
      error =
          FSReadFork(forkRef, fsFromStart, 0, static_cast<ByteCount>(size), bytes->data(), &got);
    // Cut to the bytes that arrived, so that zero filling never passes for fork contents. An empty
    // fork is not read and leaves `got` at 0.
    bytes->resize(got);
  }
  FSCloseFork(forkRef);
  return error;
}

OSErr loadInto(const ResourceFile &file, std::size_t entry, Handle resource) {
  const TBXResourceEntry &found = file.entries[entry];
  SetHandleSize(resource, static_cast<Size>(found.length));
  // Asked straight after the resize, before another Memory Manager call can replace the result.
  if (OSErr error = MemError(); error != noErr)
    return error;
  // `*resource` is read only now because resizing may move the block. Offset and length are used
  // as the entry gives them, so they must lie within `fork`.
  std::copy_n(file.fork.data() + found.offset, found.length, *resource);
  return noErr;
}

} // namespace

ResFileRefNum FSOpenResFile(const FSRef *ref, SInt8 permission) {
  ResourceManagerState &manager = state();
  std::lock_guard<std::mutex> guard(manager.lock);
  if (ref == nullptr) {
    manager.lastError = paramErr;
    return -1;
  }
  if (permission != fsCurPerm && permission != fsRdPerm) {
    manager.lastError = wrPermErr;
    return -1;
  }
  // Built apart from the shared list and added only once fork and map are read: a failed open
  // leaves the current file and the numbering as they were.
  ResourceFile file;
  OSErr error = readFork(ref, &file.fork);
  if (error == noErr)
    error = TBXReadResourceMap(file.fork.data(), file.fork.size(), &file.entries);
  manager.lastError = error;
  if (error != noErr)
    return -1;
  file.refNum = manager.nextRefNum;
  // After 32767 comes 1, so a number is never 0 (no file) or -1 (a failed open).
  manager.nextRefNum = manager.nextRefNum == INT16_MAX ? 1 : manager.nextRefNum + 1;
  manager.current = file.refNum;
  manager.files.push_back(std::move(file));
  return manager.current;
}

void CloseResFile(ResFileRefNum refNum) {
  ResourceManagerState &manager = state();
  std::lock_guard<std::mutex> guard(manager.lock);
  auto found = std::find_if(manager.files.begin(), manager.files.end(),
                            [&](const ResourceFile &file) { return file.refNum == refNum; });
  if (found == manager.files.end()) {
    manager.lastError = resFNotFound;
    return;
  }
  // Only handles the file still owns are disposed of. Detached ones have left the map and outlive
  // it.
  for (auto &[handle, entry] : found->handles)
    DisposeHandle(handle);
  found = manager.files.erase(found);
  // With files 1, 2 and 3 open, closing 3 while it is current makes 2 current; closing 1 leaves 3
  // current.
  if (manager.current == refNum)
    manager.current = manager.files.empty() ? 0 : manager.files.back().refNum;
  manager.lastError = noErr;
}

ResFileRefNum CurResFile() {
  ResourceManagerState &manager = state();
  std::lock_guard<std::mutex> guard(manager.lock);
  manager.lastError = noErr;
  return manager.current;
}

void UseResFile(ResFileRefNum refNum) {
  ResourceManagerState &manager = state();
  std::lock_guard<std::mutex> guard(manager.lock);
  // 0 is accepted and selects no file; an unknown number leaves the current file unchanged.
  if (refNum != 0 && fileOf(manager, refNum) == nullptr) {
    manager.lastError = resFNotFound;
    return;
  }
  manager.current = refNum;
  manager.lastError = noErr;
}

ResourceCount Count1Resources(ResType type) {
  ResourceManagerState &manager = state();
  std::lock_guard<std::mutex> guard(manager.lock);
  manager.lastError = noErr;
  const ResourceFile *file = fileOf(manager, manager.current);
  if (file == nullptr)
    return 0;
  const auto count =
      std::count_if(file->entries.begin(), file->entries.end(),
                    [&](const TBXResourceEntry &entry) { return entry.type == type; });
  // Capped before the narrowing cast: 40000 matches are reported as 32767, not as a negative
  // count.
  return static_cast<ResourceCount>(std::min<std::ptrdiff_t>(count, INT16_MAX));
}

void SetResLoad(Boolean load) {
  ResourceManagerState &manager = state();
  std::lock_guard<std::mutex> guard(manager.lock);
  // Consulted only by Get1IndResource; LoadResource reads the data whatever it says. ResError()
  // keeps its earlier value.
  manager.load = load;
}

Handle Get1IndResource(ResType type, ResourceIndex index) {
  ResourceManagerState &manager = state();
  std::lock_guard<std::mutex> guard(manager.lock);
  // Set first, so that each return without a match reports it.
  manager.lastError = resNotFound;
  ResourceFile *file = fileOf(manager, manager.current);
  if (file == nullptr || index < 1)
    return nullptr;
  ResourceIndex seen = 0;
  for (std::size_t entry = 0; entry < file->entries.size(); ++entry) {
    // `seen` advances only on entries of the type. With types A, B, A and index 2 for A, it is 1
    // at entry 0, stays 1 at entry 1 and reaches 2 at entry 2.
    if (file->entries[entry].type != type || ++seen != index)
      continue;
    // One handle per resource, as long as the file owns it.
    for (auto &[handle, owned] : file->handles)
      if (owned == entry) {
        // A handle given out while loading was off is still empty and is filled now. If that
        // fails, the handle is returned all the same, as the caller may already hold it, and
        // ResError() tells of the failure.
        manager.lastError =
            manager.load && GetHandleSize(handle) == 0 && file->entries[entry].length
                ? loadInto(*file, entry, handle)
                : noErr;
        return handle;
      }
    Handle handle = NewHandle(0);
    if (handle == nullptr) {
      manager.lastError = memFullErr;
      return nullptr;
    }
    if (manager.load) {
      if (OSErr error = loadInto(*file, entry, handle); error != noErr) {
        DisposeHandle(handle);
        manager.lastError = error;
        return nullptr;
      }
    }
    // Recorded only after loading succeeded, so the map never holds the handle disposed of above.
    file->handles[handle] = entry;
    manager.lastError = noErr;
    return handle;
  }
  return nullptr;
}

namespace {

// Runs the action on the file and entry of a handle a file still owns, under the lock; the
// action's result becomes ResError(), resNotFound for any other handle.
template <typename Action> void withOwnedHandle(Handle resource, Action action) {
  // The lock is held until the action ends, so the file cannot be closed under it.
  ResourceManagerState &manager = state();
  std::lock_guard<std::mutex> guard(manager.lock);
  ResourceFile *file = nullptr;
  std::size_t entry = 0;
  manager.lastError =
      findHandle(manager, resource, &file, &entry) ? action(*file, entry) : resNotFound;
}

} // namespace

void GetResInfo(Handle resource, ResID *id, ResType *type, Str255 name) {
  withOwnedHandle(resource, [&](ResourceFile &file, std::size_t entry) {
    const TBXResourceEntry &found = file.entries[entry];
    if (id)
      *id = found.id;
    if (type)
      *type = found.type;
    if (name) {
      // A Pascal string: the length in byte 0, then the characters with no terminator. A name of
      // 300 bytes is cut to 255.
      name[0] = static_cast<unsigned char>(std::min<std::size_t>(found.name.size(), 255));
      std::copy_n(found.name.begin(), name[0], name + 1);
    }
    return noErr;
  });
}

void LoadResource(Handle resource) {
  withOwnedHandle(resource, [&](ResourceFile &file, std::size_t entry) {
    // Only an empty handle is filled, so contents the caller has changed are not overwritten.
    return GetHandleSize(resource) == 0 && file.entries[entry].length > 0
               ? loadInto(file, entry, resource)
               : noErr;
  });
}

void DetachResource(Handle resource) {
  withOwnedHandle(resource, [&](ResourceFile &file, std::size_t) {
    // The caller now owns the handle and must dispose of it. Asking for the same resource again
    // makes a new handle.
    file.handles.erase(resource);
    return noErr;
  });
}

void ReleaseResource(Handle resource) {
  withOwnedHandle(resource, [&](ResourceFile &file, std::size_t) {
    // Forgotten as well as disposed of, or closing the file would dispose of it a second time.
    file.handles.erase(resource);
    DisposeHandle(resource);
    return noErr;
  });
}

OSErr ResError() {
  ResourceManagerState &manager = state();
  std::lock_guard<std::mutex> guard(manager.lock);
  // Reading does not clear it. It is shared by the whole process, so a call on another thread may
  // have set it.
  return manager.lastError;
}
