// Pagewright's program: removes what conversions of a service killed before it left behind, then
// serves conversion requests until the system ends it.
#include "psconvert/Pagewright.h"

#include <CoreGraphics/CGPostScriptInterpreter.h>

int main() {
  tbx_cg::removeAbandonedConversions();
  xpc_main(Pagewright::Listener);
}
