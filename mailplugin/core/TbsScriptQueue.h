// The queue of Tabrix scripts started from the idle message: once, at a date and time, every so
// many seconds, or after an idle period.
#pragma once

#include <cstdint>
#include <list>
#include <string>

#include "mailplugin/text/HLXDateTime.h"
#include "mailplugin/text/ucstring.h"

// The lowest event priority that qualifies when the next event is chosen.
using ScriptPriority = int32_t;

enum TbsScriptEventType : int32_t {
  tbsScriptImmediate = 0,
  tbsScriptAtDateTime = 1,
  tbsScriptAtInterval = 2,
  tbsScriptAfterIdle = 3,
};

class TbsScript {
public:
  TbsScript() = default;
  TbsScript(const TbsScript &source) { *this = source; }
  TbsScript &operator=(const TbsScript &source);
  virtual ~TbsScript() = default;

  virtual std::string &mutableEventID() { return eventID_; }
  virtual const std::string &eventID() const { return eventID_; }
  virtual int32_t &mutableEventType() { return eventType_; }
  virtual int32_t eventType() const { return eventType_; }
  virtual uint16_t &mutableTryCount() { return tryCount_; }
  virtual uint16_t tryCount() const { return tryCount_; }
  virtual ucstring &mutableUserName() { return userName_; }
  virtual const ucstring &userName() const { return userName_; }
  virtual ucstring &mutableFileName() { return fileName_; }
  virtual const ucstring &fileName() const { return fileName_; }
  virtual ucstring &mutableScriptName() { return scriptName_; }
  virtual const ucstring &scriptName() const { return scriptName_; }
  virtual ucstring &mutableUserData() { return userData_; }
  virtual const ucstring &userData() const { return userData_; }
  virtual HLXDateTime &mutableEventTime() { return eventTime_; }
  virtual const HLXDateTime &eventTime() const { return eventTime_; }
  virtual uint32_t &mutableInterval() { return interval_; }
  virtual uint32_t interval() const { return interval_; }
  virtual bool &mutableRepeat() { return repeat_; }
  virtual bool repeat() const { return repeat_; }
  virtual bool &mutableSecondFlag() { return secondFlag_; }
  virtual bool secondFlag() const { return secondFlag_; }
  virtual bool &mutableFired() { return fired_; }
  virtual bool fired() const { return fired_; }
  virtual int32_t &mutablePriority() { return priority_; }
  virtual int32_t priority() const { return priority_; }
  virtual uint8_t &mutableControl() { return control_; }
  virtual uint8_t control() const { return control_; }

private:
  std::string eventID_;
  int32_t eventType_ = tbsScriptImmediate;
  uint16_t tryCount_ = 0;
  ucstring userName_;
  ucstring fileName_;
  ucstring scriptName_;
  ucstring userData_;
  HLXDateTime eventTime_;
  uint32_t interval_ = 0;
  bool repeat_ = false;
  bool secondFlag_ = false;
  bool fired_ = false;
  int32_t priority_ = 0;
  uint8_t control_ = 0;
};

using TbsScriptQueue = std::list<TbsScript>;

// Where an event stands: its queue and its place in it.
struct TbsScriptPosition {
  TbsScriptQueue *queue = nullptr;
  TbsScriptQueue::iterator event;
};

class TbsScriptList {
public:
  TbsScriptList() = default;
  TbsScriptList(const TbsScriptList &) = delete;
  TbsScriptList &operator=(const TbsScriptList &) = delete;

  virtual TbsScriptQueue &mutableImmediateQueue() { return immediateQueue_; }
  virtual const TbsScriptQueue &immediateQueue() const { return immediateQueue_; }
  virtual TbsScriptQueue &mutableTimedQueue() { return timedQueue_; }
  virtual const TbsScriptQueue &timedQueue() const { return timedQueue_; }
  virtual ~TbsScriptList();

  // Chooses the due event; idle events take part only with a non-zero idle reference time
  // (seconds since 1970 of the local clock).
  bool getNextEvent(TbsScriptPosition *position, ScriptPriority priority,
                    uint32_t idleReferenceTime);
  bool getEventByID(const std::string &eventID, TbsScriptPosition *position);
  void removeEvent(const TbsScriptPosition &position);

private:
  TbsScriptQueue immediateQueue_;
  TbsScriptQueue timedQueue_;
};

// Handles at most one due event of the "TbsScripts" configuration variable.
void processTbsScripts(bool run, ScriptPriority priority, uint32_t idleReferenceTime);
// Asks Tabrix to start the script; true when it did.
bool callTbsScript(const ucstring &fileName, const ucstring &scriptName, const ucstring &parameter,
                   uint8_t control);
