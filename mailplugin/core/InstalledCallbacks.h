// Callbacks installed by id for the rows of a registration table that name none of their own.
#pragma once

#include <cstdint>
#include <map>
#include <span>

template <typename Row, typename Callback> class InstalledCallbacks {
public:
  explicit InstalledCallbacks(std::span<const Row> rows) : rows_(rows) {}

  // Installs the callback of the row with this id; false when the table has no such row.
  bool install(int16_t id, Callback callback) {
    for (const Row &row : rows_) {
      if (row.id == id) {
        installed_[id] = callback;
        return true;
      }
    }
    return false;
  }

  // The row's own callback, else the one installed for its id, else null.
  Callback of(const Row &row) const {
    if (row.callback != nullptr)
      return row.callback;
    const auto found = installed_.find(row.id);
    return found == installed_.end() ? nullptr : found->second;
  }

private:
  std::span<const Row> rows_;
  std::map<int16_t, Callback> installed_;
};
