// What the host tells plug-ins about itself, and where it finds plug-ins and its database.
#pragma once

#include <cstdint>
#include <string>

namespace tbx_host {

struct HostSettings {
  std::string pluginsFolder;   // empty: build/plugins beside the program
  std::string databasePath;    // empty: an in-memory database
  bool createDatabase = false; // a missing database file is created instead of refused
  int16_t extensionVersion = 60;
  uint8_t productCode = 0;
  std::string versionText = "Tabrix Studio 17.0.1";
  uint64_t sessionId = 1;
  std::string layoutTable; // the current layout's table; empty: the first table
  // Whether the registry keeps the texts plug-ins register to describe their functions and steps
  // (prototypes, descriptions, step parameters). Only the listing of registrations shows them;
  // a run that only calculates leaves out the tens of kilobytes they take.
  bool keepsHelpTexts = true;
};

} // namespace tbx_host
