// The tabrix command line over the plug-in host.
#include "host/app/HostCommandLine.h"

#include "host/app/HostUserInterface.h"
#include "host/app/HostValueBridge.h"
#include "host/app/PluginHost.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string_view>
#include <strings.h>

namespace tbx_host {
namespace {

constexpr const char *kUsage =
    "usage: tabrix [--plugins DIR] [--db FILE.sqlite [--create-db]] [--api-version N]\n"
    "              [--product N] [--version-text TEXT] [--session ID] [--layout TABLE]\n"
    "              [--ui-script FILE] [--ui-snapshots DIR] [--document-window TITLE] COMMAND\n"
    "commands:\n"
    "  eval CALCULATION...   evaluates each calculation and prints its result\n"
    "  run SCRIPT            runs a file of calculations and steps, one a line; a step is\n"
    "                        written Perform \"<step name>\" (param; param); # starts a comment\n"
    "  functions             lists the loaded plug-ins and what they registered\n"
    "  functions --help NAME prints the prototype and help text a plug-in registered for\n"
    "                        the function or script step NAME\n"
    "The current record of a table is its first row; --layout names the current layout's\n"
    "table (default: the database's first table). --db opens an existing SQLite file;\n"
    "with --create-db a missing file is created empty. Without --db the database is empty\n"
    "and kept in memory.\n"
    "--ui-script plays user actions (one a line) into the dialogs the plug-ins show; without\n"
    "it a dialog ends at once, unanswered. --ui-snapshots writes a PNG of every window when it\n"
    "is first shown. --document-window shows the database's document window under that\n"
    "title (drop zones go over it; the script's drop-files and drop-mail lines drop on it\n"
    "between commands).\n"
    "Guides, in the source tree: README.md, then docs/tabrix.md (this program), docs/mail.md,\n"
    "docs/files.md, docs/companion.md, docs/pagewright.md, docs/views.md, docs/stand-ins.md\n"
    "and docs/development.md.\n";

// The parsed arguments. An empty uiScript, uiSnapshots or documentWindow means the option was not
// given; command and the number of operands are already checked when parseCommandLine returns one.
struct CommandLine {
  HostSettings settings;
  std::string uiScript;
  std::string uiSnapshots;
  std::string documentWindow;
  std::string command;
  std::vector<std::string> operands;
};

// The whole text must be the number: "12x", " 12", "+12" and an empty text all fail, as does a
// value too large for the type. On such an overflow the number keeps its earlier value.
template <typename Number> bool parseNumber(const std::string &text, Number &number) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  return error == std::errc() && end == text.data() + text.size();
}

// Options come first, then the command, then its operands. Any mistake is written to err and gives
// nullopt, which runCommandLine turns into exit status 2.
std::optional<CommandLine> parseCommandLine(const std::vector<std::string> &arguments,
                                            std::ostream &err) {
  CommandLine line;
  size_t index = 0;
  for (; index < arguments.size(); ++index) {
    const std::string &option = arguments[index];
    // The first argument without "--" ends the options, so whatever follows the command is an
    // operand even if it starts with "--". That is how "functions --help NAME" reaches the check
    // below.
    if (option.rfind("--", 0) != 0)
      break;
    // This option stands alone, so it is handled before the code that insists on a following value
    // and consumes it.
    if (option == "--create-db") {
      line.settings.createDatabase = true;
      continue;
    }
    if (index + 1 >= arguments.size()) {
      err << "tabrix: the option " << option << " needs a value\n" << kUsage;
      return std::nullopt;
    }
    // The next argument is taken whatever it looks like: after --db, even "--create-db" would be
    // the file's path.
    const std::string &value = arguments[++index];
    bool valid = true;
    int number = 0;
    if (option == "--plugins") {
      line.settings.pluginsFolder = value;
    } else if (option == "--db") {
      line.settings.databasePath = value;
    } else if (option == "--api-version") {
      // The number is read as an int and range-checked before it is trusted in the narrower field:
      // 40000 parses, fails the check and ends the parse, so its truncated cast is never used.
      valid = parseNumber(value, number) && number >= -32768 && number <= 32767;
      line.settings.extensionVersion = static_cast<int16_t>(number);
    } else if (option == "--product") {
      valid = parseNumber(value, number) && number >= 0 && number <= 255;
      line.settings.productCode = static_cast<uint8_t>(number);
    } else if (option == "--version-text") {
      line.settings.versionText = value;
    } else if (option == "--layout") {
      line.settings.layoutTable = value;
    } else if (option == "--ui-script") {
      line.uiScript = value;
    } else if (option == "--ui-snapshots") {
      line.uiSnapshots = value;
    } else if (option == "--document-window") {
      line.documentWindow = value;
    } else if (option == "--session") {
      valid = parseNumber(value, line.settings.sessionId);
    } else {
      err << "tabrix: unknown option " << option << "\n" << kUsage;
      return std::nullopt;
    }
    if (!valid) {
      err << "tabrix: the option " << option << " takes a number in range, not \"" << value
          << "\"\n";
      return std::nullopt;
    }
  }
  // Checked after the loop, so that --create-db may stand before or after --db.
  if (line.settings.createDatabase && line.settings.databasePath.empty()) {
    err << "tabrix: --create-db needs --db FILE\n" << kUsage;
    return std::nullopt;
  }
  if (index >= arguments.size()) {
    err << "tabrix: no command given\n" << kUsage;
    return std::nullopt;
  }
  line.command = arguments[index++];
  line.operands.assign(arguments.begin() + static_cast<std::ptrdiff_t>(index), arguments.end());
  if (line.command == "eval" && line.operands.empty()) {
    err << "tabrix: eval needs at least one calculation\n";
    return std::nullopt;
  }
  if (line.command == "run" && line.operands.size() != 1) {
    err << "tabrix: run needs exactly one script file\n";
    return std::nullopt;
  }
  // Either no operands or exactly two. runCommandLine relies on this when it reads operands[1]
  // after testing just that there are operands.
  if (line.command == "functions" && !line.operands.empty() &&
      (line.operands.size() != 2 || line.operands[0] != "--help")) {
    err << "tabrix: functions takes no operands but --help NAME\n";
    return std::nullopt;
  }
  // runCommandLine treats a command that is neither functions nor eval as run, so an unknown name
  // has to be stopped here.
  if (line.command != "eval" && line.command != "run" && line.command != "functions") {
    err << "tabrix: unknown command " << line.command << "\n" << kUsage;
    return std::nullopt;
  }
  return line;
}

// Writes the text as it is, but for line breaks: the host writes them as carriage returns, a
// terminal wants line feeds. The text comes in pieces small enough to copy and write at once.
void writePrintable(std::ostream &out, std::string_view text) {
  std::string lines(text);
  // memchr finds the line breaks many bytes at a time, where a loop over the bytes takes each.
  char *const end = lines.data() + lines.size();
  // Each search starts behind the last replaced byte. After a break at the very end the remaining
  // length is 0, memchr returns null and the loop ends; an empty text ends it the same way.
  for (char *at = lines.data(); (at = static_cast<char *>(std::memchr(at, '\r', end - at)));)
    *at++ = '\n';
  out.write(lines.data(), static_cast<std::streamsize>(lines.size()));
}

// A value's text and a line feed.
void writeLine(std::ostream &out, const CalculationValue &value) {
  // A carriage return is a single byte, so it can't be split between two pieces and each piece can
  // be converted on its own.
  writeTextOfValue(value, [&out](std::string_view piece) { writePrintable(out, piece); });
  out.put('\n');
}

// Without a carriage return, find gives npos and the whole text is returned. The result is a view
// into the caller's text.
std::string_view firstLine(std::string_view text) {
  return text.substr(0, text.find('\r'));
}

// A stream of its own keeps the hex and uppercase settings from sticking to the output stream; 255
// gives "0xFF".
std::string hexadecimal(uint32_t value) {
  std::ostringstream stream;
  stream << "0x" << std::uppercase << std::hex << value;
  return stream.str();
}

// Runs statements one after another on one host and reports each of them. It keeps references, so
// the host and both streams must outlive it.
class Session {
public:
  Session(PluginHost &host, std::ostream &out, std::ostream &err)
      : host_(host), out_(out), err_(err) {}

  // A failed calculation still writes a "?" line to out, so the results stay in step with the
  // calculations while the reason goes to err.
  bool evaluate(const std::string &calculation) {
    CalculationOutcome outcome = host_.evaluate(calculation);
    bool succeeded = outcome.error == kHostNoError;
    if (succeeded) {
      writeLine(out_, outcome.value);
    } else {
      out_ << "?\n";
      err_ << "tabrix: " << hostErrorLine(outcome.error, outcome.detail) << "\n";
    }
    afterCommand();
    return succeeded;
  }

  // Perform "<step name>" (param; param): the step's result, then its error code.
  bool perform(const std::string &line, size_t lineNumber) {
    // Without a quote, open + 1 wraps around to 0 and the loop scans the whole line. The name
    // gathered that way is discarded, because the check after the loop rejects the line.
    size_t open = line.find('"');
    std::string name;
    size_t at = open + 1;
    for (; at < line.size() && line[at] != '"'; ++at) {
      // A backslash takes the next character literally, so "Say \"hi\"" names the step Say "hi". A
      // backslash at the end of the line stands for itself.
      if (line[at] == '\\' && at + 1 < line.size())
        ++at;
      name += line[at];
    }
    if (open == std::string::npos || at >= line.size()) {
      err_ << "tabrix: line " << lineNumber
           << ": a step is written Perform \"<step name>\" (param; param)\n";
      return false;
    }
    // Everything behind the closing quote, parentheses included, goes to the host unparsed.
    CalculationOutcome outcome = host_.performScriptStep(name, line.substr(at + 1));
    // A step that ran and answered with an error code is no failure here: its result and "error N"
    // are printed and the script counts as succeeding. An unknown step or an error with a detail
    // text makes it fail.
    if (outcome.error == kHostErrorCommandUnknown || !outcome.detail.empty()) {
      out_ << "?\n";
      err_ << "tabrix: line " << lineNumber << ": " << hostErrorLine(outcome.error, outcome.detail)
           << "\n";
      afterCommand();
      return false;
    }
    writeLine(out_, outcome.value);
    out_ << "error " << outcome.error << "\n";
    afterCommand();
    return true;
  }

private:
  // Between commands the host takes the user's drops and is idle; scripts the plug-ins started
  // are shown.
  void afterCommand() {
    // Drops and idle time come before the started scripts are read, so scripts started during
    // either are listed under the command just finished.
    deliverQueuedDrops();
    host_.sendIdle(externIdleUser);
    const auto &started = host_.startedScripts();
    // The index carries on from the previous command, so each started script is printed once. This
    // needs the host's list to grow at its end and never shrink during a session.
    for (; reportedScripts_ < started.size(); ++reportedScripts_) {
      const StartedScript &script = started[reportedScripts_];
      out_ << "started script \"" << script.scriptName << "\" in \"" << script.fileName
           << "\" (control " << int(script.control) << ")";
      if (script.hasParameter) {
        out_ << " with \"";
        writePrintable(out_, script.parameter);
        out_ << "\"";
      }
      out_ << "\n";
    }
    // Cleared once printed, or the same failure would be repeated after every later command.
    if (!host_.lastPluginFailure().empty()) {
      err_ << "tabrix: " << host_.lastPluginFailure() << "\n";
      host_.clearLastPluginFailure();
    }
  }

  PluginHost &host_;
  std::ostream &out_;
  std::ostream &err_;
  size_t reportedScripts_ = 0;
};

// A failing line doesn't stop the script; the result is true if every statement succeeded. The
// readable flag tells a file that can't be opened (exit status 2) from a failed statement (exit
// status 1).
bool runScript(PluginHost &host, const std::string &scriptPath, std::ostream &out,
               std::ostream &err, bool &readable) {
  std::ifstream script(scriptPath);
  readable = static_cast<bool>(script);
  if (!readable) {
    err << "tabrix: cannot read the script " << scriptPath << "\n";
    return false;
  }
  Session session(host, out, err);
  bool allSucceeded = true;
  std::string line;
  size_t lineNumber = 0;
  while (std::getline(script, line)) {
    ++lineNumber;
    // A UTF-8 byte order mark would otherwise become part of the first statement and hide a "#" or
    // "Perform" there.
    if (lineNumber == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0)
      line.erase(0, 3);
    // In files with CR LF line ends, getline leaves the carriage return on the line.
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#')
      continue;
    std::string statement = line.substr(first);
    bool succeeded;
    // The word is matched with its case and the blank or tab behind it, so "perform ..." or
    // "Performed" is evaluated as a calculation.
    if (statement.rfind("Perform ", 0) == 0 || statement.rfind("Perform\t", 0) == 0)
      succeeded = session.perform(statement, lineNumber);
    else
      succeeded = session.evaluate(statement);
    allSucceeded = allSucceeded && succeeded;
  }
  return allSucceeded;
}

void listFunctions(PluginHost &host, std::ostream &out) {
  for (const auto &plugin : host.plugins()) {
    if (!plugin->active)
      continue;
    out << "plug-in " << plugin->bundle.name() << " \"" << plugin->displayName << "\" options "
        << plugin->options << " (init " << plugin->initAnswer << ")\n";
    // The first four characters of the options text are the plug-in's id. Registry entries hold
    // the same id as a number, so it is turned back into text to find the entries of this plug-in.
    std::string pluginId = plugin->options.substr(0, 4);
    for (const auto &entry : host.registry().registrations()) {
      if (fourCharacterText(entry.pluginId) != pluginId)
        continue;
      if (entry.kind == RegistryEntry::Kind::Function) {
        std::string maximum =
            entry.maximumParameters < 0 ? "any" : std::to_string(entry.maximumParameters);
        out << "  function " << firstLine(entry.prototype) << "  [id " << entry.id << ", "
            << entry.minimumParameters << " to " << maximum << " parameters, flags "
            << hexadecimal(entry.flags) << "]\n";
      } else {
        out << "  step " << entry.name << "  [id " << entry.id << ", flags "
            << hexadecimal(entry.flags) << "]\n";
      }
    }
  }
}

// The text a plug-in registered to describe a function or step, without the search keywords the
// host's calculation dialog keeps before the first "|".
std::string_view helpTextOf(const RegistryEntry &entry) {
  // With "sum;total|Adds numbers" the help is "Adds numbers". Any later "|" stays in the text, and
  // a description without one is returned whole.
  size_t separator = entry.description.find('|');
  return separator == std::string_view::npos ? entry.description
                                             : entry.description.substr(separator + 1);
}

// A step's parameters by the labels the script editor shows for them.
void writeStepParameters(std::ostream &out, std::string_view definition) {
  constexpr std::string_view kLabel = "Label=\"";
  std::string labels;
  for (size_t at = definition.find(kLabel); at != std::string::npos;
       at = definition.find(kLabel, at)) {
    at += kLabel.size();
    // If the closing quote is missing, find gives npos and the label runs to the end of the
    // definition. The XML isn't parsed, so entities in a label are printed as written.
    size_t end = std::min(definition.find('"', at), definition.size());
    if (!labels.empty())
      labels += "; ";
    labels.append(definition, at, end - at);
    at = end;
  }
  if (!labels.empty())
    out << "parameters: " << labels << "\n";
}

// Every registration of the name (a function may be registered once per parameter count): its
// prototype or step name, with the help its plug-in gave, as the calculation dialog shows them.
bool printHelp(PluginHost &host, const std::string &name, std::ostream &out, std::ostream &err) {
  bool found = false;
  for (const auto &entry : host.registry().registrations()) {
    // The entry's name is a view that need not end in a zero byte, so it is copied into a string
    // before strcasecmp reads it.
    if (strcasecmp(std::string(entry.name).c_str(), name.c_str()) != 0)
      continue;
    if (found)
      out << "\n";
    found = true;
    const bool isFunction = entry.kind == RegistryEntry::Kind::Function;
    const std::string_view help = helpTextOf(entry);
    out << (isFunction ? "function " : "step ");
    writePrintable(out, isFunction ? std::string(entry.prototype)
                                   : "\"" + std::string(entry.name) + "\"");
    out << "\n";
    // The e-mail plug-in writes its help into the prototype as well.
    if (!help.empty() && (!isFunction || entry.prototype.find(help) == std::string::npos)) {
      writePrintable(out, help);
      out << "\n";
    }
    if (!isFunction)
      writeStepParameters(out, entry.definition);
  }
  if (!found)
    err << "tabrix: no loaded plug-in registered a function or step named \"" << name << "\"\n";
  return found;
}

} // namespace

// Reads the Linux link to the running executable. If that fails, "." makes the default plug-ins
// folder relative to the working directory.
std::string runningProgramFolder() {
  std::error_code error;
  auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string(".") : program.parent_path().string();
}

// Returns 0 when the command succeeded, 1 when a calculation, step or help look-up failed, and 2
// when the arguments, user interface, host or script file could not be used.
int runCommandLine(const std::vector<std::string> &arguments, const std::string &programFolder,
                   std::ostream &out, std::ostream &err) {
  if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "help")) {
    out << kUsage;
    return 0;
  }
  std::optional<CommandLine> line = parseCommandLine(arguments, err);
  if (!line)
    return 2;
  // Without --plugins the folder sits beside the program's own: "/opt/x/bin" gives
  // "/opt/x/plugins". The path is shortened as text, without looking at the disk.
  if (line->settings.pluginsFolder.empty())
    line->settings.pluginsFolder =
        (std::filesystem::path(programFolder) / ".." / "plugins").lexically_normal().string();

  // Must be set before the host is made from these settings; the functions command is the one that
  // prints prototypes and help.
  line->settings.keepsHelpTexts = line->command == "functions";

  if (!prepareUserInterface(line->uiScript, line->uiSnapshots, err))
    return 2;
  if (!line->documentWindow.empty())
    showDocumentWindow(line->documentWindow, line->settings.versionText);
  std::unique_ptr<PluginHost> host;
  try {
    host = std::make_unique<PluginHost>(line->settings);
  } catch (const std::exception &error) {
    err << "tabrix: " << error.what() << "\n";
    return 2;
  }
  // A plug-in that can't be loaded is reported, but the command still runs and the exit status
  // doesn't change.
  for (const auto &problem : host->loadFolder(line->settings.pluginsFolder))
    err << "tabrix: " << problem << "\n";

  bool succeeded = true;
  int status = 0;
  if (line->command == "functions" && !line->operands.empty()) {
    succeeded = printHelp(*host, line->operands[1], out, err);
  } else if (line->command == "functions") {
    listFunctions(*host, out);
  } else if (line->command == "eval") {
    Session session(*host, out, err);
    // The call stands left of &&, so the remaining calculations are still evaluated after one has
    // failed.
    for (const auto &calculation : line->operands)
      succeeded = session.evaluate(calculation) && succeeded;
  } else {
    bool readable = true;
    succeeded = runScript(*host, line->operands[0], out, err, readable);
    if (!readable)
      status = 2;
  }
  // The file is closed before its session, and both while the host still exists.
  host->sendFileShutdown(line->settings.sessionId, 1);
  host->sendSessionShutdown(line->settings.sessionId);
  // Destroyed before the unused user actions are reported, so that actions used up during shutdown
  // are not listed.
  host.reset();
  reportUnusedUserActions(err);
  out.flush();
  if (status != 0)
    return status;
  return succeeded ? 0 : 1;
}

} // namespace tbx_host
