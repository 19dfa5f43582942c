// The frame shared by the file operations of HLXFileRef and HLXFileRefEx: the state of the
// referenced item, the optional child name, the paths handed to Foundation and the trace.
#pragma once

#include <Foundation/Foundation.h>

#include <optional>

#include "mailplugin/core/Debug.h"
#include "mailplugin/files/HLXFileRef.h"

// What isValid reports of an item: neither it nor its folder exists; it is a folder; it is a
// file; or it is missing from an existing folder.
enum class FileRefItemState { invalid, folder, file, missing };

FileRefItemState fileRefItemState(const HLXFileRef &reference);
// The same of a reference's full POSIX path already rendered (empty for an undefined one).
FileRefItemState fileRefItemStateOfPath(const ucstring &path);
// What a path names on disk (links followed): folder, file or missing.
FileRefItemState fileRefPathState(NSFileManager *manager, CFStringRef path);
// "; System Error: " and the error's description, or "; Unknown error." without an error.
ucstring fileRefFailureTail(CFErrorRef error);
// The item name rendered for the file system: escaped as one item, then decoded for POSIX.
ucstring fileRefPOSIXName(const ucstring &name);
// A Core Foundation string of a path; null for an empty path or when it cannot be made.
NSRef<CFStringRef> fileRefPathString(const ucstring &path);

// Where the item an operation acts on stands: the named child, or the reference's own item when
// no child is named. failed: the error text says why (the path is invalid, the parent of a named
// child is a file or does not exist, or the child's path cannot be handed to Foundation).
// pathInvalid only for an operation that acts on an invalid path itself.
enum class FileRefTarget { pathInvalid, failed, folder, file, missing };

class FileRefOperation {
public:
  // How an operation traces while debug mode is on: in a scope of its own (entry, lines, exit),
  // or in lines of the log prefixed with its name.
  enum class Tracing { scope, lines };

  // Empties the reference's error text and takes its state; a trace name traces the operation
  // while debug mode is on.
  FileRefOperation(HLXFileRef &reference, const ucstring *childName,
                   const char *traceName = nullptr, Tracing tracing = Tracing::scope);
  FileRefOperation(const FileRefOperation &) = delete;
  FileRefOperation &operator=(const FileRefOperation &) = delete;

  FileRefItemState state() const { return state_; }
  bool hasChild() const { return hasChild_; }
  // The child name, escaped until buildChildPath decodes it.
  const ucstring &child() const { return child_; }
  // The reference's last item in stored form.
  ucstring last() const;
  // The reference's full POSIX path.
  const ucstring &path() const { return path_; }
  // Builds the child's path; false with "Could not convert path to CFStringRef." in the error
  // text when it cannot be handed to Foundation.
  bool buildChildPath();
  const ucstring &childPath() const { return childPath_; }
  FileRefItemState childState();
  // Resolves the target, tracing the child's path it checks; for a failed target the error text
  // is set. An invalid path fails with "Path is invalid." unless the operation acts on it.
  FileRefTarget target(bool actsOnInvalidPath = false);
  // The target's path and the name its messages give: the child's, or the reference's own path
  // and last item.
  const ucstring &targetPath() const { return hasChild_ ? childPath_ : path_; }
  ucstring targetName() const { return hasChild_ ? child_ : last(); }
  // A Core Foundation string of the path; null with the conversion error in the error text.
  NSRef<CFStringRef> pathString(const ucstring &path);
  NSFileManager *manager() const { return manager_.get(); }

  void trace(const ucstring &line);
  // Traces the error text, or "Success" or "Failure" when it is empty.
  void finish(bool result);

private:
  HLXFileRef &reference_;
  NSRef<NSFileManager *> manager_;
  FileRefItemState state_;
  bool hasChild_ = false;
  ucstring child_;
  ucstring path_;
  ucstring childPath_;
  NSRef<CFStringRef> childPathString_;
  std::optional<FunctionDebug> trace_;
  // The prefix of the lines an operation traced in lines writes; null otherwise.
  const char *lineTraceName_ = nullptr;
};
