// Packing registration texts into blocks.
#include "host/app/RegistryTextStore.h"

#include <algorithm>
#include <utility>

namespace tbx_host {

RegistryTextStore::RegistryTextStore(RegistryTextStore &&other) noexcept
    : blocks_(std::move(other.blocks_)), free_(std::exchange(other.free_, nullptr)),
      room_(std::exchange(other.room_, 0)), keptBytes_(std::exchange(other.keptBytes_, 0)) {
  other.blocks_.clear();
}

RegistryTextStore &RegistryTextStore::operator=(RegistryTextStore &&other) noexcept {
  if (this != &other) {
    blocks_ = std::move(other.blocks_);
    other.blocks_.clear();
    free_ = std::exchange(other.free_, nullptr);
    room_ = std::exchange(other.room_, 0);
    keptBytes_ = std::exchange(other.keptBytes_, 0);
  }
  return *this;
}

std::string_view RegistryTextStore::keep(std::string_view text) {
  if (text.empty())
    return {};
  keptBytes_ += text.size();
  if (text.size() > room_) {
    // A text of half a block or more gets a block of its own, so that the room left in the
    // current block still takes the small texts that follow.
    if (text.size() >= kBlockSize / 2) {
      // Not value-initialised: the bytes are written once, by the copy below.
      blocks_.emplace_back(new char[text.size()]);
      std::copy(text.begin(), text.end(), blocks_.back().get());
      return {blocks_.back().get(), text.size()};
    }
    blocks_.emplace_back(new char[kBlockSize]);
    free_ = blocks_.back().get();
    room_ = kBlockSize;
  }
  char *copy = free_;
  std::copy(text.begin(), text.end(), copy);
  free_ += text.size();
  room_ -= text.size();
  return {copy, text.size()};
}

} // namespace tbx_host
