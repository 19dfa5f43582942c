// The e-mail plug-in's folder listing and tree removal over names of any bytes: a scratch folder
// holds a file (or a folder with a file of the same name) for each name of the input; the listing
// must give one row of four fields per item, every row's name reaching its item again where it
// holds no escape, and the removal must take everything, or every file when folders stay.
#include "mailplugin/filefunctions/FolderFunctions.h"
#include "mailplugin/files/HLXFileRefEx.h"

#include "fuzz/support/FuzzInput.h"
#include "fuzz/support/FuzzScratch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr size_t kMaximumNames = 48;
constexpr size_t kMaximumNameBytes = 255;

[[noreturn]] void fail(const char *what, const std::string &detail) {
  std::fprintf(stderr, "mail folder names: %s: %s\n", what, detail.c_str());
  std::abort();
}

void makeFile(const std::string &path) {
  const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (descriptor < 0)
    fail("could not make a file", path);
  close(descriptor);
}

// Every name of a file or folder below the folder, files and folders apart.
void walk(const std::string &folder, std::vector<std::string> *files,
          std::vector<std::string> *folders) {
  for (const auto &entry : std::filesystem::directory_iterator(folder)) {
    if (entry.symlink_status().type() == std::filesystem::file_type::directory) {
      folders->push_back(entry.path().string());
      walk(entry.path().string(), files, folders);
    } else {
      files->push_back(entry.path().string());
    }
  }
}

std::vector<std::string> splitText(const std::string &text, const std::string &separator) {
  std::vector<std::string> pieces;
  size_t start = 0;
  for (size_t found; (found = text.find(separator, start)) != std::string::npos;
       start = found + separator.size())
    pieces.push_back(text.substr(start, found - start));
  pieces.push_back(text.substr(start));
  return pieces;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  tbx_fuzz::FuzzInput input(data, size);
  const bool withFolders = input.takeBool();
  const bool keepFolders = input.takeBool();
  const std::string folder = (tbx_fuzz::scratchFolder() / "names").string();
  std::filesystem::remove_all(folder);
  std::filesystem::create_directory(folder);

  std::set<std::string> names;
  while (!input.empty() && names.size() < kMaximumNames) {
    std::string name(input.takeUntil('/'));
    name = name.substr(0, kMaximumNameBytes);
    if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string::npos ||
        !names.insert(name).second)
      continue;
    const std::string path = folder + "/" + name;
    if (withFolders && (name.size() & 1)) {
      if (mkdir(path.c_str(), 0700) != 0)
        fail("could not make a folder", path);
      makeFile(path + "/" + name);
    } else {
      makeFile(path);
    }
  }

  HLXVariableArray parameters;
  parameters.addStringVariable(ucstringFromUTF8String("Path"), ucstringFromUTF8String(folder));
  HLXVariable result;
  const ucstring error = Folder_ListImp(parameters, &result);
  if (!error.empty())
    fail("the listing failed", ucstringToUTF8String(error));
  const std::string listing = ucstringToUTF8String(result.stringValue());
  std::vector<std::string> rows = splitText(listing, "\r");
  if (rows.back() != "")
    fail("the listing does not end with a row separator", listing);
  rows.pop_back();
  if (rows.size() != names.size())
    fail("the listing has another number of rows than the folder has items", listing);
  std::multiset<std::string> shown;
  for (const std::string &row : rows)
    shown.insert(splitText(row, "||").front());
  for (const std::string &row : rows) {
    const std::vector<std::string> fields = splitText(row, "||");
    if (fields.size() != 4 || fields[0].empty())
      fail("a row is not four fields and a name", row);
    // A name that holds no escape, and that no other item shows too (a UTF-8 name and the Mac
    // Roman bytes of the same text), is the text that finds its item.
    if (fields[0].find('%') == std::string::npos && shown.count(fields[0]) == 1) {
      HLXFileRef item(ucstringFromUTF8String(folder + "/" + fields[0]));
      bool isFolder = false;
      bool isFile = false;
      if (!item.isValid(&isFolder, &isFile) || (!isFolder && !isFile) ||
          isFolder != (fields[1] == "dir"))
        fail("a listed name does not reach its item", fields[0]);
    }
  }

  HLXFileRefEx reference(ucstringFromUTF8String(folder));
  if (!reference.removeDirAndFiles(nullptr, keepFolders))
    fail("the removal failed", ucstringToUTF8String(reference.errorString()));
  if (!keepFolders) {
    if (std::filesystem::exists(std::filesystem::symlink_status(folder)))
      fail("the folder is still there", folder);
    return 0;
  }
  std::vector<std::string> files;
  std::vector<std::string> folders;
  walk(folder, &files, &folders);
  if (!files.empty())
    fail("a file is still there", files.front());
  std::filesystem::remove_all(folder);
  return 0;
}
