// Makes the process's status window, and the message dialog for results, what sending mail uses.
#pragma once

// Call once at start-up.
void installPluginStatusWindow();
