// The name under which clients find Pagewright: its bundle's CFBundleIdentifier.
#pragma once

inline constexpr const char *kPagewrightServiceName = PAGEWRIGHT_SERVICE_NAME;
