// The paths of the standard locations: the front database's folder, the host's and the plug-in's
// folders, the user's standard folders, and the root volume's name.
#include "mailplugin/filefunctions/FolderFunctions.h"

#include <string>
#include <vector>

#include "mailplugin/filefunctions/FileFunctionSupport.h"
#include "mailplugin/files/HostLocations.h"
#include "mailplugin/text/StringHelpers.h"

namespace {

// The kind decides twice in locationPath: how the location is found, and whether the answer is the
// location itself or the folder around it.
enum class LocationKind { database, host, root, systemFolder, plugin };

// One row of the keyword table: the keywords, where the location comes from and the two failure
// texts (not found; found but not valid, null where there is no such test).
struct LocationRow {
  // Compared exactly with the normalized "Type", so a new keyword must be written in the form
  // stringNormalize yields, here capitals.
  std::vector<std::string> keywords;
  LocationKind kind;
  // Read only for the kind systemFolder; in the other rows systemFolderDesktop merely fills the
  // field.
  HLXFileRefSystemFolder systemFolder;
  // Null only in the root row, which returns before this text is read. Every other kind needs one.
  const char *notFound;
  const char *notValid;
};

// The table is built on the first call and kept for the life of the process, so the references
// handed out stay valid.
const std::vector<LocationRow> &locationRows() {
  static const std::vector<LocationRow> rows = {
      {{"DB", "DATABASE"},
       LocationKind::database,
       systemFolderDesktop,
       "Could not get path to database. (Is this a hosted file?)",
       "Path to database is invalid. (Is this a hosted file?)"},
      {{"TB", "TABRIX"},
       LocationKind::host,
       systemFolderDesktop,
       "Could not get path to Tabrix.",
       nullptr},
      {{"ROOT"}, LocationKind::root, systemFolderDesktop, nullptr, nullptr},
      {{"DESKTOP"},
       LocationKind::systemFolder,
       systemFolderDesktop,
       "Could not get path to desktop.",
       "Path to desktop is invalid."},
      {{"PREFERENCES", "PREFS"},
       LocationKind::systemFolder,
       systemFolderPreferences,
       "Could not get path to preferences.",
       "Path to preferences is invalid."},
      {{"TEMPORARY", "TEMP"},
       LocationKind::systemFolder,
       systemFolderTemporary,
       "Could not get path to temporary.",
       "Path to temporary is invalid."},
      {{"APPLICATIONS", "APPS"},
       LocationKind::systemFolder,
       systemFolderLocalApplications,
       "Could not get path to applications.",
       "Path to applications is invalid."},
      {{"DOCUMENTS", "DOCS"},
       LocationKind::systemFolder,
       systemFolderDocuments,
       "Could not get path to documents.",
       "Path to documents is invalid."},
      {{"PLUGIN", "PLUG-IN"},
       LocationKind::plugin,
       systemFolderDesktop,
       "Could not get path to the plugin.",
       nullptr},
  };
  return rows;
}

// Answers an empty "Type"; kUnknownType answers one that matches no keyword. Both list the
// accepted types, so a new row in the table belongs in both texts.
const char kTypeRequired[] =
    "You must specify the path type to get ('Type' parameter).  Specify \"Database\", \"Tabrix\", "
    "\"Root\", \"Desktop\", \"Preferences\", \"Temporary\", \"Applications\", \"Documents\", or "
    "\"Plugin\".";
const char kUnknownType[] =
    "Unknown path type. Specify \"Database\", \"Tabrix\", \"Root\", \"Desktop\", \"Preferences\", "
    "\"Temporary\", \"Applications\", \"Documents\", or \"Plugin\".";

// The folder that holds a located bundle. A program that stands outside a bundle is located as
// its own folder, which already is the folder holding it.
ucstring folderHolding(HLXFileRef &location) {
  // A "Contents" folder inside the location marks it as a bundle. A bundle Tool.app in
  // /Applications therefore answers the Applications folder, while a location without "Contents"
  // answers its own full path.
  const ucstring contents = fileFunctionText("Contents");
  if (!location.dirExists(&contents))
    return fullPath(location);
  return location.pathAsString(pathStylePOSIX, false);
}

// Works in two passes over the kind: the first finds the location, the second turns it into text.
// Between them stand the failure checks that all kinds but root share.
ucstring locationPath(const LocationRow &row, HLXVariable *result) {
  HLXFileRef location;
  bool found = false;
  switch (row.kind) {
  case LocationKind::root:
    // The root answers with a volume name and not a path, so it needs no location and skips both
    // checks.
    setStringResult(result, HLXFileRef::rootVolumeName());
    return ucstring();
  case LocationKind::database:
    found = frontDatabaseLocation(&location);
    break;
  case LocationKind::host:
    found = tbAppLocation(&location);
    break;
  case LocationKind::plugin:
    found = pluginLocation(&location);
    break;
  case LocationKind::systemFolder:
    found = location.setToSystemFolder(row.systemFolder);
    break;
  }
  if (!found)
    return fileFunctionText(row.notFound);
  // A null text means the row has no validity test; the host and the plug-in rely on having been
  // found.
  if (row.notValid != nullptr && !location.isValid())
    return fileFunctionText(row.notValid);
  switch (row.kind) {
  case LocationKind::database:
    // The location is the database file itself; false leaves its name off, so the answer is the
    // folder it lies in.
    setStringResult(result, location.pathAsString(pathStylePOSIX, false));
    break;
  case LocationKind::host:
  case LocationKind::plugin:
    setStringResult(result, folderHolding(location));
    break;
  default:
    setStringResult(result, fullPath(location));
    break;
  }
  return ucstring();
}

ucstring folderPath(const HLXVariableArray &parameters, HLXVariable *result) {
  // Normalizing lets the caller write "Database" as the error texts show it and still meet the
  // keyword DATABASE.
  const std::string type = stringNormalize(ucstringToLowBytes(textParameter(parameters, "Type")));
  if (type.empty())
    return fileFunctionText(kTypeRequired);
  // The first matching keyword decides. No keyword stands in two rows, so the order of the rows
  // does not affect the answer.
  for (const LocationRow &row : locationRows())
    for (const std::string &keyword : row.keywords)
      if (type == keyword)
        return locationPath(row, result);
  return fileFunctionText(kUnknownType);
}

} // namespace

ucstring Folder_GetPathImp(const HLXVariableArray &parameters, HLXVariable *result) {
  return tracedImplementation(__LINE__, "Folder_GetPathImp", result,
                              [&] { return folderPath(parameters, result); });
}
