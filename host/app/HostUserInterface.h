// The host's side of the user interface: its own main menu, and the user-action script and
// snapshot folder of `tabrix --ui-script FILE --ui-snapshots DIR`.
#pragma once

#include <iosfwd>
#include <string>

namespace tbx_host {

// Installs the host's main menu, queues the script's actions (when a script is given) and turns
// on snapshots (when a folder is given, created if missing). False, with a message on `err`, when
// the script cannot be read or the folder cannot be made.
bool prepareUserInterface(const std::string &scriptPath, const std::string &snapshotFolder,
                          std::ostream &err);

// Says on `err` how many actions of the script no dialog took.
void reportUnusedUserActions(std::ostream &err);

} // namespace tbx_host
