// The metadata query language: a recursive-descent parser over UTF-16 text and the matching of
// names against wildcard patterns, case and diacritics folded through the Core Foundation
// stand-in.
#include "MDQueryLanguage.h"

#include <CoreFoundation/CoreFoundation.h>

namespace tbxmetadata {

namespace {

// Past this depth of parentheses a text is refused rather than parsed.
constexpr int kMaximumNesting = 64;

// Brings text to a comparable form. Patterns are folded while parsing and names while matching,
// both through here, so equal flags give comparable units.
std::u16string folded(std::u16string_view text, bool foldCase, bool foldDiacritics) {
  if (!foldCase && !foldDiacritics)
    return std::u16string(text);
  CFMutableStringRef string = CFStringCreateMutable(nullptr, 0);
  CFStringAppendCharacters(string, reinterpret_cast<const UniChar *>(text.data()),
                           static_cast<CFIndex>(text.size()));
  CFStringCompareFlags flags = 0;
  if (foldCase)
    flags |= kCFCompareCaseInsensitive;
  if (foldDiacritics)
    flags |= kCFCompareDiacriticInsensitive;
  CFStringFold(string, flags, nullptr);
  // The length is read again after folding, since folding can change the number of units.
  std::u16string result(static_cast<size_t>(CFStringGetLength(string)), u'\0');
  CFStringGetCharacters(string, CFRangeMake(0, static_cast<CFIndex>(result.size())),
                        reinterpret_cast<UniChar *>(result.data()));
  CFRelease(string);
  return result;
}

// Reads one text from left to right, once. Or binds loosest, then And, then a comparison or
// parenthesised group, so A || B && C becomes Or(A, And(B, C)). Each level returns null on
// failure, and its callers pass that up to parse().
class Parser {
public:
  explicit Parser(std::u16string_view text) : text_(text) {}

  std::optional<ParsedQuery> parse() {
    ParsedQuery query;
    query.root = disjunction(0);
    skipBlanks();
    // Text left over after a valid expression refuses the whole query, so a prefix is not accepted
    // by itself.
    if (!query.root || failed_ || position_ != text_.size())
      return std::nullopt;
    query.namesInvisible = namesInvisible_;
    return query;
  }

private:
  void skipBlanks() {
    while (position_ < text_.size() && (text_[position_] == u' ' || text_[position_] == u'\t' ||
                                        text_[position_] == u'\r' || text_[position_] == u'\n'))
      ++position_;
  }
  // Blanks are consumed even when the token is absent. There is no word-boundary check: in
  // "kMDItemFSInvisible == 10" the "1" is taken and the remaining "0" is refused by the end check
  // in parse().
  bool take(std::u16string_view token) {
    skipBlanks();
    if (text_.substr(position_, token.size()) != token)
      return false;
    position_ += token.size();
    return true;
  }
  std::unique_ptr<QueryNode> fail() {
    failed_ = true;
    return nullptr;
  }

  // Serves both operators; the kind selects the next tighter level for operands. A lone operand is
  // returned unwrapped, while A && B && C gives one And node with three children, so joined nodes
  // have at least two.
  std::unique_ptr<QueryNode> joined(QueryNode::Kind kind, std::u16string_view joiner, int depth) {
    std::unique_ptr<QueryNode> first = kind == QueryNode::Or ? conjunction(depth) : primary(depth);
    if (!first)
      return fail();
    if (!take(joiner))
      return first;
    auto node = std::make_unique<QueryNode>();
    node->kind = kind;
    node->children.push_back(std::move(first));
    do {
      std::unique_ptr<QueryNode> next = kind == QueryNode::Or ? conjunction(depth) : primary(depth);
      if (!next)
        return fail();
      node->children.push_back(std::move(next));
    } while (take(joiner));
    return node;
  }
  std::unique_ptr<QueryNode> disjunction(int depth) { return joined(QueryNode::Or, u"||", depth); }
  std::unique_ptr<QueryNode> conjunction(int depth) { return joined(QueryNode::And, u"&&", depth); }

  std::unique_ptr<QueryNode> primary(int depth) {
    if (take(u"(")) {
      // Only parentheses raise the depth, which bounds the recursion: 64 nested groups parse and
      // the 65th is refused.
      if (depth >= kMaximumNesting)
        return fail();
      std::unique_ptr<QueryNode> inner = disjunction(depth + 1);
      if (!inner || !take(u")"))
        return fail();
      return inner;
    }
    if (take(u"kMDItemFSName"))
      return nameComparison();
    if (take(u"kMDItemContentType"))
      return folderTypeComparison();
    if (take(u"kMDItemFSInvisible"))
      return invisibleComparison();
    return fail();
  }

  // A quoted value with its escapes kept as pattern units, then its modifiers.
  bool quoted(std::vector<PatternUnit> *units, bool *foldCase, bool *foldDiacritics) {
    skipBlanks();
    if (position_ >= text_.size() || (text_[position_] != u'\'' && text_[position_] != u'"'))
      return false;
    // The value must close with the same quote character that opened it, so the other kind can
    // appear inside unescaped.
    const char16_t quote = text_[position_++];
    for (;;) {
      if (position_ >= text_.size())
        return false;
      const char16_t unit = text_[position_++];
      if (unit == quote)
        break;
      if (unit == u'\\') {
        if (position_ >= text_.size())
          return false;
        // An escaped unit is stored as a literal whatever it is, so \* matches a real asterisk and
        // an escaped quote does not end the value.
        units->push_back({PatternUnit::Literal, text_[position_++]});
      } else if (unit == u'*') {
        units->push_back({PatternUnit::AnyRun, 0});
      } else if (unit == u'?') {
        units->push_back({PatternUnit::AnyOne, 0});
      } else {
        units->push_back({PatternUnit::Literal, unit});
      }
    }
    // Modifiers must follow the closing quote directly. Any lowercase letter other than c or d is
    // refused, as are those two when the caller passes null for their flag.
    while (position_ < text_.size() && text_[position_] >= u'a' && text_[position_] <= u'z') {
      const char16_t modifier = text_[position_++];
      if (modifier == u'c' && foldCase)
        *foldCase = true;
      else if (modifier == u'd' && foldDiacritics)
        *foldDiacritics = true;
      else
        return false;
    }
    return true;
  }

  std::unique_ptr<QueryNode> nameComparison() {
    auto node = std::make_unique<QueryNode>();
    node->kind = QueryNode::Name;
    std::vector<PatternUnit> raw;
    if (!take(u"==") || !quoted(&raw, &node->foldCase, &node->foldDiacritics))
      return fail();
    // Each run of literal units is folded as a whole, as the names it is compared with are.
    for (size_t index = 0; index < raw.size();) {
      // Wildcards pass through unfolded and split the literals into runs: "Re*Port" with c becomes
      // the literals of "re", an AnyRun, then those of "port".
      if (raw[index].kind != PatternUnit::Literal) {
        node->pattern.push_back(raw[index++]);
        continue;
      }
      std::u16string literal;
      while (index < raw.size() && raw[index].kind == PatternUnit::Literal)
        literal.push_back(raw[index++].unit);
      for (char16_t unit : folded(literal, node->foldCase, node->foldDiacritics))
        node->pattern.push_back({PatternUnit::Literal, unit});
    }
    return node;
  }

  std::unique_ptr<QueryNode> folderTypeComparison() {
    auto node = std::make_unique<QueryNode>();
    node->kind = QueryNode::FolderType;
    if (take(u"=="))
      node->expected = true;
    else if (take(u"!="))
      node->expected = false;
    else
      return fail();
    std::vector<PatternUnit> value;
    // Null flags mean that a modifier after the type refuses the query.
    if (!quoted(&value, nullptr, nullptr))
      return fail();
    const std::u16string_view folderType = u"public.folder";
    // Equal lengths let the loop below index both sequences. A wildcard is refused even where it
    // could match, because every unit must be a literal.
    if (value.size() != folderType.size())
      return fail();
    for (size_t index = 0; index < value.size(); ++index)
      if (value[index].kind != PatternUnit::Literal || value[index].unit != folderType[index])
        return fail();
    return node;
  }

  std::unique_ptr<QueryNode> invisibleComparison() {
    auto node = std::make_unique<QueryNode>();
    node->kind = QueryNode::Invisible;
    // The longer token goes first; taking "=" from "==" would leave a second "=" where the value
    // is expected.
    if (!take(u"==") && !take(u"="))
      return fail();
    if (take(u"1"))
      node->expected = true;
    else if (take(u"0"))
      node->expected = false;
    else
      return fail();
    // Set for the whole query wherever the term stands and whichever value it asks for. The walk
    // in MDQuery.cpp then considers invisible items too.
    namesInvisible_ = true;
    return node;
  }

  std::u16string_view text_;
  size_t position_ = 0;
  bool failed_ = false;
  bool namesInvisible_ = false;
};

// Wildcard matching with one point to come back to: the last "*" seen.
bool patternMatches(const std::vector<PatternUnit> &pattern, std::u16string_view name) {
  // Pattern a*b against "acbb": the star is remembered at name index 1, "c" fails against b so the
  // star absorbs it, and the first "b" matches. The pattern is then used up with one unit left, so
  // the star absorbs that "b" as well and the last one completes the match.
  size_t p = 0, n = 0;
  size_t starPattern = std::u16string_view::npos, starName = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p].kind == PatternUnit::AnyRun) {
      starPattern = p++;
      starName = n;
    } else if (p < pattern.size() &&
               (pattern[p].kind == PatternUnit::AnyOne || pattern[p].unit == name[n])) {
      ++p;
      ++n;
    } else if (starPattern != std::u16string_view::npos) {
      // Retries just after the star with one more unit absorbed. Only the latest star is needed,
      // as a longer run there covers what an earlier star could have gained.
      p = starPattern + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  // Trailing stars may match nothing, so "a*" accepts "a".
  while (p < pattern.size() && pattern[p].kind == PatternUnit::AnyRun)
    ++p;
  return p == pattern.size();
}

} // namespace

std::optional<ParsedQuery> parseQuery(std::u16string_view text) {
  // The parser only views the text, but the tree holds its own copies, so the text need not
  // outlive this call.
  return Parser(text).parse();
}

// Evaluates the tree recursively, stopping at the first child that settles an Or or an And.
bool queryMatches(const QueryNode &node, const ItemFacts &item) {
  switch (node.kind) {
  case QueryNode::Or:
    for (const auto &child : node.children)
      if (queryMatches(*child, item))
        return true;
    return false;
  case QueryNode::And:
    for (const auto &child : node.children)
      if (!queryMatches(*child, item))
        return false;
    return true;
  case QueryNode::Name:
    // The name is folded with this node's own flags, so two name tests in one query can differ in
    // case or diacritic handling.
    return patternMatches(node.pattern, folded(item.name, node.foldCase, node.foldDiacritics));
  case QueryNode::FolderType:
    return item.isFolder == node.expected;
  case QueryNode::Invisible:
    return item.invisible == node.expected;
  }
  return false;
}

} // namespace tbxmetadata
