// Plug-in loading, the entry messages, the call block's callbacks and the host's side of the
// plug-in interface.
#include "host/app/PluginHost.h"

#include "host/app/HostValueBridge.h"

#include "host/sdk/HostValues.h"
#include "host/sdk/TbWrapper.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

namespace tbx_host {
namespace {

// Plug-ins are loaded, asked to start and kept in plugins_ in load order, failed ones included;
// each message to them is a call block that goes out through sendMessage. In the other direction,
// plug-ins register functions and script steps, whose registry entries lead back into callPlugin,
// and they ask for evaluations, SQL and script starts. Exceptions are stopped at the border: those
// of plug-in code are caught and described, those of host services become an error code. The
// static callbacks receive no host argument and find theirs through activeHost, which the
// constructor sets, so the host constructed last answers them.
PluginHost *activeHost = nullptr;

// Both callPlugin and the environment callback hand out this id, so a plug-in meets the same file
// in either environment.
constexpr uint64_t kCurrentFileId = 1;

std::string trimmed(const std::string &text) {
  size_t first = text.find_first_not_of(" \t\r\n");
  // A blank text has no first character to keep; going on would make substr throw, as its start
  // would be npos.
  if (first == std::string::npos)
    return {};
  size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

std::string lowerCase(std::string text) {
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which
  // bytes above 0x7F can be as plain char.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char character) { return std::tolower(character); });
  return text;
}

// Runs a host service a plug-in called: no exception may travel back into plug-in code, so any
// becomes the host's "unexpected" error.
template <typename Service> tbx::errcode answerWithoutThrowing(Service &&service) {
  try {
    return service();
  } catch (...) {
    return kHostErrorUnexpected;
  }
}

// What escaped from plug-in code, for the host's failure report; called inside a catch block.
std::string escapedExceptionText(const std::string &thrower) {
  // Throwing the current exception again lets its type be sorted out in one place. With no
  // exception being handled, this would end the program.
  try {
    throw;
  } catch (const std::exception &error) {
    return thrower + " threw an exception: " + error.what();
  } catch (...) {
    return thrower + " threw an exception";
  }
}

// The answer of an evaluation: its error, or its value written into the plug-in's result.
tbx::errcode answerOutcome(const CalculationOutcome &outcome, tbx::Data &result) {
  // On an error the plug-in's result object is left as it was.
  if (outcome.error != kHostNoError)
    return outcome.error;
  writeValueToData(outcome.value, result);
  return kHostNoError;
}

} // namespace

// The parameter is moved from at once, so the other members read settings_ instead. Members are
// initialised in declaration order, so settings_ has to be declared before them.
PluginHost::PluginHost(HostSettings settings)
    : settings_(std::move(settings)),
      database_(settings_.databasePath, settings_.createDatabase
                                            ? HostDatabase::Opening::CreateWhenMissing
                                            : HostDatabase::Opening::ExistingFile),
      evaluator_(settings_, database_, registry_) {
  evaluator_.setContainerBuilder([](const std::string &fileName, std::vector<uint8_t> bytes) {
    return containerFromFile(fileName, bytes);
  });
  // A second host takes over both routes by which plug-ins reach the host.
  activeHost = this;
  installHostBridge(this);
}

PluginHost::~PluginHost() {
  // Shutdown messages go out first, while the bridge and activeHost still lead here, because a
  // plug-in may call the host as it shuts down. The two checks that follow keep an older host from
  // disconnecting a newer one.
  shutdownAll();
  if (installedHostBridge() == this)
    installHostBridge(nullptr);
  if (activeHost == this)
    activeHost = nullptr;
}

std::vector<std::string> PluginHost::loadFolder(const std::string &folder) {
  namespace fs = std::filesystem;
  // One problem per bundle that did not start; a failure does not keep the remaining bundles from
  // being tried.
  std::vector<std::string> problems;
  std::error_code error;
  if (!fs::is_directory(folder, error)) {
    problems.push_back("no plug-in folder at " + folder);
    return problems;
  }
  std::vector<fs::path> bundles;
  for (const auto &entry : fs::directory_iterator(folder, error)) {
    if (entry.path().extension() == ".tbplugin")
      bundles.push_back(entry.path());
  }
  // Directory order is unspecified. Sorting fixes the load order, and with it the order of
  // messages and of shutdown.
  std::sort(bundles.begin(), bundles.end());
  for (const auto &bundle : bundles) {
    LoadedPlugin &plugin = loadBundle(bundle.string());
    if (!plugin.active)
      problems.push_back(plugin.problem);
  }
  return problems;
}

LoadedPlugin &PluginHost::loadBundle(const std::string &bundlePath) {
  try {
    auto plugin = std::make_unique<LoadedPlugin>(PluginBundle::load(bundlePath));
    return initialise(std::move(plugin));
  } catch (const std::exception &error) {
    // A bundle that cannot be loaded still gets an entry, named after its folder and without an
    // entry point, so that the caller can read its problem. It is never active, and sendMessage
    // would not call into it.
    auto failed = std::make_unique<LoadedPlugin>(
        PluginBundle::linked(std::filesystem::path(bundlePath).stem().string(), nullptr));
    failed->problem = error.what();
    plugins_.push_back(std::move(failed));
    return *plugins_.back();
  }
}

LoadedPlugin &PluginHost::addLinkedPlugin(const std::string &name, TbExternCallProcPtr entry) {
  return initialise(std::make_unique<LoadedPlugin>(PluginBundle::linked(name, entry)));
}

LoadedPlugin &PluginHost::initialise(std::unique_ptr<LoadedPlugin> plugin) {
  // The plug-in joins the list before its first message and stays there even if it refuses. The
  // list holds pointers, so the returned reference stays good as more plug-ins are added.
  plugins_.push_back(std::move(plugin));
  LoadedPlugin &loaded = *plugins_.back();
  std::string bundleName =
      loaded.bundle.path().empty() ? loaded.bundle.name() : loaded.bundle.path();

  // The block carries only the address of this text, so it must live until sendMessage has
  // returned.
  std::u16string versionText = utf16FromUtf8(settings_.versionText);
  TbExternCallBlock block = newBlock(externMsgInit);
  block.parameter1 = settings_.productCode;
  block.parameter2 = reinterpret_cast<uint64_t>(versionText.c_str());
  // sendMessage reports an escaped exception only through this member, so an older failure must
  // not be left in it.
  lastPluginFailure_.clear();
  loaded.initAnswer = sendMessage(loaded, block);
  // Tested before the answer, so that a crash at start is reported as such and not as a refusal.
  if (!lastPluginFailure_.empty()) {
    loaded.problem = bundleName + ": failed to start: " + lastPluginFailure_;
    return loaded;
  }
  // Only a positive answer counts as started. A plug-in without an entry point ends here too, as
  // the block's result is still zero.
  if (loaded.initAnswer <= 0) {
    loaded.problem =
        bundleName + ": refused to start (init answered " + std::to_string(loaded.initAnswer) + ")";
    return loaded;
  }
  loaded.active = true;
  loaded.displayName = requestString(loaded, externStringName);
  loaded.options = requestString(loaded, externStringOptions);
  return loaded;
}

TbExternCallBlock PluginHost::newBlock(uint8_t message) const {
  // The braces zero the block, so each field a sender does not set, the result included, reaches
  // the plug-in as zero.
  TbExternCallBlock block{};
  block.extensionVersion = settings_.extensionVersion;
  block.message = message;
  return block;
}

int64_t PluginHost::sendMessage(LoadedPlugin &plugin, TbExternCallBlock &block) {
  block.startScript = &PluginHost::startScriptCallback;
  block.currentEnvironment = &PluginHost::currentEnvironmentCallback;
  // Without an entry point the caller gets back the result it put in.
  if (!plugin.bundle.entry())
    return block.result;
  block.pluginBundle = plugin.bundle.bundleReference();
  // The plug-in works on a copy stored with it, so a pointer it keeps does not dangle after the
  // call. Only the result is copied back to the caller's block.
  plugin.callBlock = block;
  try {
    plugin.bundle.entry()(&plugin.callBlock);
  } catch (...) {
    // The exception ends here as a text; the result is then whatever the block held when it was
    // thrown.
    lastPluginFailure_ = escapedExceptionText("the plug-in");
  }
  block.result = plugin.callBlock.result;
  return block.result;
}

void PluginHost::sendIdle(uint8_t level) {
  // Only plug-ins that are running and want idle messages get one.
  for (auto &plugin : plugins_) {
    if (!plugin->active || !plugin->wantsIdle())
      continue;
    TbExternCallBlock block = newBlock(externMsgIdle);
    block.parameter1 = level;
    block.parameter2 = settings_.sessionId;
    sendMessage(*plugin, block);
  }
}

void PluginHost::sendPreferences(LoadedPlugin &plugin) {
  if (!plugin.active)
    return;
  TbExternCallBlock block = newBlock(externMsgAppPrefs);
  sendMessage(plugin, block);
}

void PluginHost::sendSessionShutdown(uint64_t sessionId) {
  for (auto &plugin : plugins_) {
    if (!plugin->active || !plugin->wantsSessionShutdown())
      continue;
    TbExternCallBlock block = newBlock(externMsgSessionShutdown);
    // The session goes in parameter2, as in the idle and file messages; parameter1 stays zero.
    block.parameter2 = sessionId;
    sendMessage(*plugin, block);
  }
}

void PluginHost::sendFileShutdown(uint64_t sessionId, uint64_t fileId) {
  for (auto &plugin : plugins_) {
    if (!plugin->active || !plugin->wantsFileShutdown())
      continue;
    TbExternCallBlock block = newBlock(externMsgFileShutdown);
    block.parameter2 = sessionId;
    block.parameter3 = fileId;
    sendMessage(*plugin, block);
  }
}

void PluginHost::shutdownAll() {
  // Plug-ins stop in the reverse of their load order. Each is marked inactive afterwards, so that
  // a second call, such as the destructor's, sends it nothing.
  for (auto plugin = plugins_.rbegin(); plugin != plugins_.rend(); ++plugin) {
    if (!(*plugin)->active)
      continue;
    TbExternCallBlock block = newBlock(externMsgShutdown);
    sendMessage(**plugin, block);
    (*plugin)->active = false;
  }
}

std::string PluginHost::requestString(LoadedPlugin &plugin, uint8_t stringId, uint32_t capacity) {
  // One unit more than the capacity, so that a plug-in that ends its answer with a NUL at the
  // capacity stays inside the buffer.
  std::vector<uint16_t> buffer(static_cast<size_t>(capacity) + 1, 0);
  TbExternCallBlock block = newBlock(externMsgGetString);
  block.parameter1 = stringId;
  block.parameter3 = capacity;
  // The result field works both ways: it takes the buffer's address in, and the text comes back
  // through that buffer.
  block.result = reinterpret_cast<int64_t>(buffer.data());
  sendMessage(plugin, block);
  std::u16string answer;
  // Reading stops at the first NUL or at the capacity. A plug-in that writes nothing leaves the
  // zeroed buffer, hence an empty string.
  for (uint32_t index = 0; index < capacity && buffer[index] != 0; ++index)
    answer += static_cast<char16_t>(buffer[index]);
  return utf8FromUtf16(answer);
}

CalculationOutcome PluginHost::evaluate(const std::string &calculation) {
  return evaluator_.evaluate(calculation);
}

CalculationOutcome PluginHost::performScriptStep(const std::string &name,
                                                 const std::string &parameters) {
  CalculationOutcome outcome = evaluator_.callScriptStep(name, parameters);
  // Success is recorded as well, so the step's outcome replaces the error of an earlier one in
  // both places.
  lastStepError_ = outcome.error;
  evaluator_.setLastError(outcome.error);
  return outcome;
}

// The invoker holds a bare pointer to this host and must not be called after the host is gone.
PluginCallInvoker PluginHost::invokerOf(tbx::ExternalFunctionCallback callback) {
  // Small enough for std::function to hold without an allocation of its own.
  return
      [this, callback](int16_t id, const std::string &name,
                       const std::vector<CalculationValue> &parameters, CalculationValue &result) {
        return callPlugin(callback, name, id, parameters, result);
      };
}

HostErrorCode PluginHost::callPlugin(tbx::ExternalFunctionCallback callback,
                                     const std::string &name, int16_t id,
                                     const std::vector<CalculationValue> &parameters,
                                     CalculationValue &result) {
  // Each call gets an environment of its own, with this host as its context.
  tbx::ExprEnvUniquePtr environment;
  setEnvironmentSession(*environment, settings_.sessionId, kCurrentFileId);
  setEnvironmentContext(*environment, this);
  tbx::DataVectUniquePtr arguments;
  for (const auto &parameter : parameters) {
    tbx::DataUniquePtr value;
    writeValueToData(parameter, *value);
    // A parameter that came from a plug-in is passed on as a copy of its original object, as
    // writeValueToData does it.
    arguments->PushBack(*value);
  }
  tbx::DataUniquePtr answer;
  tbx::errcode error = kHostNoError;
  try {
    error = callback(id, *environment, *arguments, *answer);
  } catch (...) {
    lastPluginFailure_ = escapedExceptionText(name);
    // The caller here is the host's own evaluation, so throwing is allowed, unlike in the services
    // plug-ins call.
    throw CalculationError(kHostErrorUnexpected, lastPluginFailure_);
  }
  // The answer is taken over even when the plug-in returned an error; judging the error is left to
  // the caller.
  result = valueFromData(*answer);
  return error;
}

// The plug-in's environment is not consulted: the expression runs in this host's one evaluator.
tbx::errcode PluginHost::evaluate(const tbx::ExprEnv &, const tbx::Text &expression,
                                  tbx::Data &result) {
  return answerWithoutThrowing(
      [&] { return answerOutcome(evaluator_.evaluate(tbx_host::textToUtf8(expression)), result); });
}

tbx::errcode PluginHost::evaluateGetFunction(const tbx::ExprEnv &, int16_t functionId,
                                             tbx::Data &result) {
  return answerWithoutThrowing(
      [&] { return answerOutcome(evaluator_.evaluateGetFunction(functionId), result); });
}

tbx::errcode PluginHost::executeFileSQL(const tbx::ExprEnv &, const tbx::Text &statement,
                                        const tbx::Text &fileName, const tbx::DataVect &parameters,
                                        tbx::RowVect &result) {
  // A failure also puts its explanation into the result, as one row with one cell, so the plug-in
  // gets a text beside the error code.
  auto reportFailure = [&](const std::string &detail) {
    tbx::DataVectUniquePtr row;
    tbx::DataUniquePtr text;
    writeValueToData(CalculationValue::text(detail), *text);
    row->PushBack(*text);
    result.PushBack(*row);
  };
  return answerWithoutThrowing([&]() -> tbx::errcode {
    std::string file = trimmed(tbx_host::textToUtf8(fileName));
    // A blank name means the open database. Otherwise the name must match its file with or without
    // the extension, in any case: STOCK and stock.db both name Stock.db.
    if (!file.empty()) {
      std::filesystem::path databaseFile(database_.path());
      bool named = !database_.path().empty() &&
                   (lowerCase(file) == lowerCase(databaseFile.stem().string()) ||
                    lowerCase(file) == lowerCase(databaseFile.filename().string()));
      if (!named) {
        reportFailure("no open database file is named " + file);
        return kHostErrorFileMissing;
      }
    }
    std::vector<DatabaseValue> values;
    // Parameters keep their order.
    for (uint32_t index = 0; index < parameters.Size(); ++index)
      values.push_back(databaseValueFromData(parameters.At(index)));
    DatabaseResult rows = database_.execute(tbx_host::textToUtf8(statement), values);
    if (!rows.succeeded) {
      reportFailure(rows.errorText);
      return kHostErrorSQL;
    }
    for (const auto &row : rows.rows) {
      tbx::DataVectUniquePtr cells;
      for (const auto &cell : row) {
        tbx::DataUniquePtr value;
        writeDatabaseValueToData(cell, *value);
        cells->PushBack(*value);
      }
      result.PushBack(*cells);
    }
    return kHostNoError;
  });
}

std::array<std::string_view, 3>
PluginHost::registrationTextsInUtf8(const std::array<std::u16string_view, 3> &texts) {
  // The three texts share one buffer that is used again for each registration, so the returned
  // views last only until the next call.
  registrationTexts_.clear();
  std::array<size_t, 4> ends{};
  for (size_t index = 0; index < texts.size(); ++index) {
    appendUtf8FromUtf16(texts[index], registrationTexts_);
    ends[index + 1] = registrationTexts_.size();
  }
  // Views are cut only now because appending can move the buffer. Lengths 3, 5 and 4 give the ends
  // 3, 8 and 12, so the second view starts at 3 and is 5 long.
  const std::string_view all(registrationTexts_);
  return {all.substr(0, ends[1]), all.substr(ends[1], ends[2] - ends[1]),
          all.substr(ends[2], ends[3] - ends[2])};
}

tbx::errcode PluginHost::registerExternalFunction(const FunctionRegistration &registration) {
  RegistryEntry entry;
  entry.kind = RegistryEntry::Kind::Function;
  entry.pluginId = registration.pluginId;
  entry.id = registration.functionId;
  const bool keepsHelp = settings_.keepsHelpTexts;
  // When help texts are not kept, empty views take their place and nothing is converted for them.
  const auto texts = registrationTextsInUtf8(
      {registration.name, keepsHelp ? registration.prototype : std::u16string_view(),
       keepsHelp ? registration.description : std::u16string_view()});
  entry.name = texts[0];
  entry.prototype = texts[1];
  entry.description = texts[2];
  entry.minimumParameters = registration.minimumParameters;
  entry.maximumParameters = registration.maximumParameters;
  entry.flags = registration.flags;
  entry.invoker = invokerOf(registration.callback);
  return registry_.add(std::move(entry));
}

tbx::errcode PluginHost::unregisterExternalFunction(uint32_t pluginId, int16_t functionId) {
  // The kind is part of the key, so a function and a script step of one plug-in may share an id.
  return registry_.remove(RegistryEntry::Kind::Function, pluginId, functionId);
}

tbx::errcode PluginHost::registerScriptStep(const ScriptStepRegistration &registration) {
  RegistryEntry entry;
  entry.kind = RegistryEntry::Kind::ScriptStep;
  entry.pluginId = registration.pluginId;
  entry.id = registration.stepId;
  const bool keepsHelp = settings_.keepsHelpTexts;
  // A step's definition takes the place a function's prototype has.
  const auto texts = registrationTextsInUtf8(
      {registration.name, keepsHelp ? registration.definition : std::u16string_view(),
       keepsHelp ? registration.description : std::u16string_view()});
  entry.name = texts[0];
  entry.definition = texts[1];
  entry.description = texts[2];
  entry.flags = registration.flags;
  entry.invoker = invokerOf(registration.callback);
  return registry_.add(std::move(entry));
}

tbx::errcode PluginHost::unregisterScriptStep(uint32_t pluginId, int16_t stepId) {
  return registry_.remove(RegistryEntry::Kind::ScriptStep, pluginId, stepId);
}

int16_t PluginHost::startScriptCallback(const tbx::Text *fileName, const tbx::Text *scriptName,
                                        uint8_t control, const tbx::Data *parameter) {
  PluginHost *host = activeHost;
  if (!host)
    return kHostErrorCommandUnknown;
  return answerWithoutThrowing([&]() -> tbx::errcode {
    StartedScript script;
    script.fileName = fileName ? tbx_host::textToUtf8(*fileName) : std::string();
    script.scriptName = scriptName ? tbx_host::textToUtf8(*scriptName) : std::string();
    script.control = control;
    script.hasParameter = parameter != nullptr;
    if (parameter)
      script.parameter = tbx_host::textToUtf8(parameter->GetAsText());
    // The request is recorded before any check, so refused ones are listed here too, while
    // startedScripts_ gets only the accepted.
    host->startScriptRequests_.push_back(script);
    // The general error outranks the one set for a file, and both outrank a missing script name.
    if (host->startScriptError_ != kHostNoError)
      return host->startScriptError_;
    if (auto refused = host->startScriptErrorsByFile_.find(script.fileName);
        refused != host->startScriptErrorsByFile_.end())
      return refused->second;
    if (script.scriptName.empty())
      return kHostErrorScriptMissing;
    host->startedScripts_.push_back(std::move(script));
    return kHostNoError;
  });
}

int16_t PluginHost::currentEnvironmentCallback(tbx::ExprEnv *environment) {
  PluginHost *host = activeHost;
  if (!host || !environment)
    return kHostErrorParameterInvalid;
  // A set error is answered before the environment is touched.
  if (host->currentEnvironmentError_ != kHostNoError)
    return host->currentEnvironmentError_;
  return answerWithoutThrowing([&]() -> tbx::errcode {
    setEnvironmentSession(*environment, host->settings_.sessionId, kCurrentFileId);
    setEnvironmentContext(*environment, host);
    return kHostNoError;
  });
}

} // namespace tbx_host
