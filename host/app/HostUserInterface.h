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

// Shows the document window of the open database, titled so, as the host of that version lays
// it out: a window of class "TbDocWindowCocoa" whose content holds the layout's top-level view
// "TbDocWindowTopLevelView" (inside the three-panel view "Tabrix_Studio_Plus.ThreePanelView"
// from version 17 on). Drop zones of the plug-ins go over it.
void showDocumentWindow(const std::string &title, const std::string &versionText);

// Between commands, as the host's event loop would: the queued drops on open windows happen.
void deliverQueuedDrops();

// Says on `err` how many actions of the script no dialog took.
void reportUnusedUserActions(std::ostream &err);

} // namespace tbx_host
