// The queue of Tabrix scripts started from the idle message: once, at a date and time, every so
// many seconds, or after an idle period.
#include "mailplugin/core/TbsScriptQueue.h"

#include <optional>
#include <string>

#include "host/sdk/TbWrapper.h"
#include "mailplugin/core/CalculationBridge.h"
#include "mailplugin/core/Debug.h"
#include "mailplugin/core/HLXVariable.h"
#include "mailplugin/core/PluginConfig.h"
#include "mailplugin/core/PluginGlue.h"
#include "mailplugin/text/ucstringTBXText.h"

namespace {

constexpr uint16_t kMostTries = 20;

// The caller passes its own __LINE__, so the log points at the place of the message and not at
// this helper.
void logLine(uint32_t line, const ucstring &message) {
  if (debugMode() != debugModeOff)
    debugOutput(__FILE__, line, message);
}

// The three configuration variables the poll works with; found again after every lock.
struct ScriptVariables {
  TbsScriptList *list = nullptr;
  HLXVariableList::iterator lastUserName;
  HLXVariableList::iterator lastUserData;
};

// Looks the variables up; logs and answers false when one is missing or there is no queue.
bool findScriptVariables(ScriptVariables &variables) {
  HLXVariableList::iterator scripts;
  if (ucstring error = getMutablePluginConfigVar("TbsScripts"_uc, &scripts); !error.empty()) {
    logLine(__LINE__, "processTbsScripts: Could not get TbsScripts Config Var: "_uc + error);
    return false;
  }
  // The variable holds the address of the list as an integer; zero means that no queue exists. The
  // pointer is only borrowed here.
  variables.list =
      reinterpret_cast<TbsScriptList *>(static_cast<intptr_t>(scripts->integerValue()));
  if (variables.list == nullptr) {
    logLine(__LINE__, "TbsScripts Config Var is NULL."_uc);
    return false;
  }
  if (ucstring error =
          getMutablePluginConfigVar("TbsScriptLastUserName"_uc, &variables.lastUserName);
      !error.empty()) {
    logLine(__LINE__,
            "processTbsScripts: Could not get TbsScriptLastUserName Config Var: "_uc + error);
    return false;
  }
  if (ucstring error =
          getMutablePluginConfigVar("TbsScriptLastUserData"_uc, &variables.lastUserData);
      !error.empty()) {
    logLine(__LINE__,
            "processTbsScripts: Could not get TbsScriptLastUserData Config Var: "_uc + error);
    return false;
  }
  return true;
}

// Drops the old content and sets the type before the text is written, so the variable ends up a
// string whatever it held before.
void setString(HLXVariable &variable, const ucstring &value) {
  variable.clear(false);
  variable.setType(varTypeString);
  variable.mutableStringValue() = value;
}

// Takes the configuration lock for the rest of the scope (or until reset); false, logged, when it
// could not be had.
bool takeConfigLock(std::optional<PluginConfigLockGuard> &lock, int32_t timeoutMilliseconds) {
  // The guard stays in the optional even when the lock was not obtained, so callers must go by the
  // returned value and not by whether the optional is filled.
  lock.emplace(timeoutMilliseconds);
  if (!lock->held())
    logLine(__LINE__, "processTbsScripts: Could not get Plugin Config Lock: "_uc + lock->error());
  return lock->held();
}

} // namespace

// The copy constructor works through this operator too, so a field added to the class but not here
// would silently keep its default or old value in every copy.
TbsScript &TbsScript::operator=(const TbsScript &source) {
  eventID_ = source.eventID_;
  eventType_ = source.eventType_;
  tryCount_ = source.tryCount_;
  userName_ = source.userName_;
  fileName_ = source.fileName_;
  scriptName_ = source.scriptName_;
  userData_ = source.userData_;
  eventTime_ = source.eventTime_;
  interval_ = source.interval_;
  repeat_ = source.repeat_;
  secondFlag_ = source.secondFlag_;
  fired_ = source.fired_;
  priority_ = source.priority_;
  control_ = source.control_;
  return *this;
}

TbsScriptList::~TbsScriptList() {
  timedQueue_.clear();
  immediateQueue_.clear();
}

// The first immediate event of sufficient priority wins at once, before the timed queue is looked
// at. Among timed events the scan runs to the end and position holds the last due one. Choosing is
// not a pure query: it moves interval times and sets or clears the fired flags.
bool TbsScriptList::getNextEvent(TbsScriptPosition *position, ScriptPriority priority,
                                 uint32_t idleReferenceTime) {
  if (position == nullptr)
    return false;
  const uint32_t now = HLXDateTime().seconds();
  for (auto event = immediateQueue_.begin(); event != immediateQueue_.end(); ++event) {
    if (event->priority() >= priority) {
      *position = {&immediateQueue_, event};
      return true;
    }
  }
  bool chosen = false;
  for (auto event = timedQueue_.begin(); event != timedQueue_.end(); ++event) {
    if (event->priority() < priority)
      continue;
    bool due = false;
    switch (event->eventType()) {
    case tbsScriptImmediate:
      due = true;
      break;
    case tbsScriptAtDateTime:
      due = now >= event->eventTime().seconds();
      break;
    case tbsScriptAtInterval:
      // The next interval counts from this poll, not from the moment the event fell due: with time
      // 1000 and interval 60, a poll at 1075 fires and the next turn comes at 1135, not 1120.
      if (now >= event->eventTime().seconds() + event->interval()) {
        due = true;
        event->mutableEventTime().setSeconds(now);
      }
      break;
    case tbsScriptAfterIdle:
      if (idleReferenceTime == 0)
        break;
      // Fires once per idle period. With reference 5000 and interval 300 it is due at 5300, and
      // fired holds it back at 5310. When the reference moves to 5400, a poll at 5401 clears the
      // flag, and it can fire again from 5700.
      if (idleReferenceTime + event->interval() <= now) {
        if (!event->fired()) {
          due = true;
          event->mutableFired() = true;
        }
      } else {
        event->mutableFired() = false;
      }
      break;
    default:
      break;
    }
    if (due) {
      *position = {&timedQueue_, event};
      chosen = true;
    }
  }
  return chosen;
}

// Position may be null to test only for existence, and it is left untouched when nothing matches.
// With duplicate IDs the immediate queue's event is found first.
bool TbsScriptList::getEventByID(const std::string &eventID, TbsScriptPosition *position) {
  for (TbsScriptQueue *queue : {&immediateQueue_, &timedQueue_}) {
    for (auto event = queue->begin(); event != queue->end(); ++event) {
      if (event->eventID() == eventID) {
        if (position)
          *position = {queue, event};
        return true;
      }
    }
  }
  return false;
}

// Erasing from a list invalidates only this event's iterator, so positions of other events remain
// usable, but the one passed in does not.
void TbsScriptList::removeEvent(const TbsScriptPosition &position) {
  if (position.queue != nullptr)
    position.queue->erase(position.event);
}

bool callTbsScript(const ucstring &fileName, const ucstring &scriptName, const ucstring &parameter,
                   uint8_t control) {
  // An empty name or an absent host call table counts as a failed start, without the host being
  // asked.
  if (fileName.empty() || scriptName.empty() || gTBX_ExternCallPtr == nullptr ||
      gTBX_ExternCallPtr->startScript == nullptr)
    return false;
  tbx::TextUniquePtr fileText;
  tbx::TextUniquePtr scriptText;
  ucstringToTBXText(fileName, *fileText);
  ucstringToTBXText(scriptName, *scriptText);
  tbx::DataUniquePtr value;
  if (!parameter.empty()) {
    tbx::TextUniquePtr parameterText;
    tbx::LocaleUniquePtr locale(tbx::Locale::kCurrent);
    ucstringToTBXText(parameter, *parameterText);
    value->SetAsText(*parameterText, *locale, 1);
  }
  // An empty parameter is passed as null, so the script gets no parameter instead of an empty
  // text.
  const int16_t error = gTBX_ExternCallPtr->startScript(fileText.get(), scriptText.get(), control,
                                                        parameter.empty() ? nullptr : value.get());
  if (error != 0) {
    logLine(__LINE__,
            "callTbsScript: TBX_StartScript returned an error: "_uc + ucstringFromTbError(error));
    return false;
  }
  return true;
}

// Works in two locked stretches with the script call between them: choose and copy the event,
// start the script unlocked, then lock again and record the outcome. The first wait is a short 250
// ms, since nothing has been changed yet and a later poll can try again.
void processTbsScripts(bool run, ScriptPriority priority, uint32_t idleReferenceTime) {
  std::optional<PluginConfigLockGuard> lock;
  if (!takeConfigLock(lock, 250))
    return;
  ScriptVariables variables;
  if (!findScriptVariables(variables))
    return;
  TbsScriptPosition position;
  if (!variables.list->getNextEvent(&position, priority, idleReferenceTime))
    return;
  // Kept by value because the position cannot be relied on once the lock is released; the ID is
  // what finds the event again.
  const std::string eventID = position.event->eventID();

  // With run false, or without a file or script name, the event is not started but still goes on
  // to the removal or reset at the end.
  if (run && !position.event->fileName().empty() && !position.event->scriptName().empty()) {
    // A copy, since the queued event may be changed or removed while the lock is released.
    const TbsScript event = *position.event;
    setString(*variables.lastUserName, event.userName());
    setString(*variables.lastUserData, event.userData());
    lock.reset();
    const bool started =
        callTbsScript(event.fileName(), event.scriptName(), event.userData(), event.control());
    // Waits up to 10 seconds, far longer than at first, because the start has already been
    // attempted and its outcome still has to be recorded.
    if (!takeConfigLock(lock, 10000))
      return;
    // The list pointer and iterators from before the unlock may be stale, so everything is looked
    // up afresh.
    if (!findScriptVariables(variables))
      return;
    if (!variables.list->getEventByID(eventID, &position)) {
      logLine(__LINE__, "processTbsScrips: Could not find Current Tbs Script by ID"_uc);
      return;
    }
    if (started) {
      logLine(__LINE__, "processTbsScripts: Called script \""_uc + event.scriptName() +
                            "\" in db \""_uc + event.fileName() + "\"."_uc);
    } else {
      // Takes back the user name and data that were set ahead of the call, as no script started
      // with them.
      setString(*variables.lastUserName, ucstring());
      setString(*variables.lastUserData, ucstring());
      ++position.event->mutableTryCount();
      logLine(__LINE__, "processTbsScripts: failed to call script"_uc);
      // The count has just been raised, so failures 1 to 20 leave the event queued and the 21st
      // falls through. An interval event waits a further interval before its next try, as its time
      // was moved when it was chosen.
      if (position.event->tryCount() <= kMostTries)
        return;
      logLine(__LINE__, "processTbsScripts: exceeded try count: giving up"_uc);
    }
  }

  // Only interval and idle events can repeat; for the other types the repeat flag is ignored and
  // they are removed. A repeating event that used up its tries also stays, with a fresh count.
  const int32_t type = position.event->eventType();
  if ((type == tbsScriptAtInterval || type == tbsScriptAfterIdle) && position.event->repeat())
    position.event->mutableTryCount() = 0;
  else
    variables.list->removeEvent(position);
}
