// One plug-in bundle as the host loads it: its folder, its shared object and its entry point.
#pragma once

#include "host/sdk/TbExternCallBlock.h"

#include <string>

namespace tbx_host {

class PluginBundle {
public:
  // Loads <bundle>/Contents/MacOS/<executable>, the executable named by the bundle's
  // Info.plist (CFBundleExecutable) or else by the bundle's folder name, and resolves
  // TbExternCallProc. Throws std::runtime_error saying what is wrong with which bundle.
  static PluginBundle load(const std::string &bundlePath);
  // A plug-in linked into the program itself, for tests of plug-in code.
  static PluginBundle linked(const std::string &name, TbExternCallProcPtr entry);

  PluginBundle(PluginBundle &&other) noexcept;
  PluginBundle &operator=(PluginBundle &&other) noexcept;
  PluginBundle(const PluginBundle &) = delete;
  PluginBundle &operator=(const PluginBundle &) = delete;
  ~PluginBundle();

  const std::string &path() const { return path_; }
  const std::string &name() const { return name_; }
  TbExternCallProcPtr entry() const { return entry_; }
  // The bundle as a Core Foundation bundle reference, handed to the plug-in in its call block;
  // null for a linked plug-in.
  void *bundleReference() const { return bundleReference_; }

private:
  PluginBundle() = default;

  std::string path_;
  std::string name_;
  TbExternCallProcPtr entry_ = nullptr;
  void *bundleReference_ = nullptr; // a CFBundleRef this object owns
};

} // namespace tbx_host
