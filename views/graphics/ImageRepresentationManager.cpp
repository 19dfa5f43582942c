// The set of live image representations, looked up by encoded bytes under one lock.
#include "views/graphics/ImageRepresentationManager.h"

#include <mutex>

IImageRepresentationManager &IImageRepresentationManager::GetInstance() {
  // Never destroyed: images held by other objects that outlive this one give it their
  // representations at exit.
  static auto *instance = new IImageRepresentationManager;
  return *instance;
}

IImageRepresentation IImageRepresentationManager::CreateRepresentationFromRawBits(
    int userType, const void *bytes, std::size_t length, Zenth::QuadChar type) {
  const std::lock_guard lock(mutex_);
  const IImageRepresentation key(userType, bytes, length, type, true);
  if (auto found = representations_.find(key); found != representations_.end()) {
    IImageRepresentation shared = *found;
    shared.AddRef();
    return shared;
  }
  IImageRepresentation decoded(userType, bytes, length, type, false);
  // Input that does not decode is not kept, so that the same bytes given later with another
  // type are decoded again.
  if (decoded.IsNull())
    return decoded;
  decoded.AddRef();
  representations_.insert(decoded);
  return decoded;
}

IImageRepresentation
IImageRepresentationManager::CopyRepresentation(const IImageRepresentation &representation) {
  const std::lock_guard lock(mutex_);
  IImageRepresentation copy = representation;
  copy.AddRef();
  return copy;
}

IImageRepresentation IImageRepresentationManager::CreateRepresentationFromImplementation(
    IImageRepresentationImpl *object) {
  return CopyRepresentation(IImageRepresentation(object));
}

void IImageRepresentationManager::DestroyRepresentation(
    const IImageRepresentation &representation) {
  const std::lock_guard lock(mutex_);
  waitingForRelease_.push_back(representation);
}

void IImageRepresentationManager::FlushUnferefencedImages() {
  const std::lock_guard lock(mutex_);
  for (IImageRepresentation &waiting : waitingForRelease_) {
    if (waiting.IsNull())
      continue;
    auto found = representations_.find(waiting);
    // Equal bytes are not enough: the set must hold this very representation.
    if (found == representations_.end() || !found->SharesWith(waiting))
      continue;
    if (waiting.RemoveRef()) {
      representations_.erase(found);
      waiting.SetToNull();
    }
  }
  waitingForRelease_.clear();
}

std::size_t IImageRepresentationManager::RepresentationCount() {
  const std::lock_guard lock(mutex_);
  return representations_.size();
}
