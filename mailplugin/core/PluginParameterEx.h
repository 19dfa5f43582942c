// The parameter converter that can also write a container's streams out as files in the
// session's temporary folder and describe them in an array.
#pragma once

#include "mailplugin/core/PluginParameter.h"

class PluginParameterEx : public PluginParameter {
public:
  explicit PluginParameterEx(bool extractContainers);
  ~PluginParameterEx() override;

  // The base conversion; with extraction on, a container becomes its description array, or the
  // error text when extraction fails.
  void extract(const tbx::Data &data, HLXVariable *variable) override;
  virtual void setExtractContainers(bool extractContainers);
  virtual bool extractContainers() const;

private:
  bool extractContainers_ = false;
};
