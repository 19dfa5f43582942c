// The script form of user actions, one a line:
//
//   <window> <verb> [arguments]
//
// <window> is a title in double quotes (\" and \\ escape) or the word key (the key window).
// Controls are #<tag>, a title in double quotes, or focus. Verbs:
//   click C | press C | release C | double-click C [ROW]
//   type "TEXT" | paste "TEXT" | key Return|Escape|Tab|Backtab|Delete|Space
//   hold [shift] [control] [option] [command]      (no names: every key up)
//   choose C "ITEM" | context-menu C ["A>B"] | menu "A>B" | dismiss-menu
//   select-row C ROW | edit-cell C ROW "TEXT"
//   close | resize WIDTH HEIGHT | make-key
//   choose-files "PATH"... | browse "FOLDER" | cancel | answer "BUTTON" | snapshot "FILE.png"
//   drop-files "PATH"...                           (a folder's path may end in /)
//   drop-mail "MAILBOX" ID...                      (messages dragged from the mail application)
// Blank lines and lines starting with # are skipped.
#include <AppKit/driver/TBXUserActions.h>

#include <charconv>
#include <fstream>
#include <sstream>

namespace {

// Keeps whether the word stood in quotes, since the text alone no longer shows it: a quoted "key"
// is a window title, a bare key is the key window.
struct Token {
  std::string text;
  bool quoted;
};

// Splits at spaces and tabs. A quoted text may hold both, and may be empty and still count as a
// word.
bool tokenize(const std::string &line, std::vector<Token> &tokens, std::string &error) {
  std::size_t at = 0;
  while (at < line.size()) {
    if (line[at] == ' ' || line[at] == '\t') {
      ++at;
      continue;
    }
    Token token{"", line[at] == '"'};
    if (token.quoted) {
      ++at;
      bool closed = false;
      for (; at < line.size(); ++at) {
        // A backslash stands for the character after it, whichever that is, so \n gives the letter
        // n and not a line break.
        if (line[at] == '\\' && at + 1 < line.size()) {
          token.text += line[++at];
        } else if (line[at] == '"') {
          closed = true;
          ++at;
          break;
        } else {
          token.text += line[at];
        }
      }
      if (!closed) {
        // An open quote is an error because it would otherwise swallow the rest of the line,
        // arguments included.
        error = "a quoted text is not closed";
        return false;
      }
    } else {
      // Only a blank ends a bare word; a quote or backslash within it is kept as it is.
      while (at < line.size() && line[at] != ' ' && line[at] != '\t')
        token.text += line[at++];
    }
    tokens.push_back(token);
  }
  return true;
}

// Accepts a bare word that is a number to its last character: 12 and -3 pass, while 12a, a quoted
// "12" and a number too large for the type do not. The value may have been written even when the
// answer is false, so callers must drop it then.
bool parseInteger(const Token &token, NSInteger &value) {
  const char *end = token.text.data() + token.text.size();
  auto [stop, problem] = std::from_chars(token.text.data(), end, value);
  return !token.quoted && problem == std::errc() && stop == end;
}

std::string controlOf(const Token &token) {
  return token.text;
}

// Turns the words of one line into an action. It checks the form only; whether the window,
// control, row or key exists shows when the action is delivered.
bool parseLine(const std::vector<Token> &tokens, TBXUIAction &action, std::string &error) {
  if (tokens.size() < 2) {
    error = "a line names a window and an action";
    return false;
  }
  if (!tokens[0].quoted && tokens[0].text != "key") {
    error = "the window is a title in double quotes or the word key";
    return false;
  }
  // An empty window name is how the action says the key window.
  action.window = tokens[0].quoted ? tokens[0].text : std::string();
  const std::string &verb = tokens[1].text;
  // The arguments without window and verb, so rest[0] is the first word after the verb.
  const std::vector<Token> rest(tokens.begin() + 2, tokens.end());
  // Checks the number of arguments and sets the error. Each branch calls it before reading from
  // the arguments, apart from hold, which takes any number of them.
  auto needs = [&](std::size_t minimum, std::size_t maximum) {
    if (rest.size() >= minimum && rest.size() <= maximum)
      return true;
    error = "\"" + verb + "\" takes " + std::to_string(minimum) +
            (maximum != minimum ? " to " + std::to_string(maximum) : std::string()) + " arguments";
    return false;
  };
  using Kind = TBXUIActionKind;
  action.number = 0;
  if (verb == "click" || verb == "press" || verb == "release") {
    if (!needs(1, 1))
      return false;
    action.kind = verb == "click" ? Kind::Click : verb == "press" ? Kind::Press : Kind::Release;
    action.control = controlOf(rest[0]);
  } else if (verb == "double-click") {
    if (!needs(1, 2))
      return false;
    action.kind = Kind::DoubleClick;
    action.control = controlOf(rest[0]);
    // A negative number means that no row was given, and delivery then double-clicks the middle of
    // the control. Zero would not do, as it is a row.
    action.number = -1;
    if (rest.size() == 2 && !parseInteger(rest[1], action.number)) {
      error = "the row is a number";
      return false;
    }
  } else if (verb == "type" || verb == "paste") {
    if (!needs(1, 1))
      return false;
    action.kind = verb == "type" ? Kind::Type : Kind::Paste;
    action.texts = {rest[0].text};
  } else if (verb == "key") {
    if (!needs(1, 1))
      return false;
    action.kind = Kind::Key;
    action.texts = {rest[0].text};
  } else if (verb == "hold") {
    // No names is a valid form that lets every key up. The names themselves are checked on
    // delivery.
    action.kind = Kind::Hold;
    for (const Token &token : rest)
      action.texts.push_back(token.text);
  } else if (verb == "choose") {
    if (!needs(2, 2))
      return false;
    action.kind = Kind::ChooseFromList;
    action.control = controlOf(rest[0]);
    action.texts = {rest[1].text};
  } else if (verb == "context-menu") {
    if (!needs(1, 2))
      return false;
    action.kind = Kind::ContextMenu;
    action.control = controlOf(rest[0]);
    // Without an item the texts stay empty, which makes delivery open the menu instead of choosing
    // from it.
    if (rest.size() == 2)
      action.texts = {rest[1].text};
  } else if (verb == "menu") {
    if (!needs(1, 1))
      return false;
    action.kind = Kind::ChooseMenuItem;
    action.texts = {rest[0].text};
  } else if (verb == "dismiss-menu" || verb == "close" || verb == "make-key" || verb == "cancel") {
    if (!needs(0, 0))
      return false;
    action.kind = verb == "dismiss-menu" ? Kind::DismissMenu
                  : verb == "close"      ? Kind::CloseBox
                  : verb == "make-key"   ? Kind::MakeKey
                                         : Kind::CancelPanel;
  } else if (verb == "select-row" || verb == "edit-cell") {
    // The bounds are equal, so the count is exact: two words for select-row, three for edit-cell
    // with its text.
    if (!needs(verb == "select-row" ? 2 : 3, verb == "select-row" ? 2 : 3))
      return false;
    action.kind = verb == "select-row" ? Kind::SelectRow : Kind::EditTableCell;
    action.control = controlOf(rest[0]);
    if (!parseInteger(rest[1], action.number)) {
      error = "the row is a number";
      return false;
    }
    if (verb == "edit-cell")
      action.texts = {rest[2].text};
  } else if (verb == "resize") {
    if (!needs(2, 2))
      return false;
    action.kind = Kind::Resize;
    // "resize 640 480" puts 640 in the number and 480 in the second number, the order delivery
    // reads them in.
    if (!parseInteger(rest[0], action.number) || !parseInteger(rest[1], action.number2)) {
      error = "the size is two numbers";
      return false;
    }
  } else if (verb == "choose-files" || verb == "drop-files" || verb == "drop-mail") {
    // Every word a text: the files chosen or dropped, or a mailbox and its messages.
    if (!needs(verb == "drop-mail" ? 2 : 1, 1000))
      return false;
    action.kind = verb == "choose-files" ? Kind::ChooseFiles
                  : verb == "drop-files" ? Kind::DropFiles
                                         : Kind::DropMail;
    // The order is kept because delivery of a mail drop reads the first text as the mailbox and
    // the rest as ids. The minimum of two arguments guarantees the mailbox and one message.
    for (const Token &token : rest)
      action.texts.push_back(token.text);
  } else if (verb == "browse") {
    if (!needs(1, 1))
      return false;
    action.kind = Kind::BrowseFolder;
    action.texts = {rest[0].text};
  } else if (verb == "answer") {
    if (!needs(1, 1))
      return false;
    action.kind = Kind::AnswerAlert;
    action.texts = {rest[0].text};
  } else if (verb == "snapshot") {
    if (!needs(1, 1))
      return false;
    action.kind = Kind::Snapshot;
    action.texts = {rest[0].text};
  } else {
    error = "unknown action \"" + verb + "\"";
    return false;
  }
  return true;
}

} // namespace

// Takes a script as a whole or not at all: each line is parsed before the first action is queued,
// so an error in the last line leaves nothing queued.
bool TBXUIQueueScript(const std::string &script, std::string &error) {
  std::vector<TBXUIAction> actions;
  std::istringstream lines(script);
  std::string line;
  std::size_t number = 0;
  while (std::getline(lines, line)) {
    // Counts blank lines and comments too, so that the number in an error matches what a text
    // editor shows.
    ++number;
    // A UTF-8 byte order mark can stand only at the start of the script. Left in place, it would
    // become part of the first word and spoil the window name.
    if (number == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0)
      line.erase(0, 3);
    // Lines ending in CR LF keep the CR after getline, and it would otherwise stick to the last
    // bare word: "resize 640 480" would fail on its height.
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    const std::size_t first = line.find_first_not_of(" \t");
    // A # opens a comment only as the first character after any indent; further on it begins a
    // control's tag.
    if (first == std::string::npos || line[first] == '#')
      continue;
    std::vector<Token> tokens;
    // A fresh action for each line, so no text or number carries over from the line before.
    TBXUIAction action;
    std::string problem;
    if (!tokenize(line, tokens, problem) || !parseLine(tokens, action, problem)) {
      error = "line " + std::to_string(number) + ": " + problem;
      return false;
    }
    actions.push_back(std::move(action));
  }
  // Queued in the order of the lines, once all of them have parsed.
  for (TBXUIAction &action : actions)
    TBXUIQueue(std::move(action));
  return true;
}

bool TBXUIQueueScriptFile(const std::string &path, std::string &error) {
  // Binary mode hands the bytes over unchanged on every platform; the parser deals with line
  // endings and the byte order mark itself.
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = "cannot read the user-action script " + path;
    return false;
  }
  std::ostringstream contents;
  contents << file.rdbuf();
  if (!TBXUIQueueScript(contents.str(), error)) {
    error = path + ", " + error;
    return false;
  }
  return true;
}
