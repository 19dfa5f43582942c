// Stands in for Foundation's NSException and NSAssertionHandler: a failed assertion raises an
// NSInternalInconsistencyException whose reason is the assertion's text, as Foundation's does.
#pragma once

#include <stdexcept>
#include <string>

class NSException : public std::runtime_error {
public:
  NSException(std::string name, const std::string &reason)
      : std::runtime_error(reason), name_(std::move(name)) {}
  const std::string &name() const { return name_; }
  std::string reason() const { return what(); }

private:
  std::string name_;
};

inline const char *const NSInternalInconsistencyException = "NSInternalInconsistencyException";

class NSAssertionHandler {
public:
  // Raises NSInternalInconsistencyException with the description.
  [[noreturn]] static void handleFailureInFunction(const char *function, const char *file,
                                                   long line, const std::string &description) {
    (void)function;
    (void)file;
    (void)line;
    throw NSException(NSInternalInconsistencyException, description);
  }
};

// NSCAssert: raises through the assertion handler when the condition is false.
#define NSCAssert(condition, description)                                                          \
  do {                                                                                             \
    if (!(condition))                                                                              \
      NSAssertionHandler::handleFailureInFunction(__func__, __FILE__, __LINE__, (description));    \
  } while (0)
