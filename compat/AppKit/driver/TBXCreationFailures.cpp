// The set of classes whose creation fails, for tests of failure paths.
#include <AppKit/driver/TBXCreationFailures.h>

namespace {

std::set<std::string> &failingClasses() {
  static std::set<std::string> classes;
  return classes;
}

} // namespace

void TBXSetFailingClasses(std::set<std::string> classNames) {
  failingClasses() = std::move(classNames);
}

bool TBXCreationFails(const char *className) {
  return failingClasses().count(className) != 0;
}
