// Callbacks installed by id for the rows of a registration table that name none of their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

template <typename Row, typename Callback> class InstalledCallbacks {
public:
  // One slot per row, made at once: installing allocates nothing.
  explicit InstalledCallbacks(std::span<const Row> rows)
      : rows_(rows), installed_(rows.size(), nullptr) {}

  // Installs the callback of the row with this id; false when the table has no such row.
  bool install(int16_t id, Callback callback) {
    const size_t index = indexOf(id);
    if (index == rows_.size())
      return false;
    installed_[index] = callback;
    return true;
  }

  // The row's own callback, else the one installed for its id, else null.
  Callback of(const Row &row) const {
    if (row.callback != nullptr)
      return row.callback;
    const size_t index = indexOf(row.id);
    return index == rows_.size() ? nullptr : installed_[index];
  }

private:
  // The position of the first row with this id, or the number of rows.
  size_t indexOf(int16_t id) const {
    size_t index = 0;
    while (index < rows_.size() && rows_[index].id != id)
      ++index;
    return index;
  }

  std::span<const Row> rows_;
  std::vector<Callback> installed_;
};
