// The one table of a host view's accessibility answers.
#include "views/hostviews/HostViewAccessibility.h"

HostViewAccessibility &hostViewAccessibility() {
  static HostViewAccessibility answers;
  return answers;
}
