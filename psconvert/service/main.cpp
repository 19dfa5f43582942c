// Pagewright's program: serves conversion requests until the system ends it.
#include "psconvert/Pagewright.h"

int main() {
  xpc_main(Pagewright::Listener);
}
