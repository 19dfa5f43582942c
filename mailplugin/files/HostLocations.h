// Where the plug-in runs: the host application's bundle, the plug-in's own bundle and the front
// database, each as a file reference.
#pragma once

class HLXFileRef;

// The reverse-domain identifier the plug-in's bundle is built under.
extern const char *const kPluginBundleIdentifier;

// Each resets the reference (not defined, no items, no error text, no protocol), finds the
// location, and answers whether the reference now names an existing file or folder. A failure
// leaves the reference reset.
bool tbAppLocation(HLXFileRef *reference);
bool pluginLocation(HLXFileRef *reference);
bool frontDatabaseLocation(HLXFileRef *reference);

// Lets the file-system layer resolve relative host paths against these locations.
void installHostLocations();
