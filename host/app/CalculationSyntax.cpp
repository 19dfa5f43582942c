// Tokenizer and recursive-descent parser of the host's calculation syntax.
#include "host/app/CalculationSyntax.h"

#include <cctype>
#include <strings.h>

namespace tbx_host {
namespace {

// Turns calculation text into a syntax tree in two passes. Tokenizer first cuts the whole text
// into tokens and closes the list with an End token, so a stray character or an unclosed quote
// anywhere is reported before any error of grammar. Parser then walks that list with one index,
// looking a single token ahead, and builds nodes by recursive descent: an expression is one or
// more operands joined by "&", and an operand may hold further expressions in parentheses,
// arguments or a Let. Either pass reports failure by throwing CalculationError with the position
// where it was noticed.
enum class TokenKind {
  End,
  Text,
  Number,
  Name,
  Variable,
  Pilcrow,
  DoubleColon,
  LeftParenthesis,
  RightParenthesis,
  LeftBracket,
  RightBracket,
  Semicolon,
  Ampersand,
  Equals,
  Minus,
};

// For Text the escapes are already resolved, and for Variable the leading "$" or "$$" is kept.
// Punctuation, Pilcrow and End leave text empty, so kind alone tells them apart.
struct Token {
  TokenKind kind = TokenKind::End;
  std::string text;
  // Zero-based offset in bytes, not characters, into the calculation text.
  size_t position = 0;
};

bool startsWithPilcrow(std::string_view text, size_t at) {
  return text.substr(at, kPilcrow.size()) == kPilcrow;
}

// Bytes from 0x80 up are accepted so that UTF-8 letters can stand in names. The pilcrow has to be
// excluded, since its first byte 0xC2 would otherwise start a name or be swallowed by one. The
// caller must check that at is inside the text. The cast matters because std::isalpha is undefined
// for negative char values.
bool isNameStart(std::string_view text, size_t at) {
  auto byte = static_cast<unsigned char>(text[at]);
  return std::isalpha(byte) || byte == '_' || (byte >= 0x80 && !startsWithPilcrow(text, at));
}

bool isNamePart(std::string_view text, size_t at) {
  return isNameStart(text, at) || std::isdigit(static_cast<unsigned char>(text[at]));
}

// Holds only a view, so the text must outlive the tokenizer. The tokens own copies of their
// characters and may outlive both. Each reader starts with at_ on the first character of its token
// and leaves it just past the last.
class Tokenizer {
public:
  explicit Tokenizer(std::string_view text) : text_(text) {}

  std::vector<Token> tokenize() {
    std::vector<Token> tokens;
    for (;;) {
      skipSpaceAndComments();
      Token token;
      token.position = at_;
      // The End token carries the length of the text as its position, which is where errors about
      // missing input point.
      if (at_ >= text_.size()) {
        tokens.push_back(token);
        return tokens;
      }
      char character = text_[at_];
      if (character == '"') {
        token.kind = TokenKind::Text;
        token.text = readText();
      } else if (std::isdigit(static_cast<unsigned char>(character)) ||
                 (character == '.' && at_ + 1 < text_.size() &&
                  std::isdigit(static_cast<unsigned char>(text_[at_ + 1])))) {
        token.kind = TokenKind::Number;
        token.text = readNumber();
      } else if (character == '$') {
        token.kind = TokenKind::Variable;
        token.text = readVariable();
      } else if (startsWithPilcrow(text_, at_)) {
        token.kind = TokenKind::Pilcrow;
        at_ += kPilcrow.size();
      } else if (isNameStart(text_, at_)) {
        token.kind = TokenKind::Name;
        size_t start = at_;
        while (at_ < text_.size() && isNamePart(text_, at_))
          ++at_;
        token.text = std::string(text_.substr(start, at_ - start));
      } else if (text_.substr(at_, 2) == "::") {
        token.kind = TokenKind::DoubleColon;
        at_ += 2;
      } else {
        token.kind = punctuation(character);
        ++at_;
      }
      tokens.push_back(std::move(token));
    }
  }

private:
  // Only classifies and does not advance, so at_ still names the offending character when this
  // throws. The message counts from 1, the error's position from 0.
  TokenKind punctuation(char character) const {
    switch (character) {
    case '(':
      return TokenKind::LeftParenthesis;
    case ')':
      return TokenKind::RightParenthesis;
    case '[':
      return TokenKind::LeftBracket;
    case ']':
      return TokenKind::RightBracket;
    case ';':
      return TokenKind::Semicolon;
    case '&':
      return TokenKind::Ampersand;
    case '=':
      return TokenKind::Equals;
    case '-':
      return TokenKind::Minus;
    default:
      throw CalculationError(kHostErrorOperatorMissing,
                             "unexpected character '" + std::string(1, character) + "' at " +
                                 std::to_string(at_ + 1),
                             at_);
    }
  }

  // Loops because spaces and comments can alternate in any number before the next token.
  void skipSpaceAndComments() {
    while (at_ < text_.size()) {
      char character = text_[at_];
      if (character == ' ' || character == '\t' || character == '\r' || character == '\n') {
        ++at_;
      } else if (text_.substr(at_, 2) == "/*") {
        size_t end = text_.find("*/", at_ + 2);
        if (end == std::string_view::npos)
          throw CalculationError(kHostErrorCommentNotTerminated, {}, at_);
        at_ = end + 2;
      } else if (text_.substr(at_, 2) == "//") {
        // Stops at the line break and leaves it for the outer loop to skip as space.
        while (at_ < text_.size() && text_[at_] != '\r' && text_[at_] != '\n')
          ++at_;
      } else {
        return;
      }
    }
  }

  // Inside quotes: \" is a quote, \\ a backslash, ¶ a carriage return and \¶ the sign itself;
  // any other backslash stays as written.
  std::string readText() {
    // Remembers the opening quote, since an unterminated text is reported there and not at the end
    // of the input.
    size_t start = at_++;
    std::string value;
    while (at_ < text_.size()) {
      char character = text_[at_];
      if (character == '"') {
        ++at_;
        return value;
      }
      // Escapes are resolved before the plain pilcrow test below, which would otherwise turn the
      // sign in "\¶" into a carriage return.
      if (character == '\\' && at_ + 1 < text_.size()) {
        if (text_[at_ + 1] == '"' || text_[at_ + 1] == '\\') {
          value += text_[at_ + 1];
          at_ += 2;
          continue;
        }
        if (startsWithPilcrow(text_, at_ + 1)) {
          value += kPilcrow;
          at_ += 1 + kPilcrow.size();
          continue;
        }
      }
      if (startsWithPilcrow(text_, at_)) {
        value += '\r';
        at_ += kPilcrow.size();
        continue;
      }
      value += character;
      ++at_;
    }
    throw CalculationError(kHostErrorTextNotTerminated, {}, start);
  }

  // Takes at most one point: "1.2.3" gives "1.2" here and ".3" as the next token, which the parser
  // then rejects for want of an operator. The literal stays text, so no digits are lost to
  // rounding.
  std::string readNumber() {
    size_t start = at_;
    bool seenPoint = false;
    while (at_ < text_.size()) {
      char character = text_[at_];
      if (std::isdigit(static_cast<unsigned char>(character))) {
        ++at_;
      } else if (character == '.' && !seenPoint) {
        seenPoint = true;
        ++at_;
      } else {
        break;
      }
    }
    return std::string(text_.substr(start, at_ - start));
  }

  // Returns the name with its prefix, which is what separates "$x" from "$$x" later. The first
  // character after the prefix may be a digit, unlike in a bare name, and a prefix with nothing
  // after it is an error.
  std::string readVariable() {
    size_t start = at_;
    ++at_;
    if (at_ < text_.size() && text_[at_] == '$')
      ++at_;
    size_t nameStart = at_;
    while (at_ < text_.size() && isNamePart(text_, at_))
      ++at_;
    if (at_ == nameStart)
      throw CalculationError(kHostErrorNameMissing, {}, start);
    return std::string(text_.substr(start, at_ - start));
  }

  std::string_view text_;
  size_t at_ = 0;
};

// Needs a token list that ends with End, as tokenize gives it: peek reads tokens_[index_]
// unchecked and relies on that last token. The list is not changed while parsing, so references
// from peek stay valid across take.
class Parser {
public:
  explicit Parser(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

  // The whole list must be used up. A leftover ")" is reported as unbalanced, and any other
  // leftover as a missing operator, as in "a b" or "5 - 3", because "&" is the only operator that
  // joins operands.
  CalculationTree parseWhole() {
    CalculationTree tree = parseExpression();
    const Token &next = peek();
    if (next.kind == TokenKind::RightParenthesis)
      throw CalculationError(kHostErrorUnbalancedParenthesis, {}, next.position);
    if (next.kind != TokenKind::End)
      throw CalculationError(kHostErrorOperatorMissing, {}, next.position);
    return tree;
  }

private:
  const Token &peek() const { return tokens_[index_]; }
  // Does not step past the last token, so reading on at the end yields End again instead of
  // running off the list.
  Token take() { return tokens_[index_ < tokens_.size() - 1 ? index_++ : index_]; }

  // Running out of input gets its own codes: a missing ")" counts as unbalanced, anything else as
  // an unexpected end. The caller's code applies only when some other token stands in the way.
  void expect(TokenKind kind, HostErrorCode codeWhenWrong) {
    const Token &next = peek();
    if (next.kind == kind) {
      take();
      return;
    }
    if (next.kind == TokenKind::End)
      throw CalculationError(kind == TokenKind::RightParenthesis ? kHostErrorUnbalancedParenthesis
                                                                 : kHostErrorUnexpectedEnd,
                             {}, next.position);
    throw CalculationError(codeWhenWrong, {}, next.position);
  }

  static CalculationTree makeNode(CalculationNode::Kind kind, std::string text, size_t position) {
    auto node = std::make_unique<CalculationNode>();
    node->kind = kind;
    node->text = std::move(text);
    node->position = position;
    return node;
  }

  // A lone operand is returned as it is. A chain becomes one flat node, so "a & b & c" has three
  // children and a long chain adds no depth; only parentheses, as in "a & (b & c)", nest.
  CalculationTree parseExpression() {
    CalculationTree first = parseOperand();
    if (peek().kind != TokenKind::Ampersand)
      return first;
    // Reads the position of first before the next line moves it away.
    auto concatenation = makeNode(CalculationNode::Kind::Concatenation, {}, first->position);
    concatenation->children.push_back(std::move(first));
    while (peek().kind == TokenKind::Ampersand) {
      take();
      concatenation->children.push_back(parseOperand());
    }
    return concatenation;
  }

  // Deep nesting ends in an error rather than in the end of the stack.
  struct DepthGuard {
    explicit DepthGuard(Parser &parser, size_t position) : parser_(parser) {
      if (++parser_.depth_ > kMaximumDepth)
        throw CalculationError(kHostErrorCalculation, "the calculation is nested too deeply",
                               position);
    }
    ~DepthGuard() { --parser_.depth_; }
    Parser &parser_;
  };
  // Limits the operands open at one time: a literal inside 199 pairs of parentheses is the 200th
  // and still parses, while one more pair throws. Arguments, Let values and Let bodies count too,
  // since they also pass through parseOperand. Siblings do not add up, because the guard counts
  // down when an operand is done.
  static constexpr int kMaximumDepth = 200;

  CalculationTree parseOperand() {
    DepthGuard guard(*this, peek().position);
    Token token = take();
    switch (token.kind) {
    case TokenKind::Text:
      return makeNode(CalculationNode::Kind::Text, token.text, token.position);
    case TokenKind::Number:
      return makeNode(CalculationNode::Kind::Number, token.text, token.position);
    case TokenKind::Pilcrow:
      return makeNode(CalculationNode::Kind::Text, "\r", token.position);
    case TokenKind::Variable:
      return makeNode(CalculationNode::Kind::Variable, token.text, token.position);
    case TokenKind::Minus: {
      // Minus is a sign for a number literal, not an operator. "- 5" becomes the single Number
      // node "-5", while "-$x" and "-(5)" fail with value expected.
      Token number = take();
      if (number.kind != TokenKind::Number)
        throw CalculationError(number.kind == TokenKind::End ? kHostErrorUnexpectedEnd
                                                             : kHostErrorValueExpected,
                               {}, number.position);
      return makeNode(CalculationNode::Kind::Number, "-" + number.text, token.position);
    }
    case TokenKind::LeftParenthesis: {
      CalculationTree inner = parseExpression();
      expect(TokenKind::RightParenthesis, kHostErrorOperatorMissing);
      // Parentheses leave no node of their own; the grouping shows only in the shape of the tree.
      return inner;
    }
    case TokenKind::Name:
      return parseNamed(token);
    case TokenKind::End:
      throw CalculationError(kHostErrorUnexpectedEnd, {}, token.position);
    case TokenKind::RightParenthesis:
      throw CalculationError(kHostErrorUnbalancedParenthesis, {}, token.position);
    default:
      throw CalculationError(kHostErrorValueExpected, {}, token.position);
    }
  }

  // Decides by the token after the name: "::" makes a field, "(" a call or Let, and anything else
  // a bare name. "Let" without a parenthesis is therefore an ordinary name.
  CalculationTree parseNamed(const Token &name) {
    if (peek().kind == TokenKind::DoubleColon) {
      take();
      Token field = take();
      if (field.kind != TokenKind::Name)
        throw CalculationError(kHostErrorNameMissing, {}, field.position);
      auto node = makeNode(CalculationNode::Kind::Field, name.text, name.position);
      node->field = field.text;
      return node;
    }
    if (peek().kind != TokenKind::LeftParenthesis)
      return makeNode(CalculationNode::Kind::Name, name.text, name.position);
    take();
    if (strcasecmp(name.text.c_str(), "Let") == 0)
      return parseLet(name);
    auto call = makeNode(CalculationNode::Kind::Call, name.text, name.position);
    // Handles "f()" apart, because parseExpression would take the ")" as an operand and report it
    // as unbalanced. The same happens for an empty last argument, as in "f(a;)".
    if (peek().kind == TokenKind::RightParenthesis) {
      take();
      return call;
    }
    call->children.push_back(parseExpression());
    while (peek().kind == TokenKind::Semicolon) {
      take();
      call->children.push_back(parseExpression());
    }
    expect(TokenKind::RightParenthesis, kHostErrorOperatorMissing);
    return call;
  }

  // Let ( name = value ; body ) and Let ( [ name = value ; … ] ; body ).
  CalculationTree parseLet(const Token &name) {
    auto let = makeNode(CalculationNode::Kind::Let, name.text, name.position);
    // Without brackets exactly one binding is read. In "Let(a = 1; b = 2; a)" the second part is
    // parsed as the body "b", and the "=" after it is then an error.
    if (peek().kind == TokenKind::LeftBracket) {
      take();
      parseBinding(*let);
      while (peek().kind == TokenKind::Semicolon) {
        take();
        parseBinding(*let);
      }
      expect(TokenKind::RightBracket, kHostErrorOperatorMissing);
    } else {
      parseBinding(*let);
    }
    expect(TokenKind::Semicolon, kHostErrorOperatorMissing);
    let->children.push_back(parseExpression());
    expect(TokenKind::RightParenthesis, kHostErrorOperatorMissing);
    return let;
  }

  // Appends to the bindings in written order.
  void parseBinding(CalculationNode &let) {
    Token target = take();
    if (target.kind != TokenKind::Name && target.kind != TokenKind::Variable)
      throw CalculationError(target.kind == TokenKind::End ? kHostErrorUnexpectedEnd
                                                           : kHostErrorNameMissing,
                             {}, target.position);
    // Compares names without regard to ASCII case, so "a" and "A" clash. The prefix is part of the
    // name, so "a" and "$a" do not. A nested Let has its own node and may use the same names
    // again.
    for (const auto &binding : let.bindings) {
      if (strcasecmp(binding.first.c_str(), target.text.c_str()) == 0)
        throw CalculationError(kHostErrorLetVariableDefined, {}, target.position);
    }
    expect(TokenKind::Equals, kHostErrorOperatorMissing);
    let.bindings.emplace_back(target.text, parseExpression());
  }

public:
  // "( a ; b )" or nothing at all: the parameters of a script step.
  std::vector<CalculationTree> parseParameterList() {
    std::vector<CalculationTree> parameters;
    if (peek().kind == TokenKind::End)
      return parameters;
    expect(TokenKind::LeftParenthesis, kHostErrorOperatorMissing);
    if (peek().kind == TokenKind::RightParenthesis) {
      take();
    } else {
      parameters.push_back(parseExpression());
      while (peek().kind == TokenKind::Semicolon) {
        take();
        parameters.push_back(parseExpression());
      }
      expect(TokenKind::RightParenthesis, kHostErrorOperatorMissing);
    }
    // Nothing may follow the closing parenthesis.
    if (peek().kind != TokenKind::End)
      throw CalculationError(kHostErrorOperatorMissing, {}, peek().position);
    return parameters;
  }

private:
  std::vector<Token> tokens_;
  size_t index_ = 0;
  int depth_ = 0;
};

} // namespace

CalculationTree parseCalculation(std::string_view text) {
  Tokenizer tokenizer(text);
  std::vector<Token> tokens = tokenizer.tokenize();
  // Only the End token means the text was blank or held just comments. That is a valid calculation
  // with an empty text as its result, whereas the parser would report an unexpected end.
  if (tokens.size() == 1) {
    auto empty = std::make_unique<CalculationNode>();
    empty->kind = CalculationNode::Kind::Text;
    return empty;
  }
  Parser parser(std::move(tokens));
  return parser.parseWhole();
}

std::vector<CalculationTree> parseParameterList(std::string_view text) {
  Tokenizer tokenizer(text);
  Parser parser(tokenizer.tokenize());
  return parser.parseParameterList();
}

} // namespace tbx_host
