// A plug-in that exercises the host: it registers functions and a step that echo, describe and
// build values, evaluate, run SQL, start scripts, throw, and report the messages it received.
#include "host/sdk/TbWrapper.h"

#include <cstdio>
#include <stdexcept>
#include <string>

namespace {

// Gives the host something to call and lets tests see both sides of each call. The host enters
// through TbExternCallProc; its init message registers the functions of kFunctions and the script
// step, and the shutdown message removes them under the same ids. From then on the host calls the
// callbacks directly, and they answer mostly with text that a test can compare. Three globals
// carry state between calls: the latest call block, a log of received messages and a dump of the
// init block.
constexpr char kPluginId[] = "TsT1";
constexpr int16_t kStepId = 100;

// Set on each entry from the host. The callbacks startScript and currentEnvironment call back
// through it later, so the block has to stay valid for as long as they may run.
TbExternCallBlock *gCallBlock = nullptr;
// One line per recorded message, ended by a carriage return. Init starts the log afresh; shutdown
// and get-string requests leave no line.
std::u16string gMessages;
std::string gInitBlockBytes; // the init call block as it arrived, in hexadecimal

// Widens each byte to one UTF-16 unit, which is right for ASCII only: the two UTF-8 bytes of an
// accented letter would become two wrong units.
std::u16string fromAscii(const std::string &text) {
  return std::u16string(text.begin(), text.end());
}

std::u16string textOf(const tbx::Text &text) {
  std::u16string units(text.GetSize(), u'\0');
  // An empty text has nothing to fetch, so the SDK is not asked for zero units.
  if (!units.empty())
    text.GetUnicode(units.data(), 0, static_cast<uint32_t>(units.size()));
  return units;
}

void setResultText(tbx::Data &result, const std::u16string &units) {
  tbx::TextUniquePtr text;
  text->AssignUnicodeWithLength(units.data(), static_cast<uint32_t>(units.size()));
  tbx::LocaleUniquePtr locale(tbx::Locale::kCurrent);
  result.SetAsText(*text, *locale);
}

// Takes the bytes from the highest down: 0x4A504547 gives 4A, 50, 45, 47, which reads "JPEG".
std::string typeCode(uint32_t code) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8)
    text += static_cast<char>((code >> shift) & 0xFF);
  return text;
}

// "<type>: <the SDK's reading of it>", so that tests see what a plug-in receives.
std::u16string describe(const tbx::Data &value) {
  char buffer[160];
  switch (value.GetNativeType()) {
  case tbx::Data::kTypeNumber:
  case tbx::Data::kTypeInteger:
    // At most ten significant digits are shown, so 0.5 reads "0.5" and a third reads
    // "0.3333333333". Integers take the same path as other numbers.
    std::snprintf(buffer, sizeof buffer, "number: %.10g", value.GetAsNumber().AsFloat());
    return fromAscii(buffer);
  case tbx::Data::kTypeDate: {
    const tbx::DateTime &date = value.GetAsDate();
    std::snprintf(buffer, sizeof buffer, "date: %04d-%02d-%02d", date.GetYear(), date.GetMonth(),
                  date.GetDay());
    return fromAscii(buffer);
  }
  case tbx::Data::kTypeTime: {
    const tbx::DateTime &time = value.GetAsTime();
    // The hour is not padded but the rest is, so five past seven reads "7:05:00.000000".
    // Microseconds are cast because %d needs an int.
    std::snprintf(buffer, sizeof buffer, "time: %d:%02d:%02d.%06d", time.GetHour(),
                  time.GetMinute(), time.GetSec(), static_cast<int>(time.GetUSec()));
    return fromAscii(buffer);
  }
  case tbx::Data::kTypeTimeStamp: {
    const tbx::DateTime &moment = value.GetAsTimeStamp();
    std::snprintf(buffer, sizeof buffer, "timestamp: %04d-%02d-%02d %02d:%02d:%02d.%06d",
                  moment.GetYear(), moment.GetMonth(), moment.GetDay(), moment.GetHour(),
                  moment.GetMinute(), moment.GetSec(), static_cast<int>(moment.GetUSec()));
    return fromAscii(buffer);
  }
  case tbx::Data::kTypeContainer: {
    const tbx::BinaryData &container = value.GetBinaryData();
    std::string streams;
    tbx::QuadCharUniquePtr type;
    for (int32_t index = 0; index < container.GetCount(); ++index) {
      container.GetType(index, *type);
      // Lists the streams in container order as type and size, for example "FNAM(40) JPEG(10000)".
      streams += (index ? " " : "") + typeCode(type->GetMacType()) + "(" +
                 std::to_string(container.GetSize(index)) + ")";
    }
    return u"container: " + fromAscii(streams);
  }
  case tbx::Data::kTypeText:
    return u"text: " + textOf(value.GetAsText());
  default:
    return u"empty";
  }
}

tbx::errcode echo(int16_t, const tbx::ExprEnv &, const tbx::DataVect &parameters,
                  tbx::Data &result) {
  // The table registers this function with exactly one parameter, so position 0 exists.
  result = parameters.At(0);
  return 0;
}

tbx::errcode describeFunction(int16_t, const tbx::ExprEnv &, const tbx::DataVect &parameters,
                              tbx::Data &result) {
  std::u16string lines;
  // The separator goes before every line but the first. Without parameters the answer is an empty
  // text.
  for (uint32_t index = 0; index < parameters.Size(); ++index)
    lines += (index ? u"\r" : u"") + describe(parameters.At(index));
  setResultText(result, lines);
  return 0;
}

tbx::errcode makeContainer(int16_t, const tbx::ExprEnv &, const tbx::DataVect &parameters,
                           tbx::Data &result) {
  std::u16string content = textOf(parameters.AtAsText(1));
  // Keeps the low byte of each UTF-16 unit, so a calculation can build any byte from 00 to FF:
  // U+00FF becomes FF. Units above that lose their high byte, as U+0141 becomes 41.
  std::string bytes(content.begin(), content.end());
  tbx::BinaryDataUniquePtr container(parameters.AtAsText(0), static_cast<uint32_t>(bytes.size()),
                                     bytes.data());
  result.SetBinaryData(*container);
  return 0;
}

tbx::errcode evaluate(int16_t, const tbx::ExprEnv &environment, const tbx::DataVect &parameters,
                      tbx::Data &result) {
  tbx::DataUniquePtr value;
  tbx::errcode error = environment.Evaluate(parameters.AtAsText(0), *value);
  // The error is turned into a text such as "error 5" while the function itself succeeds, so a
  // test can read the code as an ordinary result. The SDK value is copied to the result only on
  // success.
  if (error != 0) {
    setResultText(result, fromAscii("error " + std::to_string(error)));
    return 0;
  }
  result = *value;
  return 0;
}

tbx::errcode getFunction(int16_t, const tbx::ExprEnv &environment, const tbx::DataVect &parameters,
                         tbx::Data &result) {
  tbx::DataUniquePtr value;
  // Function ids are 16 bits wide, so a larger number is cut to its low 16 bits.
  auto id = static_cast<int16_t>(parameters.AtAsNumber(0).AsLong());
  tbx::errcode error = environment.EvaluateGetFunction(id, *value);
  if (error != 0) {
    setResultText(result, fromAscii("error " + std::to_string(error)));
    return 0;
  }
  result = *value;
  return 0;
}

// Test_SQL ( statement {; parameter ... } ): rows as lines, values separated by "|".
tbx::errcode sql(int16_t, const tbx::ExprEnv &environment, const tbx::DataVect &parameters,
                 tbx::Data &result) {
  tbx::DataVectUniquePtr bound;
  // Parameter 0 is the statement; the rest are bound in order. A call with a statement, 7 and "x"
  // binds two values, 7 and then "x".
  for (uint32_t index = 1; index < parameters.Size(); ++index)
    bound->PushBack(parameters.At(index));
  tbx::RowVectUniquePtr rows;
  tbx::TextUniquePtr noFile;
  tbx::errcode error = environment.ExecuteFileSQL(parameters.AtAsText(0), *noFile, *bound, *rows);
  std::u16string lines;
  // Only a prefix: the loop below still appends whatever rows came back after it.
  if (error != 0)
    lines = fromAscii("error " + std::to_string(error) + ": ");
  for (uint32_t row = 0; row < rows->Size(); ++row) {
    const tbx::DataVect &cells = rows->At(row);
    if (row)
      lines += u"\r";
    // Cells are read as text. Rows (1, a) and (2, b) give "1|a", a carriage return and "2|b".
    for (uint32_t column = 0; column < cells.Size(); ++column)
      lines += (column ? u"|" : u"") + textOf(cells.AtAsText(column));
  }
  setResultText(result, lines);
  return 0;
}

tbx::errcode session(int16_t, const tbx::ExprEnv &environment, const tbx::DataVect &,
                     tbx::Data &result) {
  setResultText(result, fromAscii(std::to_string(environment.SessionID())));
  return 0;
}

tbx::errcode messages(int16_t, const tbx::ExprEnv &, const tbx::DataVect &, tbx::Data &result) {
  setResultText(result, gMessages);
  return 0;
}

tbx::errcode startScript(int16_t, const tbx::ExprEnv &, const tbx::DataVect &parameters,
                         tbx::Data &result) {
  // The third parameter is optional, and null tells the host that none was given.
  const tbx::Data *parameter = parameters.Size() > 2 ? &parameters.At(2) : nullptr;
  int16_t error =
      gCallBlock->startScript(&parameters.AtAsText(0), &parameters.AtAsText(1), 3, parameter);
  setResultText(result, fromAscii(std::to_string(error)));
  return 0;
}

tbx::errcode currentEnvironment(int16_t, const tbx::ExprEnv &, const tbx::DataVect &,
                                tbx::Data &result) {
  tbx::ExprEnvUniquePtr environment;
  // The host fills in the environment object created above. The answer joins its error code and
  // session, such as "0 session 1", so that a test sees both.
  int16_t error = gCallBlock->currentEnvironment(environment.get());
  setResultText(result, fromAscii(std::to_string(error) + " session " +
                                  std::to_string(environment->SessionID())));
  return 0;
}

tbx::errcode callBlock(int16_t, const tbx::ExprEnv &, const tbx::DataVect &, tbx::Data &result) {
  setResultText(result, fromAscii(gInitBlockBytes));
  return 0;
}

tbx::errcode fail(int16_t, const tbx::ExprEnv &, const tbx::DataVect &parameters, tbx::Data &) {
  // The wanted code is returned as the function's own error, unlike in evaluate, and the result is
  // left untouched.
  return static_cast<tbx::errcode>(parameters.AtAsNumber(0).AsLong());
}

tbx::errcode throwing(int16_t, const tbx::ExprEnv &, const tbx::DataVect &, tbx::Data &) {
  throw std::runtime_error("the test plug-in throws on purpose");
}

// The step answers "step:" and its parameters; a second parameter is its error code.
tbx::errcode step(int16_t, const tbx::ExprEnv &, const tbx::DataVect &parameters,
                  tbx::Data &result) {
  std::u16string text = u"step:";
  for (uint32_t index = 0; index < parameters.Size(); ++index)
    text += (index ? u"," : u"") + textOf(parameters.AtAsText(index));
  setResultText(result, text);
  // The second parameter is both echoed and returned: "a" and "5" give the text "step:a,5" and
  // error 5. The result is set first, so it is there even when the step fails.
  return parameters.Size() > 1 ? static_cast<tbx::errcode>(parameters.AtAsNumber(1).AsLong()) : 0;
}

struct FunctionRow {
  int16_t id;
  const char *name;
  const char *prototype;
  int16_t minimum;
  // -1 stands for no upper limit, as in the rows whose prototypes end in "...".
  int16_t maximum;
  tbx::ExternalFunctionCallback callback;
};

// Both initialise and shutdown walk this table, so a function added here is registered and removed
// without further changes. Ids must differ, since removal goes by id alone.
const FunctionRow kFunctions[] = {
    {1, "Test_Echo", "Test_Echo ( value )", 1, 1, echo},
    {2, "Test_Describe", "Test_Describe ( value {; value ... } )", 0, -1, describeFunction},
    {3, "Test_MakeContainer", "Test_MakeContainer ( fileName ; content )", 2, 2, makeContainer},
    {4, "Test_Evaluate", "Test_Evaluate ( calculation )", 1, 1, evaluate},
    {5, "Test_Get", "Test_Get ( id )", 1, 1, getFunction},
    {6, "Test_SQL", "Test_SQL ( statement {; parameter ... } )", 1, -1, sql},
    {7, "Test_Session", "Test_Session", 0, 0, session},
    {8, "Test_Messages", "Test_Messages", 0, 0, messages},
    {9, "Test_StartScript", "Test_StartScript ( file ; script {; parameter } )", 2, 3, startScript},
    {10, "Test_CurrentEnvironment", "Test_CurrentEnvironment", 0, 0, currentEnvironment},
    {11, "Test_Fail", "Test_Fail ( code )", 1, 1, fail},
    {12, "Test_Throw", "Test_Throw", 0, 0, throwing},
    {13, "Test_CallBlock", "Test_CallBlock", 0, 0, callBlock},
};

tbx::TextUniquePtr asciiText(const char *ascii) {
  tbx::TextUniquePtr text;
  std::u16string units = fromAscii(ascii);
  text->AssignUnicodeWithLength(units.data(), static_cast<uint32_t>(units.size()));
  return text;
}

int64_t initialise() {
  tbx::QuadCharUniquePtr id(kPluginId[0], kPluginId[1], kPluginId[2], kPluginId[3]);
  for (const auto &row : kFunctions) {
    // The texts are temporaries that live until this call ends.
    tbx::errcode error = tbx::ExprEnv::RegisterExternalFunctionEx(
        *id, row.id, asciiText(row.name), asciiText(row.prototype),
        asciiText("test|A function of the test plug-in."), row.minimum, row.maximum, 0xFF01,
        row.callback);
    // The first refusal ends the start-up with -2. Once the step below is registered too, the
    // answer is 60.
    if (error != 0)
      return -2;
  }
  tbx::errcode error = tbx::ExprEnv::RegisterScriptStep(
      *id, kStepId, asciiText("Test Step"),
      asciiText("<PluginStep><Parameter ID=\"0\" Label=\"Value\" Type=\"calc\" DataType=\"text\" "
                "ShowInline=\"true\"/></PluginStep>"),
      asciiText("Test Step|A step of the test plug-in."), 0xFF007E, step);
  return error == 0 ? 60 : -2;
}

void shutdown() {
  tbx::QuadCharUniquePtr id(kPluginId[0], kPluginId[1], kPluginId[2], kPluginId[3]);
  // The plug-in id and the step or function id must be those used at registration, which is why
  // both sides read the same constants.
  tbx::ExprEnv::UnRegisterScriptStep(*id, kStepId);
  for (const auto &row : kFunctions)
    tbx::ExprEnv::UnRegisterExternalFunction(*id, row.id);
}

// Parameter 1 says which string is wanted, parameter 3 gives the buffer's capacity in UTF-16 units
// and the result field holds the buffer's address. An unknown string returns early and leaves the
// buffer as it was.
void answerString(TbExternCallBlock &block) {
  std::u16string answer;
  switch (block.parameter1) {
  case externStringName:
    answer = u"Tabrix Test Plug-In";
    break;
  case externStringOptions:
    // Begins with the same four characters as kPluginId; the two must be changed together.
    answer = u"TsT11YnYnYY";
    break;
  case 200:
    throw std::runtime_error("get-string throws on purpose");
  default:
    return;
  }
  auto capacity = static_cast<uint32_t>(block.parameter3);
  if (answer.size() > capacity)
    answer.resize(capacity);
  auto *buffer = reinterpret_cast<char16_t *>(block.result);
  answer.copy(buffer, answer.size());
  // The terminator is written only if there is room. The plug-in's name has 19 units: a capacity
  // of 20 gets all of it and a terminator at index 19, a capacity of 19 gets the name without one,
  // and 6 gets just "Tabrix".
  if (answer.size() < capacity)
    buffer[answer.size()] = u'\0';
}

} // namespace

// C linkage keeps the exported name unmangled, so the host can find the entry point by name.
extern "C" void TbExternCallProc(TbExternCallBlock *block) {
  gCallBlock = block;
  switch (block->message) {
  case externMsgInit: {
    // Dumped before the result field is written, so the bytes are those the host sent. Reading
    // them as unsigned matters: a signed 0x80 would print as "ffffff80" and be cut to "ff".
    const auto *bytes = reinterpret_cast<const unsigned char *>(block);
    char hex[3];
    gInitBlockBytes.clear();
    for (size_t index = 0; index < sizeof(TbExternCallBlock); ++index) {
      std::snprintf(hex, sizeof hex, "%02x", bytes[index]);
      gInitBlockBytes += hex;
    }
    // Assigned, not appended, so each init clears earlier messages. It comes before the deliberate
    // throw, so the log shows the version text even when init fails. Parameter 2 must point to
    // UTF-16 text that ends in a zero unit.
    gMessages = u"init " + fromAscii(std::to_string(block->extensionVersion)) + u" " +
                fromAscii(std::to_string(block->parameter1)) + u" " +
                reinterpret_cast<const char16_t *>(block->parameter2) + u"\r";
    // A version text that asks for it makes init throw, to show the host keeps it contained.
    if (std::u16string(reinterpret_cast<const char16_t *>(block->parameter2)).find(u"Throw") !=
        std::u16string::npos)
      throw std::runtime_error("init throws on purpose");
    // Versions 50 to 255 are accepted: 49 and 256 answer -1 and register nothing.
    block->result =
        block->extensionVersion < 50 || block->extensionVersion > 255 ? -1 : initialise();
    break;
  }
  case externMsgIdle:
    gMessages += u"idle " + fromAscii(std::to_string(block->parameter1)) + u"\r";
    break;
  case externMsgShutdown:
    shutdown();
    break;
  case externMsgAppPrefs:
    gMessages += u"preferences\r";
    break;
  case externMsgGetString:
    answerString(*block);
    break;
  case externMsgSessionShutdown:
    gMessages += u"session shutdown " + fromAscii(std::to_string(block->parameter2)) + u"\r";
    break;
  case externMsgFileShutdown:
    gMessages += u"file shutdown " + fromAscii(std::to_string(block->parameter2)) + u" " +
                 fromAscii(std::to_string(block->parameter3)) + u"\r";
    break;
  default:
    break;
  }
}
