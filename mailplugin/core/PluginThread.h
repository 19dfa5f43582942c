// The plug-in's worker thread: it builds and tears down the configuration and runs the actions
// that the calling thread hands it.
#pragma once

#include <cstdint>

#include "mailplugin/core/HLXThread.h"
#include "mailplugin/text/ucstring.h"

enum PluginThreadAction : int32_t {
  threadActionNone = 0,
  threadActionInit = 1,     // obtain the worker's own session record and mark it
  threadActionShutdown = 2, // obtain the worker's own session record
};

class PluginThread : public HLXThread {
public:
  PluginThread(int16_t tbAPIVersion, uint8_t tbProduct, const ucstring &tbVersionStr);
  ~PluginThread() override;
  void threadMain() override;

  virtual void setThreadAction(PluginThreadAction action);
  virtual PluginThreadAction threadAction() const;
  virtual ucstring &mutableActionError();
  virtual const ucstring &actionError() const;
  virtual void setTbAPIVersion(int16_t version);
  virtual int16_t tbAPIVersion() const;
  virtual void setTbProduct(uint8_t product);
  virtual uint8_t tbProduct() const;
  virtual ucstring &mutableTbVersionStr();
  virtual const ucstring &tbVersionStr() const;

private:
  PluginThreadAction threadAction_ = threadActionNone;
  ucstring actionError_;
  int16_t tbAPIVersion_;
  uint8_t tbProduct_;
  ucstring tbVersionStr_;
};

// Starts the worker unless it runs already; true when it runs and has built the configuration.
bool startupPluginThread(int16_t tbAPIVersion, uint8_t tbProduct, const ucstring &tbVersionStr);
// Hands the worker an action and waits for it; answers an error text, empty on success.
ucstring runPluginThread(PluginThreadAction action);
// True while a worker that reported ready runs; a worker that did not is kept only to be stopped.
bool pluginThreadIsReady();
// Asks the worker to end and waits for it at most the given time. True when no worker is left
// running, so that the state it shares may be destroyed.
bool shutdownPluginThread(int32_t waitMilliseconds = 10000);
