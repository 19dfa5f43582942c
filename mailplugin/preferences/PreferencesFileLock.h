// The lock that several processes sharing one preferences file take around changing it: an
// exclusive flock on a lock file beside the preferences file, held for the object's scope.
#pragma once

#include <string>

class PreferencesFileLock {
public:
  // Takes the lock on the lock file of that name in the folder, creating it private to the user;
  // waits up to the time-out for another process to give it back.
  PreferencesFileLock(const std::string &folder, int timeoutMilliseconds);
  PreferencesFileLock(const PreferencesFileLock &) = delete;
  PreferencesFileLock &operator=(const PreferencesFileLock &) = delete;
  ~PreferencesFileLock();

  bool held() const { return descriptor_ >= 0; }
  // Why the lock could not be had; empty when held.
  const std::string &error() const { return error_; }

  // The lock file's name; the file is left in place, since removing it would let two processes
  // lock two different files.
  static const char *const kFileName;

private:
  int descriptor_ = -1;
  std::string error_;
};
