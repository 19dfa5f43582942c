// The parameter converter that can also describe a container in an array (its streams written
// out as files in the session's temporary folder) through the container service.
#pragma once

#include "mailplugin/core/PluginParameter.h"

class PluginParameterEx : public PluginParameter {
public:
  explicit PluginParameterEx(bool extractContainers);
  ~PluginParameterEx() override;

  // The base conversion; with extraction on and the container service installed, a container
  // becomes its description array, or the error text when extraction fails.
  void extract(const tbx::Data &data, HLXVariable *variable) override;
  virtual void setExtractContainers(bool extractContainers);
  virtual bool extractContainers() const;

private:
  bool extractContainers_ = false;
};
