// Regular expressions over ucstring: compiles one expression, matches whole texts against it and
// hands back the texts of the match and its sub-expressions, reporting failures as error texts.
#pragma once

#include "mailplugin/text/ucstring.h"

#include <boost/regex.hpp>

#include <cstdint>
#include <exception>
#include <string>

enum StringRegExSyntax : int32_t {
  regExSyntaxPerl = 0,
  regExSyntaxExtended = 1,
  regExSyntaxEgrep = 2,
  regExSyntaxAwk = 3,
  regExSyntaxBasic = 4,
  regExSyntaxGrep = 5,
  regExSyntaxEmacs = 6,
};

// Why the last setExpression or match failed, for callers that decide on it (the error text is
// for the user).
enum class StringRegExFailure {
  none,
  emptyExpression,
  expressionInvalid,
  noExpression,
  emptyText,
  engineFailed, // the engine gave up (too complex, out of resources)
  noMatch,
};

// RegEx is the compiled-expression type, Match its match results over WideString, the engine's
// string type; CallerString is the caller's string type, carried unit by unit into WideString.
template <class RegEx, class Match, class WideString, class CallerString> class StringRegExT {
public:
  typedef std::vector<CallerString> CallerStringList;

  StringRegExT() = default;
  virtual ~StringRegExT() = default;

  virtual RegEx &mutableRegEx() { return regEx_; }
  virtual const RegEx &regEx() const { return regEx_; }
  virtual Match &mutableRegExMatch() { return regExMatch_; }
  virtual const Match &regExMatch() const { return regExMatch_; }
  virtual WideString &mutableExpressionString() { return expressionString_; }
  virtual const WideString &expressionString() const { return expressionString_; }
  virtual WideString &mutableMatchString() { return matchString_; }
  virtual const WideString &matchString() const { return matchString_; }
  virtual WideString &mutableSearchString() { return searchString_; }
  virtual const WideString &searchString() const { return searchString_; }
  virtual WideString &mutableReplaceString() { return replaceString_; }
  virtual const WideString &replaceString() const { return replaceString_; }
  virtual void setSyntax(StringRegExSyntax syntax) { syntax_ = syntax; }
  virtual StringRegExSyntax syntax() const { return syntax_; }
  virtual std::string &mutableErrorString() { return errorString_; }
  virtual const std::string &errorString() const { return errorString_; }
  StringRegExFailure failure() const { return failure_; }
  virtual CallerStringList &mutableResults() { return results_; }
  virtual const CallerStringList &results() const { return results_; }

  // Compiles expression; false with an error text when it is empty or does not compile.
  // Syntax values outside 1 to 6 select the Perl syntax.
  bool setExpression(const CallerString &expression, StringRegExSyntax syntax,
                     bool caseInsensitive) {
    mutableErrorString().clear();
    failure_ = StringRegExFailure::none;
    if (expression.empty()) {
      mutableErrorString() = "The Regular Expression cannot be empty.";
      failure_ = StringRegExFailure::emptyExpression;
      return false;
    }
    mutableExpressionString() = widen(expression);
    setSyntax(syntax);
    boost::regex_constants::syntax_option_type options = optionsForSyntax(this->syntax());
    if (caseInsensitive)
      options |= boost::regex_constants::icase;
    try {
      mutableRegEx().assign(expressionString().begin(), expressionString().end(), options);
    } catch (const std::exception &error) {
      mutableErrorString() = std::string("Could not compile regular expression: ") + error.what();
    } catch (...) {
      mutableErrorString() = "Could not compile Regular Expression: Unknown Error";
    }
    if (!errorString().empty()) {
      failure_ = StringRegExFailure::expressionInvalid;
      // A failed expression is never matched against: later matches ask for a new one.
      mutableRegEx() = RegEx();
      return false;
    }
    return true;
  }

  // Matches the whole of text; true with the texts of the match and of every sub-expression in
  // results() (empty for one that took no part), false with an error text.
  bool match(const CallerString &text) {
    mutableErrorString().clear();
    failure_ = StringRegExFailure::none;
    if (regEx().empty()) {
      mutableErrorString() = "You must specify a Regular Expression first.";
      failure_ = StringRegExFailure::noExpression;
      return false;
    }
    if (text.empty()) {
      mutableErrorString() = "The Match string is empty.";
      failure_ = StringRegExFailure::emptyText;
      return false;
    }
    mutableMatchString() = widen(text);
    bool matched = false;
    try {
      matched = boost::regex_match(matchString().begin(), matchString().end(), mutableRegExMatch(),
                                   regEx());
    } catch (const std::exception &error) {
      mutableErrorString() = std::string("Could not Match Regular Expression: ") + error.what();
      failure_ = StringRegExFailure::engineFailed;
      return false;
    } catch (...) {
      mutableErrorString() = "Could not Match Regular Expression: Unknown Error";
      failure_ = StringRegExFailure::engineFailed;
      return false;
    }
    if (!matched) {
      mutableErrorString() = "Could not Match string to Regular Expression.";
      failure_ = StringRegExFailure::noMatch;
      return false;
    }
    mutableResults().clear();
    for (size_t index = 0; index < regExMatch().size(); ++index) {
      const auto &subMatch = regExMatch()[static_cast<int>(index)];
      mutableResults().push_back(narrow(subMatch.first, subMatch.second));
    }
    return true;
  }

private:
  static boost::regex_constants::syntax_option_type optionsForSyntax(StringRegExSyntax syntax) {
    switch (syntax) {
    case regExSyntaxExtended:
      return boost::regex_constants::extended;
    case regExSyntaxEgrep:
      return boost::regex_constants::egrep;
    case regExSyntaxAwk:
      return boost::regex_constants::awk;
    case regExSyntaxBasic:
      return boost::regex_constants::basic;
    case regExSyntaxGrep:
      return boost::regex_constants::grep;
    case regExSyntaxEmacs:
      return boost::regex_constants::emacs;
    default:
      return boost::regex_constants::perl;
    }
  }

  // Each unit zero-extended into one wide character; surrogate pairs stay two characters.
  static WideString widen(const CallerString &text) {
    WideString wide;
    wide.reserve(text.size());
    for (auto unit : text)
      wide.push_back(static_cast<typename WideString::value_type>(unit));
    return wide;
  }

  // Each wide character cut back to the caller's unit, which restores the units exactly.
  template <class Iterator> static CallerString narrow(Iterator first, Iterator last) {
    CallerString text;
    for (; first != last; ++first)
      text.push_back(static_cast<typename CallerString::value_type>(*first));
    return text;
  }

  RegEx regEx_;
  Match regExMatch_;
  WideString expressionString_;
  WideString matchString_;
  WideString searchString_;
  WideString replaceString_;
  StringRegExSyntax syntax_ = regExSyntaxPerl;
  std::string errorString_;
  StringRegExFailure failure_ = StringRegExFailure::none;
  CallerStringList results_;
};

typedef StringRegExT<boost::basic_regex<wchar_t, boost::cpp_regex_traits<wchar_t>>,
                     boost::match_results<std::wstring::const_iterator>, std::wstring, ucstring>
    StringRegEx;
