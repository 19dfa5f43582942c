// Stands in for the System Configuration framework: the parts of the dynamic store that report
// the machine's IPv4 addresses and their changes.
#pragma once

#include <SystemConfiguration/SCDynamicStore.h>
