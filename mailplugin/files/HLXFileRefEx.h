// HLXFileRefEx: a file reference with the operations that change the file system beyond single
// files and folders: copy, move, rename, size, folder listings and the removal of folder trees.
#pragma once

#include <Foundation/Foundation.h>

#include <cstdint>
#include <string>
#include <vector>

#include "mailplugin/core/HLXVariableArray.h"
#include "mailplugin/files/HLXFileRef.h"

// The fields of a typed listing's records.
enum HLXFileRefListField : uint16_t {
  listFieldName = 1,
  listFieldType = 2,
  listFieldSize = 4,
  listFieldCreationDate = 8,
  listFieldModificationDate = 16,
};

// One item of a folder as a listing reads it. The name is the text of the bytes the folder holds
// (UTF-8, or Mac Roman where they are not UTF-8), blanks kept; a field the mask did not ask for,
// or that could not be read, is absent.
struct HLXFileRefListEntry {
  ucstring name;
  std::string diskName;  // the bytes themselves, by which the item is reached inside its folder
  bool isFolder = false; // links are not folders: a listing never follows one
  bool hasSize = false;
  int64_t size = 0;
  bool hasCreationDate = false;
  HLXDateTime creationDate;
  bool hasModificationDate = false;
  HLXDateTime modificationDate;
};

class HLXFileRefEx : public HLXFileRef {
public:
  using HLXFileRef::HLXFileRef;
  HLXFileRefEx() = default;
  HLXFileRefEx(const HLXFileRefEx &) = default;
  HLXFileRefEx &operator=(const HLXFileRefEx &) = default;
  ~HLXFileRefEx() override;

  // Copy and move one file; an existing target is never replaced. A name (null or empty: none)
  // names the source inside the referenced folder, or the target inside the destination.
  // Turns requested file types into panel entries in place ("Description|.ext/.ext|TYPE|CODE"):
  // names of the file-type table become its entries, entries written out with "|" are tidied, and
  // other names become entries of their own extension (keepUnlisted) or are removed.
  static void generateFileTypeList(ucstringlist *types, bool keepUnlisted);

  bool copyOrMoveFile(const HLXFileRef &destination, const ucstring *sourceName,
                      const ucstring *destinationName, bool move);
  bool copyFile(const HLXFileRef &destination, const ucstring *sourceName = nullptr,
                const ucstring *destinationName = nullptr);
  bool moveFile(const HLXFileRef &destination, const ucstring *sourceName = nullptr,
                const ucstring *destinationName = nullptr);
  // The size in bytes of the file (links followed), -1 on failure.
  int64_t fileSize(const ucstring *name = nullptr);
  // Renames in place; without a name the reference follows the item to its new name.
  bool renameFile(const ucstring &newName, const ucstring *name = nullptr);
  bool renameDir(const ucstring &newName, const ucstring *name = nullptr);

  // The names in the folder, hidden ones included, as the file system gives them.
  bool listItems(ucstringlist *names, HLXFileRefPathStyle style);
  // The items of the folder, hidden ones included, in the order the file system gives them, with
  // the fields of the mask (HLXFileRefListField).
  bool listEntries(std::vector<HLXFileRefListEntry> *entries, int fieldMask);
  // One array variable per item, named by the item and holding the fields of the mask; with
  // recursive set every sub-folder's records go into "Items". Links are never descended into.
  bool listItems(HLXVariableArray *items, bool recursive, int fieldMask, HLXFileRefPathStyle style);
  // Deletes the folder (or its named sub-folder) with everything in it; with keepFolders only
  // the files go. A symbolic link is removed as a link; nothing is deleted through one.
  bool removeDirAndFiles(const ucstring *subFolderName, bool keepFolders);
};
