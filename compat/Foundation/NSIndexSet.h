// Stands in for Foundation's NSIndexSet and NSMutableIndexSet: a sorted set of indexes.
#pragma once

#include <Foundation/NSObject.h>

#include <set>

// Keeps indexes in a std::set, which gives the ascending order and drops duplicates. The first and
// last index are therefore read from its two ends, and adding an index twice leaves the count
// unchanged. Removing an absent index does nothing.
class NSIndexSet : public NSObject {
public:
  NSIndexSet() = default;
  explicit NSIndexSet(std::set<NSUInteger> indexes) : indexes_(std::move(indexes)) {}

  static NSRef<NSIndexSet *> indexSet() { return NSObject::make<NSIndexSet>(); }
  static NSRef<NSIndexSet *> indexSetWithIndex(NSUInteger index) {
    return NSObject::make<NSIndexSet>(std::set<NSUInteger>{index});
  }

  NSUInteger count() const { return indexes_.size(); }
  // NSNotFound when the set is empty.
  NSUInteger firstIndex() const { return indexes_.empty() ? NSNotFound : *indexes_.begin(); }
  NSUInteger lastIndex() const { return indexes_.empty() ? NSNotFound : *indexes_.rbegin(); }
  bool containsIndex(NSUInteger index) const { return indexes_.count(index) != 0; }
  // In ascending order.
  const std::set<NSUInteger> &indexes() const { return indexes_; }

  void addIndex(NSUInteger index) { indexes_.insert(index); }
  void removeIndex(NSUInteger index) { indexes_.erase(index); }
  void removeAllIndexes() { indexes_.clear(); }

private:
  std::set<NSUInteger> indexes_;
};

// Both names mean one type, so the mutators can be called through either and a shared set can
// change under its other holders.
typedef NSIndexSet NSMutableIndexSet;
