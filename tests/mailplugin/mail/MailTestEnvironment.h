// A scratch home with the plug-in's configuration started: the preferences store published as
// "PluginPrefs", as the plug-in's start-up leaves it.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "mailplugin/core/Debug.h"
#include "mailplugin/core/PluginConfig.h"
#include "mailplugin/core/PluginPreferencesCalls.h"
#include "mailplugin/core/PluginServices.h"
#include "mailplugin/preferences/PreferencesServices.h"
#include "mailplugin/preferences/ScopedPreferences.h"
#include "tests/support/ScratchEnvironment.h"

namespace mail_test {

inline ucstring text(const char *value) {
  return ucstringFromUTF8String(value);
}

// A ucstring from UTF-16 units, NULs included.
inline ucstring uc(std::u16string_view units) {
  return ucstring(units.begin(), units.end());
}

inline ucstringlist lines(std::initializer_list<const char *> items) {
  ucstringlist out;
  for (const char *item : items)
    out.push_back(text(item));
  return out;
}

inline std::string utf8(const ucstring &value) {
  return ucstringToUTF8String(value);
}

// Runs the work in a child process as an unprivileged user (when the test runs as root) and
// answers the text it returned; a failure to switch users fails the test.
inline std::string asUnprivilegedUser(const std::function<std::string()> &work,
                                      const std::filesystem::path &scratchRoot) {
  // The unprivileged user must be able to walk down to the files.
  ::chmod(scratchRoot.c_str(), 0755);
  ::chmod((scratchRoot / "files").c_str(), 0755);
  int channel[2];
  if (::pipe(channel) != 0)
    return "pipe failed";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
      ::_exit(2);
    const std::string answer = work();
    const ssize_t written = ::write(channel[1], answer.data(), answer.size());
    ::_exit(written == static_cast<ssize_t>(answer.size()) ? 0 : 3);
  }
  ::close(channel[1]);
  std::string answer;
  char buffer[512];
  ssize_t count;
  while ((count = ::read(channel[0], buffer, sizeof buffer)) > 0)
    answer.append(buffer, static_cast<size_t>(count));
  ::close(channel[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the unprivileged run failed";
  return answer;
}

class MailTestEnvironment {
public:
  MailTestEnvironment() : scratch_(std::string("UTC")) {
    installPreferencesServices();
    pluginConfigInit(57, 1, text("Tabrix 16.0.1"));
  }
  ~MailTestEnvironment() {
    pluginConfigShutdown();
    pluginServices() = PluginServices();
    pluginPreferencesCalls() = PluginPreferencesCalls();
    setDebugMode(debugModeOff, ucstring(), ucstring(), ucstring());
  }
  MailTestEnvironment(const MailTestEnvironment &) = delete;
  MailTestEnvironment &operator=(const MailTestEnvironment &) = delete;

  tbx_test::ScratchEnvironment &scratch() { return scratch_; }
  std::filesystem::path files() const { return scratch_.root() / "files"; }

  // Stores a list preference in the published store.
  void setListPreference(const char *key, const ucstringlist &items) {
    ScopedPreferences preferences("test");
    preferences.store()->setListPref(text(key), items);
  }
  void setTextPreference(const char *key, const char *value) {
    ScopedPreferences preferences("test");
    preferences.store()->setStringPref(text(key), text(value));
  }
  void setIntegerPreference(const char *key, long value) {
    ScopedPreferences preferences("test");
    preferences.store()->setIntegerPref(text(key), value);
  }

private:
  tbx_test::ScratchEnvironment scratch_;
};

} // namespace mail_test
