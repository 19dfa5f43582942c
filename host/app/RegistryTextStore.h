// The texts of the host's registrations, packed one after another into a few large blocks
// instead of a heap block each, so that a start's few hundred registrations fill a handful of
// pages to the brim.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace tbx_host {

class RegistryTextStore {
public:
  RegistryTextStore() = default;
  // A store that was moved from is empty, and what it keeps next goes into blocks of its own.
  RegistryTextStore(RegistryTextStore &&other) noexcept;
  RegistryTextStore &operator=(RegistryTextStore &&other) noexcept;
  RegistryTextStore(const RegistryTextStore &) = delete;
  RegistryTextStore &operator=(const RegistryTextStore &) = delete;

  // A copy of the text that stays at its address as long as the store lives; the empty view for
  // an empty text.
  std::string_view keep(std::string_view text);
  // The bytes of every text kept so far.
  size_t keptBytes() const { return keptBytes_; }

private:
  static constexpr size_t kBlockSize = 4096;

  std::vector<std::unique_ptr<char[]>> blocks_;
  char *free_ = nullptr; // the unused end of the last block of kBlockSize
  size_t room_ = 0;
  size_t keptBytes_ = 0;
};

} // namespace tbx_host
