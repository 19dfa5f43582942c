// Where services live: the per-user private folder of their sockets, the lock that serializes
// starting them, and the .xpc bundles of the services folder.
#pragma once

#include <optional>
#include <string>

namespace tbx_xpc {

// The folder holding this user's service sockets: tbx-xpc inside $XDG_RUNTIME_DIR when that is
// ours and private, else tbx-xpc-<uid> inside the temporary folder (which other users may share).
// Created with mode 0700; when the name is taken by someone else, a fresh private folder that
// every process of the user finds (TBXUserPrivateFolder). Nullopt, with the reason in error, when
// no private folder can be had.
std::optional<std::string> privateServiceFolder(std::string &error);

// The socket and lock file of a service in the private folder.
std::string serviceSocketPath(const std::string &folder, const std::string &name);
std::string serviceLockPath(const std::string &folder, const std::string &name);

// The folder searched for service bundles: TBX_XPC_SERVICES_DIR when set, else libexec beside
// the folder of this library (build/libexec for build/lib).
std::string servicesFolder();

// The executable of the .xpc bundle in the services folder whose CFBundleIdentifier is name.
std::optional<std::string> serviceExecutable(const std::string &name, std::string &error);

// Holds the exclusive lock of one service while it is started or stopped.
class ServiceLock {
public:
  ServiceLock(const std::string &folder, const std::string &name);
  ~ServiceLock();
  ServiceLock(const ServiceLock &) = delete;
  ServiceLock &operator=(const ServiceLock &) = delete;
  bool held() const { return descriptor_ >= 0; }

private:
  int descriptor_ = -1;
};

} // namespace tbx_xpc
