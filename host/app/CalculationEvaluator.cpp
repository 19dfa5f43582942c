// The host's calculation evaluator over its database, variables and registered functions.
#include "host/app/CalculationEvaluator.h"

#include "host/app/CalendarDates.h"
#include "host/app/StyledFieldText.h"

#include <CoreFoundation/CFSharedText.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <pwd.h>
#include <sys/time.h>
#include <unistd.h>

namespace tbx_host {
namespace {

// The deepest nesting of Evaluate calls, counted in evaluationDepth_. Each level recurses through
// the parser and evaluateTree on the native stack, so a calculation that evaluates itself must be
// stopped by a count.
constexpr int kMaximumEvaluationDepth = 64;

// Keys for variables, Let names and built-in functions pass through here before they are stored or
// looked up. The lambda takes unsigned char because std::tolower is undefined for negative values.
std::string lowerCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char character) { return std::tolower(character); });
  return text;
}

// Char: the number's digits in groups of five from the right, each a code point.
std::string charactersOfCodePoints(const CalculationValue &value) {
  // The sign and any fraction are dropped first. 6500066 splits into 00066 and then 65, which
  // gives the code points 65 and 66 and the text "AB".
  double number = std::floor(std::fabs(value.asNumber()));
  // The limit keeps the number within unsigned long long for the conversion below.
  if (number >= 1e18)
    throw CalculationError(kHostErrorParameterInvalid, "Char: the number is too large");
  std::string digits = std::to_string(static_cast<unsigned long long>(number));
  std::vector<uint32_t> codePoints;
  while (!digits.empty()) {
    size_t take = std::min<size_t>(5, digits.size());
    // Groups are cut from the right, so each goes in at the front to restore reading order. Five
    // digits make at most 99999, which is below the highest Unicode code point.
    codePoints.insert(codePoints.begin(),
                      static_cast<uint32_t>(std::stoul(digits.substr(digits.size() - take))));
    digits.erase(digits.size() - take);
  }
  std::string text;
  for (uint32_t codePoint : codePoints) {
    // Surrogates have no UTF-8 form and zero stands for no character, so both are left out.
    // Char(0) therefore gives empty text.
    if (codePoint == 0 || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
      continue;
    cfinternal::appendUTF8(text, codePoint);
  }
  return text;
}

// The host's dates run from 1/1/0001 to 12/31/4000; a date, time or timestamp argument that
// would leave that range answers the parameter error instead of wrapping round.
constexpr int64_t kMicrosecondsPerDay = 86400LL * 1000000;
// Longer than any span of the date range, and small enough that day and microsecond arithmetic
// on it cannot overflow.
constexpr double kLongestSpanInDays = 4000.0 * 366;

// Rounds down, so 2.9 becomes 2 and -0.5 becomes -1. The check must precede the cast, because
// converting NaN, infinity or a huge double to an integer is undefined. The function name goes
// into the error text.
int64_t wholeDateArgument(const CalculationValue &value, const char *function) {
  double number = std::floor(value.asNumber());
  if (!std::isfinite(number) || std::fabs(number) > kLongestSpanInDays)
    throw CalculationError(kHostErrorParameterInvalid,
                           std::string(function) + ": a parameter is out of range");
  return static_cast<int64_t>(number);
}

// The bound is 126,489,600,000 seconds, about 1.26e17 microseconds, which is well inside int64_t.
// Seconds round to the nearest microsecond.
int64_t microsecondsOfSeconds(double seconds, const char *function) {
  if (!std::isfinite(seconds) || std::fabs(seconds) > kLongestSpanInDays * 86400)
    throw CalculationError(kHostErrorParameterInvalid,
                           std::string(function) + ": the time is out of range");
  return std::llround(seconds * 1e6);
}

// Date and Timestamp call this before they turn a day number back into year, month and day. Both
// limits are inclusive and are worked out once, on the first call.
void requireDayInRange(int64_t dayNumber, const char *function) {
  static const int64_t firstDayNumber = dayNumberFromDate(1, 1, 1);
  static const int64_t lastDayNumber = dayNumberFromDate(4000, 12, 31);
  if (dayNumber < firstDayNumber || dayNumber > lastDayNumber)
    throw CalculationError(kHostErrorParameterInvalid,
                           std::string(function) + ": the date is outside 1/1/0001 to 12/31/4000");
}

// Every character adds six bits at the low end of buffer, and a byte is taken whenever eight or
// more are waiting. Padding and white space are skipped wherever they stand, while other
// characters outside the alphabet throw. Bits left over at the end are dropped.
std::vector<uint8_t> decodeBase64(const std::string &text) {
  std::vector<uint8_t> bytes;
  uint32_t buffer = 0;
  int bits = 0;
  for (unsigned char character : text) {
    int value;
    if (character >= 'A' && character <= 'Z')
      value = character - 'A';
    else if (character >= 'a' && character <= 'z')
      value = character - 'a' + 26;
    else if (character >= '0' && character <= '9')
      value = character - '0' + 52;
    else if (character == '+')
      value = 62;
    else if (character == '/')
      value = 63;
    else if (character == '=' || std::isspace(character))
      continue;
    else
      throw CalculationError(kHostErrorParameterInvalid, "Base64Decode: the text is not base64");
    // For "QUI=" the values are 16, 20 and 8. After two of them buffer is 1044 with 12 bits, and
    // 1044 >> 4 gives 65. After the third it is 66824 with 10 bits, and (66824 >> 2) & 0xFF gives
    // 66. The last two bits are dropped.
    buffer = (buffer << 6) | static_cast<uint32_t>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      // buffer is never cleared: bytes already taken stay above the waiting bits until they shift
      // out, and the mask keeps them from the result.
      bytes.push_back(static_cast<uint8_t>((buffer >> bits) & 0xFF));
    }
  }
  return bytes;
}

// Gives the calendar parts in the local time zone, with the fraction of the second through the
// parameter, since std::tm has no room for it.
std::tm localNow(int64_t &microsecondsOfSecond) {
  timeval now{};
  gettimeofday(&now, nullptr);
  std::tm parts{};
  time_t seconds = now.tv_sec;
  localtime_r(&seconds, &parts);
  microsecondsOfSecond = now.tv_usec;
  return parts;
}

// Only an absolute path in the environment counts; a relative one would depend on the current
// folder and is treated as unset.
std::string environmentFolder(const char *variable, const std::string &fallback) {
  const char *value = std::getenv(variable);
  std::string folder = value && value[0] == '/' ? value : fallback;
  // The result ends in a slash, so callers can append a file name directly: "/tmp" becomes
  // "/tmp/".
  if (folder.empty() || folder.back() != '/')
    folder += '/';
  return folder;
}

// Takes HOME when it is absolute, then the user database's entry, then the root folder. The text
// is copied into the returned string, which matters because getpwuid's storage is reused by later
// calls.
std::string homeFolder() {
  const char *home = std::getenv("HOME");
  if (home && home[0] == '/')
    return home;
  const passwd *entry = getpwuid(getuid());
  return entry && entry->pw_dir ? entry->pw_dir : "/";
}

// USER comes first and the user database second. When neither has a name the result is empty text,
// not an error.
std::string loginName() {
  const char *name = std::getenv("USER");
  if (name && *name)
    return name;
  const passwd *entry = getpwuid(getuid());
  return entry && entry->pw_name ? entry->pw_name : "";
}

// Throws with the call's position, so the error can be placed in the calculation's text. Both
// limits are inclusive.
void requireCount(const CalculationNode &call, size_t minimum, size_t maximum) {
  if (call.children.size() < minimum)
    throw CalculationError(kHostErrorTooFewParameters, {}, call.position);
  if (call.children.size() > maximum)
    throw CalculationError(kHostErrorTooManyParameters, {}, call.position);
}

// Reads "YYYY-MM-DD", "HH:MM:SS[.ffffff]" or both, as SQLite stores dates and times.
bool parseStoredDate(const std::string &text, int &year, int &month, int &day) {
  // All three numbers are required, but text after them is ignored, so "2024-03-05 07:08" also
  // yields the date.
  return std::sscanf(text.c_str(), "%d-%d-%d", &year, &month, &day) == 3;
}

// Hours and minutes are enough and missing seconds count as zero: "07:08" gives 25,680,000,000
// microseconds. On failure the output is left unset, so callers must test the result first.
bool parseStoredTime(const std::string &text, int64_t &microseconds) {
  int hours = 0, minutes = 0;
  double seconds = 0;
  if (std::sscanf(text.c_str(), "%d:%d:%lf", &hours, &minutes, &seconds) < 2)
    return false;
  microseconds = (int64_t(hours) * 3600 + minutes * 60) * 1000000 + std::llround(seconds * 1e6);
  return true;
}

} // namespace

// The host's own functions and Get names, one row each. Names are lower case: calculations
// name them in any case.
struct CalculationEvaluator::BuiltIns {
  // evaluate receives the unevaluated call, so each function decides which parameters to evaluate
  // and when. Get depends on this, as it reads its parameter's name and not its value.
  struct Function {
    std::string_view name;
    size_t minimumParameters, maximumParameters;
    CalculationValue (*evaluate)(CalculationEvaluator &evaluator, const CalculationNode &call);
  };
  // answer is given the row's own lower case name, which lets several rows share one function that
  // tells them apart by name.
  struct GetName {
    std::string_view name;
    int16_t id; // the host's numbering, or 0 for a name only calculations use
    CalculationValue (*answer)(CalculationEvaluator &evaluator, std::string_view name);
  };

  static const Function *findFunction(std::string_view lowerName);
  static const GetName *findGetName(std::string_view lowerName);
  static const GetName *findGetName(int16_t id);

  // Nothing is cached: asking twice for the same index evaluates the parameter twice, with any
  // plug-in calls or variable changes it makes. Functions therefore keep the result when they need
  // it again.
  static CalculationValue argument(CalculationEvaluator &evaluator, const CalculationNode &call,
                                   size_t index) {
    return evaluator.evaluateTree(*call.children.at(index));
  }

  // The parameter must be a bare name and is not evaluated, because evaluating it would look for a
  // Let name, function or field called that.
  static CalculationValue get(CalculationEvaluator &evaluator, const CalculationNode &call) {
    const CalculationNode &parameter = *call.children[0];
    if (parameter.kind != CalculationNode::Kind::Name)
      throw CalculationError(kHostErrorInvalidGetParameter, {}, parameter.position);
    return evaluator.getFunction(parameter.text);
  }
  // The parameter is evaluated, and its text is then taken as the name of a field or a variable.
  static CalculationValue getField(CalculationEvaluator &evaluator, const CalculationNode &call) {
    return evaluator.fieldByName(argument(evaluator, call, 0).asText());
  }
  static CalculationValue getAsCss(CalculationEvaluator &evaluator, const CalculationNode &call) {
    return CalculationValue::text(cssOfValue(argument(evaluator, call, 0)));
  }
  static CalculationValue evaluate(CalculationEvaluator &evaluator, const CalculationNode &call) {
    // The parameter is evaluated before the depth is raised, so an Evaluate inside the parameter
    // counts as finished and not as an outer level.
    std::string text = argument(evaluator, call, 0).asText();
    // Level 64 still runs and level 65 is refused. The count is put back by hand here because the
    // closer that normally does it does not exist yet.
    if (++evaluator.evaluationDepth_ > kMaximumEvaluationDepth) {
      --evaluator.evaluationDepth_;
      throw CalculationError(kHostErrorCalculation, "Evaluate is nested too deeply", call.position);
    }
    // Lowers the count on return and on a throw alike. Otherwise failed calculations would use up
    // the limit for later ones.
    struct DepthCloser {
      int &depth;
      ~DepthCloser() { --depth; }
    } closer{evaluator.evaluationDepth_};
    // Parses directly instead of going through the public evaluate, so the text still sees the Let
    // names around the call, and injected answers are not consulted.
    CalculationTree tree = parseCalculation(text);
    return evaluator.evaluateTree(*tree);
  }
  static CalculationValue character(CalculationEvaluator &evaluator, const CalculationNode &call) {
    return CalculationValue::text(charactersOfCodePoints(argument(evaluator, call, 0)));
  }
  static CalculationValue getAsText(CalculationEvaluator &evaluator, const CalculationNode &call) {
    return CalculationValue::text(argument(evaluator, call, 0).asText());
  }
  static CalculationValue getAsNumber(CalculationEvaluator &evaluator,
                                      const CalculationNode &call) {
    return CalculationValue::number(argument(evaluator, call, 0).asNumber());
  }
  // Calculations give month, day, year, while dayNumberFromDate wants the year first, hence the
  // indexes 2, 0, 1. The day number is checked before it is turned back into the parts of the
  // result.
  static CalculationValue date(CalculationEvaluator &evaluator, const CalculationNode &call) {
    int64_t dayNumber = dayNumberFromDate(wholeDateArgument(argument(evaluator, call, 2), "Date"),
                                          wholeDateArgument(argument(evaluator, call, 0), "Date"),
                                          wholeDateArgument(argument(evaluator, call, 1), "Date"));
    requireDayInRange(dayNumber, "Date");
    int year, month, day;
    dateFromDayNumber(dayNumber, year, month, day);
    return CalculationValue::date(year, month, day);
  }
  // The sum may pass 24 hours and is not wrapped. Time(1; 90; 0) is 3600 + 5400 = 9000 seconds, or
  // 9,000,000,000 microseconds.
  static CalculationValue time(CalculationEvaluator &evaluator, const CalculationNode &call) {
    double seconds = argument(evaluator, call, 0).asNumber() * 3600 +
                     argument(evaluator, call, 1).asNumber() * 60 +
                     argument(evaluator, call, 2).asNumber();
    return CalculationValue::time(microsecondsOfSeconds(seconds, "Time"));
  }
  static CalculationValue timestamp(CalculationEvaluator &evaluator, const CalculationNode &call) {
    // The first parameter may be a timestamp, of which only the date part is used below.
    CalculationValue date = argument(evaluator, call, 0), time = argument(evaluator, call, 1);
    if (date.type() != CalculationValue::Type::Date &&
        date.type() != CalculationValue::Type::Timestamp)
      throw CalculationError(kHostErrorParameterInvalid,
                             "Timestamp: the first parameter is not a date");
    // A time value already counts microseconds; anything else is read as a number of seconds and
    // range-checked, which also keeps the carry arithmetic from overflowing.
    int64_t microseconds = time.type() == CalculationValue::Type::Time
                               ? time.microseconds()
                               : microsecondsOfSeconds(time.asNumber(), "Timestamp");
    int64_t dayNumber = dayNumberFromDate(date.year(), date.month(), date.day());
    // Whole days in the time move to the date, rounding down. Integer division rounds toward zero,
    // so the negative case is written out. 90000 seconds carries 1 and leaves 1:00:00; -1 second
    // carries -1 and leaves 23:59:59.
    int64_t carry = microseconds >= 0
                        ? microseconds / kMicrosecondsPerDay
                        : -((-microseconds + kMicrosecondsPerDay - 1) / kMicrosecondsPerDay);
    // The check comes after the carry, because a time can push a valid date past either end of the
    // range.
    requireDayInRange(dayNumber + carry, "Timestamp");
    int year, month, day;
    dateFromDayNumber(dayNumber + carry, year, month, day);
    return CalculationValue::timestamp(year, month, day,
                                       microseconds - carry * kMicrosecondsPerDay);
  }
  static CalculationValue base64Decode(CalculationEvaluator &evaluator,
                                       const CalculationNode &call) {
    std::vector<uint8_t> bytes = decodeBase64(argument(evaluator, call, 0).asText());
    // Without a file name the decoded bytes become the text as they are, with no check of their
    // encoding.
    if (call.children.size() == 1)
      return CalculationValue::text(std::string(bytes.begin(), bytes.end()));
    std::string fileName = argument(evaluator, call, 1).asText();
    // A container builder, when one is set, decides the container's form. Otherwise the bytes
    // become a single FILE stream under the given name.
    if (evaluator.containerBuilder_)
      return evaluator.containerBuilder_(fileName, std::move(bytes));
    return CalculationValue::container({{fourCharacterCode("FILE"), std::move(bytes)}}, fileName);
  }

  static CalculationValue currentDateOrTime(CalculationEvaluator &, std::string_view name) {
    int64_t microsecondsOfSecond = 0;
    std::tm now = localNow(microsecondsOfSecond);
    // Counts whole seconds since midnight; the fraction from localNow is not used, so times and
    // timestamps fall on a full second.
    int64_t ofDay = (int64_t(now.tm_hour) * 3600 + now.tm_min * 60 + now.tm_sec) * 1000000;
    // std::tm counts years from 1900 and months from 0. The names compared are the lower case ones
    // from getNames, and the last return serves currenttimestamp.
    if (name == "currentdate")
      return CalculationValue::date(now.tm_year + 1900, now.tm_mon + 1, now.tm_mday);
    if (name == "currenttime")
      return CalculationValue::time(ofDay);
    return CalculationValue::timestamp(now.tm_year + 1900, now.tm_mon + 1, now.tm_mday, ofDay);
  }
  static CalculationValue lastError(CalculationEvaluator &evaluator, std::string_view) {
    return CalculationValue::number(std::to_string(evaluator.lastError_));
  }
  static CalculationValue applicationVersion(CalculationEvaluator &evaluator, std::string_view) {
    return CalculationValue::text(evaluator.settings_.versionText);
  }
  static CalculationValue userName(CalculationEvaluator &, std::string_view) {
    return CalculationValue::text(loginName());
  }
  // The host has no windows: no status area and no window content.
  static CalculationValue zero(CalculationEvaluator &, std::string_view) {
    return CalculationValue::number("0");
  }
  static CalculationValue systemPlatform(CalculationEvaluator &, std::string_view) {
    return CalculationValue::number("1");
  }
  static CalculationValue layoutTableName(CalculationEvaluator &evaluator, std::string_view) {
    return CalculationValue::text(evaluator.layoutTableName());
  }
  // Serves both recordnumber and totalrecordcount. With no table the answer is 0, and a failed
  // count also gives 0 instead of an error.
  static CalculationValue recordCount(CalculationEvaluator &evaluator, std::string_view name) {
    std::string table = evaluator.layoutTableName();
    if (table.empty())
      return CalculationValue::number("0");
    if (name == "recordnumber")
      return CalculationValue::number(
          static_cast<double>(evaluator.database_.currentRecordNumber(table)));
    // An SQL identifier cannot be bound as a parameter, so the table name is quoted into the
    // statement.
    DatabaseResult count =
        evaluator.database_.execute("SELECT count(*) FROM " + quoteIdentifier(table));
    return CalculationValue::number(
        count.succeeded && !count.rows.empty() ? static_cast<double>(count.rows[0][0].integer) : 0);
  }
  // An empty path marks a database in memory, which has no file to name. For /data/Sales.db the
  // filename is "Sales" and the filepath is "file:/data/Sales.db".
  static CalculationValue databaseFile(CalculationEvaluator &evaluator, std::string_view name) {
    if (evaluator.database_.path().empty())
      throw CalculationError(kHostErrorFileMissing, "the database is in memory, not in a file");
    std::filesystem::path file = std::filesystem::absolute(evaluator.database_.path());
    if (name == "filename")
      return CalculationValue::text(file.stem().string());
    return CalculationValue::text("file:" + file.string());
  }
  static CalculationValue temporaryPath(CalculationEvaluator &, std::string_view) {
    return CalculationValue::text(environmentFolder("TMPDIR", "/tmp"));
  }
  static CalculationValue desktopPath(CalculationEvaluator &, std::string_view) {
    return CalculationValue::text(homeFolder() + "/Desktop/");
  }
  static CalculationValue documentsPath(CalculationEvaluator &, std::string_view) {
    return CalculationValue::text(homeFolder() + "/Documents/");
  }
  static CalculationValue preferencesPath(CalculationEvaluator &, std::string_view) {
    // The fallback has no closing slash; environmentFolder adds it.
    return CalculationValue::text(environmentFolder("XDG_CONFIG_HOME", homeFolder() + "/.config"));
  }

  // The arrays get their sizes from the definitions below. A range-based for needs a known size,
  // so the find functions must be defined after the tables.
  static const Function functions[];
  static const GetName getNames[];
};

// callFunction checks the counts in a row before it calls the function, so the functions index
// their parameters without checks of their own. A wrong minimum here would break that.
const CalculationEvaluator::BuiltIns::Function CalculationEvaluator::BuiltIns::functions[] = {
    {"get", 1, 1, get},
    {"getfield", 1, 1, getField},
    {"getascss", 1, 1, getAsCss},
    {"evaluate", 1, 1, evaluate},
    {"char", 1, 1, character},
    {"gettext", 1, 1, getAsText},
    {"getastext", 1, 1, getAsText},
    {"getasnumber", 1, 1, getAsNumber},
    {"date", 3, 3, date},
    {"time", 3, 3, time},
    {"timestamp", 2, 2, timestamp},
    {"base64decode", 1, 2, base64Decode},
};

// Calculations find a row by name and plug-ins by id. Both searches take the first match, so names
// and nonzero ids must stay unique.
const CalculationEvaluator::BuiltIns::GetName CalculationEvaluator::BuiltIns::getNames[] = {
    {"applicationversion", 1001, applicationVersion},
    {"currentdate", 1002, currentDateOrTime},
    {"filename", 1005, databaseFile},
    {"systemplatform", 1016, systemPlatform},
    {"totalrecordcount", 1019, recordCount},
    {"recordnumber", 1020, recordCount},
    {"currenttime", 1029, currentDateOrTime},
    {"username", 1031, userName},
    {"accountname", 1032, userName},
    {"filepath", 1040, databaseFile},
    {"statusareastate", 1046, zero},
    {"layouttablename", 1061, layoutTableName},
    {"currenttimestamp", 1063, currentDateOrTime},
    {"windowcontentheight", 1066, zero},
    {"windowcontentwidth", 1067, zero},
    {"desktoppath", 1072, desktopPath},
    {"documentspath", 1073, documentsPath},
    {"preferencespath", 1077, preferencesPath},
    {"temporarypath", 1089, temporaryPath},
    {"hostapplicationversion", 1090, applicationVersion},
    {"lasterror", 0, lastError},
};

const CalculationEvaluator::BuiltIns::Function *
CalculationEvaluator::BuiltIns::findFunction(std::string_view lowerName) {
  // The comparison is exact, so the caller must pass the name through lowerCase first.
  for (const Function &function : functions)
    if (function.name == lowerName)
      return &function;
  return nullptr;
}
const CalculationEvaluator::BuiltIns::GetName *
CalculationEvaluator::BuiltIns::findGetName(std::string_view lowerName) {
  for (const GetName &name : getNames)
    if (name.name == lowerName)
      return &name;
  return nullptr;
}
const CalculationEvaluator::BuiltIns::GetName *
CalculationEvaluator::BuiltIns::findGetName(int16_t id) {
  // The test for 0 keeps names without a number, such as lasterror, from being found through id 0.
  for (const GetName &name : getNames)
    if (id != 0 && name.id == id)
      return &name;
  return nullptr;
}

CalculationEvaluator::CalculationEvaluator(const HostSettings &settings, HostDatabase &database,
                                           const FunctionRegistry &registry)
    : settings_(settings), database_(database), registry_(registry) {}

CalculationOutcome CalculationEvaluator::evaluate(const std::string &calculation) {
  // Injected answers match the calculation's exact text, including case and spaces, and are
  // returned before anything is parsed. A prepared answer can thus stand for a calculation that
  // would not even parse.
  auto injected = injectedAnswers_.find(calculation);
  if (injected != injectedAnswers_.end())
    return injected->second;
  // A calculation a plug-in evaluates from inside a call does not see the caller's Let names.
  std::vector<std::map<std::string, CalculationValue>> callerScopes;
  // Leaves letScopes_ empty for this calculation and holds the caller's scopes aside. Script and
  // global variables stay shared with the caller.
  callerScopes.swap(letScopes_);
  // Swaps the caller's scopes back even when evaluation throws. Without it the outer Let would go
  // on with its names gone, and its closer would pop from an empty vector.
  struct ScopeRestorer {
    std::vector<std::map<std::string, CalculationValue>> &scopes, &saved;
    ~ScopeRestorer() { scopes.swap(saved); }
  } restorer{letScopes_, callerScopes};
  return outcomeOf([&](CalculationOutcome &outcome) {
    CalculationTree tree = parseCalculation(calculation);
    outcome.value = evaluateTree(*tree);
  });
}

// As in evaluate, an injected answer comes first. An unknown id is reported in the outcome, while
// the Get call in a calculation throws for an unknown name.
CalculationOutcome CalculationEvaluator::evaluateGetFunction(int16_t id) {
  auto injected = injectedGetAnswers_.find(id);
  if (injected != injectedGetAnswers_.end())
    return injected->second;
  CalculationOutcome outcome;
  const BuiltIns::GetName *name = BuiltIns::findGetName(id);
  if (name == nullptr) {
    outcome.error = kHostErrorInvalidGetParameter;
    outcome.detail = "no Get function with the id " + std::to_string(id);
    return outcome;
  }
  // The row's own name is passed on, since shared answer functions such as currentDateOrTime
  // choose by it.
  return outcomeOf(
      [&](CalculationOutcome &answer) { answer.value = name->answer(*this, name->name); });
}

CalculationOutcome CalculationEvaluator::callScriptStep(const std::string &name,
                                                        const std::string &parameterText) {
  return outcomeOf([&](CalculationOutcome &outcome) {
    // Script steps have their own kind in the registry, so a function of the same name is not
    // found here.
    const RegistryEntry *found = registry_.find(RegistryEntry::Kind::ScriptStep, name);
    if (!found)
      throw CalculationError(kHostErrorCommandUnknown, "no script step named \"" + name + "\"");
    // Copies: plug-ins may register and unregister, and so drop the entry and its texts, while
    // their code runs.
    const PluginCallInvoker invoker = found->invoker;
    const int16_t id = found->id;
    const std::string stepName(found->name);
    std::vector<CalculationValue> parameters;
    // Parameters are evaluated in order before the step is called, and one that throws prevents
    // the call. They may run plug-in code themselves, which is why the copies are taken first.
    for (const auto &tree : parseParameterList(parameterText))
      parameters.push_back(evaluateTree(*tree));
    if (!invoker)
      throw CalculationError(kHostErrorFunctionMissing, name + " cannot be called");
    // A step's result stands beside its error code: both are the step's answer.
    outcome.error = invoker(id, stepName, parameters, outcome.value);
  });
}

// Walks the tree recursively and returns a value of its own for each node. Names, calls and Lets
// have their own methods, which come back here for their subtrees. Errors travel up as
// CalculationError.
CalculationValue CalculationEvaluator::evaluateTree(const CalculationNode &node) {
  switch (node.kind) {
  case CalculationNode::Kind::Text:
    return CalculationValue::text(node.text);
  case CalculationNode::Kind::Number:
    return CalculationValue::number(node.text);
  case CalculationNode::Kind::Variable: {
    auto value = variable(node.text);
    // A variable that was never set reads as empty text, while an unknown bare name is an error.
    return value ? *value : CalculationValue::text({});
  }
  case CalculationNode::Kind::Field:
    return fieldValue(node.text, node.field);
  case CalculationNode::Kind::Name:
    return nameValue(node);
  case CalculationNode::Kind::Call:
    return callFunction(node);
  case CalculationNode::Kind::Let:
    return evaluateLet(node);
  case CalculationNode::Kind::Concatenation: {
    std::string text;
    // Children are evaluated left to right and joined as text, so the numbers 1 and 2 give "12".
    for (const auto &child : node.children)
      text += evaluateTree(*child).asText();
    return CalculationValue::text(std::move(text));
  }
  }
  // Reached when a node's kind matches none of the cases above.
  throw CalculationError(kHostErrorCalculation, {}, node.position);
}

CalculationValue CalculationEvaluator::evaluateLet(const CalculationNode &let) {
  // The scope opens before the bindings are evaluated, so a later binding can use an earlier one:
  // with a = 1 and b = a & 2, b is "12".
  letScopes_.emplace_back();
  // Removes the scope on a throw as well, so an error in a binding leaves no names behind for the
  // next lookup.
  struct ScopeCloser {
    std::vector<std::map<std::string, CalculationValue>> &scopes;
    ~ScopeCloser() { scopes.pop_back(); }
  } closer{letScopes_};
  for (const auto &[name, expression] : let.bindings) {
    // The value is finished before the scope is touched. A nested Let can grow letScopes_ and move
    // its elements, so a reference to the scope must not be held across this call.
    CalculationValue value = evaluateTree(*expression);
    // Names that begin with $ are variables and outlive the Let; plain names go with its scope.
    if (!name.empty() && name[0] == '$')
      setVariable(name, std::move(value));
    else
      letScopes_.back()[lowerCase(name)] = std::move(value);
  }
  // The result is evaluated while the scope is still open, and the closer runs afterwards.
  return evaluateTree(*let.children.at(0));
}

// Resolves a bare name in a fixed order: Let names, then registered functions called without
// parentheses, then fields of the layout's table. An earlier match hides the later ones.
CalculationValue CalculationEvaluator::nameValue(const CalculationNode &node) {
  std::string key = lowerCase(node.text);
  // Scopes are searched from the innermost outward, so an inner Let can reuse an outer name.
  for (auto scope = letScopes_.rbegin(); scope != letScopes_.rend(); ++scope) {
    auto found = scope->find(key);
    if (found != scope->end())
      return found->second;
  }
  // The lookup asks for zero parameters. An entry that needs some is reported as called with too
  // few, and the search does not go on to the fields.
  if (const RegistryEntry *function = registry_.find(RegistryEntry::Kind::Function, node.text, 0)) {
    if (function->minimumParameters > 0)
      throw CalculationError(kHostErrorTooFewParameters, {}, node.position);
    // Invoker and name are passed as copies, because the plug-in may change the registry while it
    // runs.
    return callRegistered(function->invoker, function->id, std::string(function->name), {});
  }
  std::string table = layoutTableName();
  if (!table.empty() && database_.findField(table, node.text))
    return fieldValue(table, node.text);
  throw CalculationError(kHostErrorFieldMissing,
                         "no field, variable or function named " + node.text, node.position);
}

// Built-in functions are looked up first and so win over a registered function of the same name.
// Registered calls have their count checked, then their arguments evaluated, and only then reach
// callRegistered.
CalculationValue CalculationEvaluator::callFunction(const CalculationNode &call) {
  if (const BuiltIns::Function *builtIn = BuiltIns::findFunction(lowerCase(call.text))) {
    requireCount(call, builtIn->minimumParameters, builtIn->maximumParameters);
    return builtIn->evaluate(*this, call);
  }
  // The lookup is told the number of parameters, but the entry it returns is still checked against
  // its own limits below.
  const RegistryEntry *registered = registry_.find(RegistryEntry::Kind::Function, call.text,
                                                   static_cast<int>(call.children.size()));
  if (!registered)
    throw CalculationError(kHostErrorFunctionMissing, "no function named " + call.text,
                           call.position);
  auto count = static_cast<int>(call.children.size());
  if (count < registered->minimumParameters)
    throw CalculationError(kHostErrorTooFewParameters,
                           call.text + " takes at least " +
                               std::to_string(registered->minimumParameters) + " parameters",
                           call.position);
  // A negative maximum means there is no upper limit.
  if (registered->maximumParameters >= 0 && count > registered->maximumParameters)
    throw CalculationError(kHostErrorTooManyParameters,
                           call.text + " takes at most " +
                               std::to_string(registered->maximumParameters) + " parameters",
                           call.position);
  // Copies: the arguments may call plug-ins that change the registry.
  PluginCallInvoker invoker = registered->invoker;
  const int16_t id = registered->id;
  const std::string name(registered->name);
  std::vector<CalculationValue> arguments;
  // The arguments are evaluated here from left to right, after the count checks, so a call with a
  // wrong count has no side effects.
  for (const auto &child : call.children)
    arguments.push_back(evaluateTree(*child));
  return callRegistered(std::move(invoker), id, name, arguments);
}

CalculationValue
CalculationEvaluator::callRegistered(PluginCallInvoker invoker, int16_t id, const std::string &name,
                                     const std::vector<CalculationValue> &arguments) {
  if (!invoker)
    throw CalculationError(kHostErrorFunctionMissing, name + " cannot be called");
  CalculationValue result;
  // An error code becomes an exception and the result is discarded. callScriptStep differs in
  // keeping both.
  HostErrorCode error = invoker(id, name, arguments, result);
  if (error != kHostNoError)
    throw CalculationError(error, name + " answered error " + std::to_string(error));
  return result;
}

CalculationValue CalculationEvaluator::getFunction(const std::string &name) {
  // The lower case copy lives only for this statement. That is enough, because the row found is in
  // a static table and its name does not refer to the copy.
  if (const BuiltIns::GetName *known = BuiltIns::findGetName(std::string_view(lowerCase(name))))
    return known->answer(*this, known->name);
  throw CalculationError(kHostErrorInvalidGetParameter,
                         "Get(" + name + ") is not known to the host");
}

CalculationValue CalculationEvaluator::fieldByName(const std::string &qualifiedName) {
  // A leading $ makes the name a variable, and an unset one reads as empty text, as it does in
  // evaluateTree.
  if (!qualifiedName.empty() && qualifiedName[0] == '$') {
    auto value = variable(qualifiedName);
    return value ? *value : CalculationValue::text({});
  }
  // The first "::" divides table from field: in "Orders::Total" it stands at 6, so the table is
  // "Orders" and the field starts at 8. A name without it belongs to the layout's table.
  size_t separator = qualifiedName.find("::");
  if (separator != std::string::npos)
    return fieldValue(qualifiedName.substr(0, separator), qualifiedName.substr(separator + 2));
  std::string table = layoutTableName();
  if (table.empty())
    throw CalculationError(kHostErrorFieldMissing, "no table for the field " + qualifiedName);
  return fieldValue(table, qualifiedName);
}

// Resolves the table and then the field, each with its own error, reads the current record's cell,
// and uses the declared column type to turn stored text into a date or time. Later steps use the
// names the database returned, not the caller's spelling.
CalculationValue CalculationEvaluator::fieldValue(const std::string &table,
                                                  const std::string &field) {
  auto storedTable = database_.findTable(table);
  if (!storedTable)
    throw CalculationError(kHostErrorTableMissing, "no table named " + table);
  auto storedField = database_.findField(*storedTable, field);
  if (!storedField)
    throw CalculationError(kHostErrorFieldMissing, "no field " + table + "::" + field);
  DatabaseValue cell = database_.currentRecordValue(*storedTable, *storedField);
  std::string type = database_.declaredType(*storedTable, *storedField);
  // Only text cells are tried as dates and times. A number in a DATE column stays a number, and
  // text that does not parse falls through to valueFromDatabase.
  if (cell.type == DatabaseValue::Type::Text) {
    int year, month, day;
    int64_t microseconds;
    if (type == "DATE" && parseStoredDate(cell.text, year, month, day))
      return CalculationValue::date(year, month, day);
    if (type == "TIME" && parseStoredTime(cell.text, microseconds))
      return CalculationValue::time(microseconds);
    // Either a space or a T may separate the parts. "2024-03-05 07:08:09.5" splits at 10 and gives
    // March 5, 2024 with 25,689,500,000 microseconds.
    size_t space = cell.text.find_first_of(" T");
    if ((type == "TIMESTAMP" || type == "DATETIME") && space != std::string::npos &&
        parseStoredDate(cell.text.substr(0, space), year, month, day) &&
        parseStoredTime(cell.text.substr(space + 1), microseconds))
      return CalculationValue::timestamp(year, month, day, microseconds);
  }
  return valueFromDatabase(cell, *storedField);
}

CalculationValue CalculationEvaluator::valueFromDatabase(const DatabaseValue &cell,
                                                         const std::string &fieldName) {
  switch (cell.type) {
  case DatabaseValue::Type::Integer:
    // Goes through text because a double cannot hold every 64-bit integer exactly.
    return CalculationValue::number(std::to_string(cell.integer));
  case DatabaseValue::Type::Real:
    return CalculationValue::number(cell.real);
  case DatabaseValue::Type::Text:
    return valueOfStoredText(cell.text);
  case DatabaseValue::Type::Blob:
    // A container field that holds nothing is an empty container, not a file of no bytes.
    if (cell.blob.empty())
      return CalculationValue::container({}, {});
    // The same choice as in Base64Decode, with the field's name in place of a file name.
    if (containerBuilder_)
      return containerBuilder_(fieldName, cell.blob);
    return CalculationValue::container({{fourCharacterCode("FILE"), cell.blob}}, fieldName);
  case DatabaseValue::Type::Null:
    break;
  }
  // Null has no value of its own in calculations and reads as empty text.
  return CalculationValue::text({});
}

// Two leading dollar signs choose the global store, anything else the script store. The signs stay
// in the key, and lower case makes $Total and $total one variable. An earlier value is replaced.
void CalculationEvaluator::setVariable(const std::string &name, CalculationValue value) {
  if (name.rfind("$$", 0) == 0)
    globalVariables_[lowerCase(name)] = std::move(value);
  else
    scriptVariables_[lowerCase(name)] = std::move(value);
}

std::optional<CalculationValue> CalculationEvaluator::variable(const std::string &name) const {
  // Must choose the store and form the key exactly as setVariable does, or values that were set
  // would not be found.
  const auto &variables = name.rfind("$$", 0) == 0 ? globalVariables_ : scriptVariables_;
  auto found = variables.find(lowerCase(name));
  if (found == variables.end())
    return std::nullopt;
  // Returns a copy, so a later setVariable or clearScriptVariables does not affect a value already
  // read.
  return found->second;
}

void CalculationEvaluator::clearScriptVariables() {
  // Global variables are kept; they outlast the script.
  scriptVariables_.clear();
}

// A table set on the evaluator comes first, then the one in the settings, then the database's
// first table. Empty text means there is none, which callers must check before using it as a
// table.
std::string CalculationEvaluator::layoutTableName() {
  if (layoutTable_)
    return *layoutTable_;
  if (!settings_.layoutTable.empty())
    return settings_.layoutTable;
  std::vector<std::string> tables = database_.tableNames();
  return tables.empty() ? std::string() : tables.front();
}

void CalculationEvaluator::injectAnswer(const std::string &calculation,
                                        CalculationOutcome outcome) {
  // A second answer for the same text replaces the first. It serves repeated calls until
  // clearInjectedAnswers.
  injectedAnswers_[calculation] = std::move(outcome);
}

void CalculationEvaluator::injectGetFunctionAnswer(int16_t id, CalculationOutcome outcome) {
  // Used by evaluateGetFunction only; a Get call written in a calculation goes through getFunction
  // and does not see it.
  injectedGetAnswers_[id] = std::move(outcome);
}

void CalculationEvaluator::clearInjectedAnswers() {
  // Both stores are emptied together, after which calculations and Get ids are evaluated again.
  injectedAnswers_.clear();
  injectedGetAnswers_.clear();
}

} // namespace tbx_host
