// Part of the Core Services stand-in: the metadata query language as far as this system writes
// it, parsed into a tree that is matched against the facts of one item.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tbxmetadata {

// What a query can ask of an item.
struct ItemFacts {
  std::u16string name;
  bool isFolder = false; // a plain folder: content type public.folder (a package has its own)
  bool invisible = false;
};

// One piece of a name pattern: a literal unit, any run of units, or any one unit.
struct PatternUnit {
  enum Kind { Literal, AnyRun, AnyOne } kind = Literal;
  char16_t unit = 0;
};

struct QueryNode {
  enum Kind { Or, And, Name, FolderType, Invisible } kind = Name;
  std::vector<std::unique_ptr<QueryNode>> children; // Or, And
  std::vector<PatternUnit> pattern;                 // Name, its literals folded as asked
  bool foldCase = false;
  bool foldDiacritics = false;
  bool expected = true; // FolderType: == (true) or != (false); Invisible: the value
};

struct ParsedQuery {
  std::unique_ptr<QueryNode> root;
  bool namesInvisible = false; // the query names kMDItemFSInvisible
};

// The parsed query, or nothing when the text is not understood.
std::optional<ParsedQuery> parseQuery(std::u16string_view text);
bool queryMatches(const QueryNode &node, const ItemFacts &item);

} // namespace tbxmetadata
