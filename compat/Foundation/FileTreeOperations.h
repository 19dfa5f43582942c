// Part of the Foundation stand-in (private): removing and copying file trees through
// descriptors, never following links.
#pragma once

#include <functional>
#include <string>

namespace foundation_internal {

// The outcome of a tree operation: 0, or the Linux errno of the first failure and the item it
// happened on.
struct TreeResult {
  int error = 0;
  std::string failedPath;
};

// Asked before each item is removed, with the item's path; false keeps the item.
using RemovalQuestion = std::function<bool(const std::string &path)>;

// Removes the item at path (a link itself, never its target), a folder with its contents. Below
// the item every step works relative to a folder descriptor opened without following links, so
// a folder swapped for a link during the walk is removed as a link.
TreeResult removeTree(const std::string &path, const RemovalQuestion &shouldRemove);

// Copies the item at source to target, which must not exist (EEXIST otherwise, also when it
// appears during the copy); links are copied as links. What was made of a failed copy is
// removed again. A copy that someone renamed away while it was made fails with ENOENT (on the
// target) and is emptied through its descriptor where it stands. A folder whose target lies
// inside it, by what the paths lead to, fails with EINVAL before anything is made.
TreeResult copyTree(const std::string &source, const std::string &target);

} // namespace foundation_internal
