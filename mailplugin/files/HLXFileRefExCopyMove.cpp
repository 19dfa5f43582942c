// HLXFileRefEx: copying and moving one file, renaming files and folders, and file sizes.
#include "mailplugin/files/HLXFileRefEx.h"

#include <optional>

#include "mailplugin/core/Debug.h"
#include "mailplugin/files/HLXFileRefOperationSupport.h"
#include "mailplugin/files/HLXFileRefText.h"

namespace {

// Copies, moves, renames and measures single items by turning references into POSIX paths and
// handing these to NSFileManager. Each operation runs in the same order: clear the error string,
// classify the reference on disk, work out the paths, classify named items and targets, then make
// the system call. The work sits in a lambda that returns early with a message, so one trace after
// it covers each outcome. Copy and move share copyOrMoveFile, and the two renames share
// renameItem. The error string belongs to the reference the call is made on; a destination
// reference is only read.
bool named(const ucstring *name) {
  return name != nullptr && !name->empty();
}

// A path with one more item, the name rendered for the file system.
ucstring pathWithName(const ucstring &folder, const ucstring &name) {
  // Works on a copy because the delimiter is added in place. A folder "/a" and the name "x.txt"
  // give "/a/x.txt".
  ucstring path = folder;
  HLXFileRef::addEndingPathDelimiter(&path, pathStylePOSIX);
  return path + fileRefPOSIXName(name);
}

// Debug output for one operation. The debug mode is read once, at construction, so a call either
// traces from start to end or not at all. Callers still build their text when tracing is off.
class Trace {
public:
  explicit Trace(const char *name) {
    if (debugMode() != debugModeOff)
      scope_.emplace(__FILE__, __LINE__, name);
  }
  void line(const ucstring &text) {
    if (scope_)
      scope_->output(__LINE__, text);
  }

private:
  // Empty when debugging was off at construction; otherwise it lives as long as the Trace, and so
  // spans the whole operation.
  std::optional<FunctionDebug> scope_;
};

} // namespace

// The destructor is the only virtual function this class declares itself, so defining it out of
// line gives the class's virtual table one home.
HLXFileRefEx::~HLXFileRefEx() = default;

bool HLXFileRefEx::copyFile(const HLXFileRef &destination, const ucstring *sourceName,
                            const ucstring *destinationName) {
  return copyOrMoveFile(destination, sourceName, destinationName, false);
}

bool HLXFileRefEx::moveFile(const HLXFileRef &destination, const ucstring *sourceName,
                            const ucstring *destinationName) {
  return copyOrMoveFile(destination, sourceName, destinationName, true);
}

// The reference is the source file, or its folder when sourceName is given; destination is read
// the same way with destinationName. Source problems are reported before destination conflicts,
// and nothing on disk changes until the single copy or move call near the end. Neither reference's
// path is altered, so after a move this reference still names the old place.
bool HLXFileRefEx::copyOrMoveFile(const HLXFileRef &destination, const ucstring *sourceName,
                                  const ucstring *destinationName, bool move) {
  Trace trace(move ? "HLXFileRefEx::moveFile" : "HLXFileRefEx::copyFile");
  ucstring &error = mutableErrorString();
  error.clear();
  // Captures by reference, so the branches fill in the caller's error string directly, and a plain
  // return leaves the operation without skipping the closing trace.
  const bool result = [&]() -> bool {
    NSRef<NSFileManager *> manager = NSFileManager::defaultManager();
    const FileRefItemState source = fileRefItemState(*this);
    if (source == FileRefItemState::invalid) {
      error = fileRefText("File source is invalid.");
      return false;
    }
    const FileRefItemState target = fileRefItemState(destination);
    if (target == FileRefItemState::invalid) {
      error = fileRefText("File destination is invalid.");
      return false;
    }

    // Used for messages and, when no source name is given, as the file's name in a destination
    // folder.
    const ucstring last = getLastItem(pathStyleStored);
    ucstring sourcePath = pathAsString(pathStylePOSIX, true);
    ucstring sourceFileName;
    // Whether a source name was given decides which state is right: without one the reference must
    // be a file, with one it must be a folder. Past this switch sourcePath names the file itself
    // and sourceFileName its last item.
    switch (source) {
    case FileRefItemState::missing:
      error = named(sourceName) ? fileRefText("Source parent folder does not exist: ") + last
                                : fileRefText("Source file does not exist: ") + last;
      return false;
    case FileRefItemState::file:
      if (named(sourceName)) {
        error = fileRefText("Source parent folder is not a folder (it's a file): ") + last;
        return false;
      }
      sourceFileName = last;
      break;
    case FileRefItemState::folder: {
      if (!named(sourceName)) {
        error = fileRefText("Source file is not a file (it's a folder): ") + last;
        return false;
      }
      sourcePath = pathWithName(sourcePath, *sourceName);
      trace.line(fileRefText("Checking Source ") + sourcePath);
      NSRef<CFStringRef> sourceString = fileRefPathString(sourcePath);
      if (!sourceString) {
        error = fileRefText("Could not convert source path to CFStringRef.");
        return false;
      }
      // The reference was found to be a folder, but the item inside it has not been looked at yet.
      // Inside this case the local variable hides the helper function of the same name, so the
      // test for a given name has to come first.
      const FileRefItemState named = fileRefPathState(manager.get(), sourceString.get());
      if (named == FileRefItemState::missing) {
        error = fileRefText("Source file does not exist: ") + *sourceName;
        return false;
      }
      if (named == FileRefItemState::folder) {
        error = fileRefText("Source file is not a file (it's a folder): ") + *sourceName;
        return false;
      }
      sourceFileName = *sourceName;
      break;
    }
    // Already refused above; the case is here so that the switch covers each state.
    case FileRefItemState::invalid:
      return false;
    }
    NSRef<CFStringRef> sourceString = fileRefPathString(sourcePath);
    if (!sourceString) {
      error = fileRefText("Could not convert source path to CFStringRef.");
      return false;
    }

    const ucstring destinationLast = destination.getLastItem(pathStyleStored);
    const ucstring destinationPath = destination.pathAsString(pathStylePOSIX, true);
    // Each branch below that does not return sets this to the full path of the new file, which is
    // why the conversion after the switch needs no further test.
    ucstring targetPath;
    // Stays empty when the file keeps its own name. When the target has a name of its own it
    // becomes, for example, " to: b.txt", so a failure message shows both names.
    ucstring failureTarget;
    // Refuses a target that exists in the folder under the source file's name.
    auto targetInFolder = [&](const ucstring &folder, const char *conversionError) {
      targetPath = pathWithName(folder, sourceFileName);
      trace.line(fileRefText("Checking New Destination ") + targetPath);
      NSRef<CFStringRef> targetString = fileRefPathString(targetPath);
      if (!targetString) {
        error = fileRefText(conversionError);
        return false;
      }
      switch (fileRefPathState(manager.get(), targetString.get())) {
      case FileRefItemState::file:
        error = fileRefText("Destination file already exists: ") + sourceFileName;
        return false;
      case FileRefItemState::folder:
        error = fileRefText("Destination file name conflicts with an existing folder name: ") +
                sourceFileName;
        return false;
      // Neither a file nor a folder stands there, so the path can be used; any remaining obstacle
      // is left to the system call to report.
      default:
        return true;
      }
    };
    // Take the source file x.txt and the destination folder /b. Without a name the target is
    // /b/x.txt. With the name "c" it is /b/c/x.txt if /b/c is a folder, /b/c if nothing is there,
    // and refused if /b/c is a file.
    switch (target) {
    case FileRefItemState::folder:
      if (!named(destinationName)) {
        if (!targetInFolder(destinationPath, "Could not convert new dest path to CFStringRef."))
          return false;
      } else {
        const ucstring folderOrFile = pathWithName(destinationPath, *destinationName);
        trace.line(fileRefText("Checking Destination ") + folderOrFile);
        NSRef<CFStringRef> folderOrFileString = fileRefPathString(folderOrFile);
        if (!folderOrFileString) {
          error = fileRefText("Could not convert dest path to CFStringRef.");
          return false;
        }
        switch (fileRefPathState(manager.get(), folderOrFileString.get())) {
        case FileRefItemState::file:
          error = fileRefText("Destination file already exists: ") + *destinationName;
          return false;
        case FileRefItemState::folder:
          // A name that turns out to be an existing folder is taken as the place to put the file,
          // not as its new name, so the conflict test is repeated one level down.
          if (!targetInFolder(folderOrFile, "Could not convert new dest path to CFStringRef."))
            return false;
          break;
        default:
          targetPath = folderOrFile;
          failureTarget = fileRefText(" to: ") + *destinationName;
          break;
        }
      }
      break;
    // Nothing exists at the destination, so without a name its own path is the new file's path.
    // With a name it would have to be the containing folder, and that folder is not created here.
    case FileRefItemState::missing:
      if (named(destinationName)) {
        error = fileRefText("Destination parent folder does not exist: ") + destinationLast;
        return false;
      }
      targetPath = destinationPath;
      failureTarget = fileRefText(" to: ") + destinationLast;
      break;
    // An existing file is refused in both readings, which also stops a file from being copied or
    // moved onto itself.
    case FileRefItemState::file:
      error = named(destinationName)
                  ? fileRefText("Destination parent folder is not a folder (it's a file): ") +
                        destinationLast
                  : fileRefText("Destination file already exists: ") + destinationLast;
      return false;
    case FileRefItemState::invalid:
      return false;
    }
    NSRef<CFStringRef> targetString = fileRefPathString(targetPath);
    if (!targetString) {
      error = fileRefText("Could not convert dest path to CFStringRef.");
      return false;
    }

    // Filled in by the system call on failure and turned into the last part of the message.
    NSRef<CFErrorRef> failure;
    bool done = false;
    // A move gets the path unresolved, so a symbolic link is itself moved and the file it points
    // to stays where it is.
    if (move) {
      done = manager->moveItemAtPath(sourceString.get(), targetString.get(), &failure);
    } else {
      // A link is copied as the file it points to.
      NSRef<CFStringRef> resolved = NSString::stringByResolvingSymlinksInPath(sourceString.get());
      done = manager->copyItemAtPath(resolved.get(), targetString.get(), &failure);
    }
    if (!done)
      error = fileRefText(move ? "Could not move file: " : "Could not copy file: ") +
              sourceFileName + failureTarget + fileRefFailureTail(failure.get());
    return done;
  }();
  // The error string was cleared at the start, so any text in it now comes from this call.
  if (!error.empty())
    trace.line(error);
  else
    trace.line(fileRefText(move ? (result ? "Moved file" : "Didn't move file")
                                : (result ? "Copied file" : "Didn't copy file")));
  return result;
}

// Without a name the reference must be the file; with one it must be the folder holding it. An
// empty file gives 0, which leaves -1 free to mean failure.
int64_t HLXFileRefEx::fileSize(const ucstring *name) {
  Trace trace("HLXFileRefEx::fileSize");
  ucstring &error = mutableErrorString();
  error.clear();
  const int64_t size = [&]() -> int64_t {
    const FileRefItemState state = fileRefItemState(*this);
    const ucstring last = getLastItem(pathStyleStored);
    NSRef<NSFileManager *> manager = NSFileManager::defaultManager();
    ucstring path = pathAsString(pathStylePOSIX, true);
    if (state == FileRefItemState::invalid) {
      error = fileRefText("Path is invalid.");
      return -1;
    }
    // The two branches accept opposite states: a folder is an error without a name, and a file is
    // an error with one.
    if (!named(name)) {
      if (state == FileRefItemState::folder) {
        error = fileRefText("File is not a file (it's a folder): ") + last;
        return -1;
      }
      if (state == FileRefItemState::missing) {
        error = fileRefText("File does not exist: ") + last;
        return -1;
      }
    } else {
      if (state == FileRefItemState::missing) {
        error = fileRefText("Parent folder does not exist: ") + last;
        return -1;
      }
      if (state == FileRefItemState::file) {
        error = fileRefText("Parent folder is not a folder (it's a file): ") + last;
        return -1;
      }
      path = pathWithName(path, *name);
      trace.line(fileRefText("Checking ") + path);
    }
    NSRef<CFStringRef> pathString = fileRefPathString(path);
    if (!pathString) {
      error = fileRefText("Could not convert path to CFStringRef.");
      return -1;
    }
    // Without a name the reference's own state has already settled this; only a named item still
    // needs its own look at the disk.
    if (named(name)) {
      const FileRefItemState item = fileRefPathState(manager.get(), pathString.get());
      if (item == FileRefItemState::missing) {
        error = fileRefText("File does not exist: ") + *name;
        return -1;
      }
      if (item == FileRefItemState::folder) {
        error = fileRefText("File is not a file (it's a folder): ") + *name;
        return -1;
      }
    }
    // The attributes call describes a link itself rather than its target, so without this step the
    // size would be that of the link.
    NSRef<CFStringRef> resolved = NSString::stringByResolvingSymlinksInPath(pathString.get());
    NSRef<CFErrorRef> failure;
    NSRef<CFDictionaryRef> attributes = manager->attributesOfItemAtPath(resolved.get(), &failure);
    if (!attributes) {
      error = fileRefText("Could not get file size: ") + (named(name) ? *name : last) +
              fileRefFailureTail(failure.get());
      return -1;
    }
    return static_cast<int64_t>(NSDictionary::fileSize(attributes.get()));
  }();
  trace.line(error.empty() ? ucstringFromString(std::to_string(size)) : error);
  return size;
}

namespace {

// Renaming a file (forFolder false) or a folder in place.
bool renameItem(HLXFileRefEx &reference, const ucstring &newName, const ucstring *name,
                bool forFolder) {
  Trace trace(forFolder ? "HLXFileRefEx::renameDir" : "HLXFileRefEx::renameFile");
  ucstring &error = reference.mutableErrorString();
  error.clear();
  const char *const kind = forFolder ? "folder" : "file";
  const bool result = [&]() -> bool {
    if (newName.empty()) {
      error = fileRefText("You must specify a new name for the ") + fileRefText(kind) +
              fileRefText(".");
      return false;
    }
    const FileRefItemState state = fileRefItemState(reference);
    if (state == FileRefItemState::invalid) {
      error = fileRefText("Path is invalid.");
      return false;
    }
    const ucstring last = reference.getLastItem(pathStyleStored);
    // Prepared once because the same wording serves the reference's own item and a named item.
    const ucstring missingText =
        fileRefText(forFolder ? "Folder does not exist: " : "File does not exist: ");
    const ucstring wrongKindText = fileRefText(forFolder ? "Folder is not a folder (it's a file): "
                                                         : "File is not a file (it's a folder): ");
    // The state that contradicts the request: a file when renaming a folder, a folder when
    // renaming a file.
    const FileRefItemState wrongKind =
        forFolder ? FileRefItemState::file : FileRefItemState::folder;
    NSRef<NSFileManager *> manager = NSFileManager::defaultManager();
    ucstring sourcePath;
    ucstring targetPath;
    if (!named(name)) {
      if (state == FileRefItemState::missing) {
        error = missingText + last;
        return false;
      }
      if (state == wrongKind) {
        error = wrongKindText + last;
        return false;
      }
      sourcePath = reference.pathAsString(pathStylePOSIX, true);
      targetPath = pathWithName(reference.pathAsString(pathStylePOSIX, false), newName);
    } else {
      if (state == FileRefItemState::missing) {
        error = fileRefText("Parent folder does not exist: ") + last;
        return false;
      }
      if (state == FileRefItemState::file) {
        error = fileRefText("Parent folder is not a folder (it's a file): ") + last;
        return false;
      }
      // Here the reference is itself the parent: for the folder /a/b, the name x and the new name
      // y, the paths are /a/b/x and /a/b/y.
      const ucstring folder = reference.pathAsString(pathStylePOSIX, true);
      sourcePath = pathWithName(folder, *name);
      targetPath = pathWithName(folder, newName);
    }
    trace.line(fileRefText("Checking ") + sourcePath);
    NSRef<CFStringRef> sourceString = fileRefPathString(sourcePath);
    if (!sourceString) {
      error = fileRefText("Could not convert source path to CFStringRef.");
      return false;
    }
    if (named(name)) {
      const FileRefItemState item = fileRefPathState(manager.get(), sourceString.get());
      if (item == FileRefItemState::missing) {
        error = missingText + *name;
        return false;
      }
      if (item == wrongKind) {
        error = wrongKindText + *name;
        return false;
      }
    }
    NSRef<CFStringRef> targetString = fileRefPathString(targetPath);
    if (!targetString) {
      error = fileRefText("Could not convert dest path to CFStringRef.");
      return false;
    }
    trace.line(fileRefText("Checking Destination ") + targetPath);
    // Anything already under the new name blocks the rename, whatever its kind, so a file is not
    // renamed over a folder or the other way round.
    switch (fileRefPathState(manager.get(), targetString.get())) {
    case FileRefItemState::file:
      error = fileRefText("A file with that name already exists: ") + newName;
      return false;
    case FileRefItemState::folder:
      error = fileRefText("A folder with that name already exists: ") + newName;
      return false;
    default:
      break;
    }
    NSRef<CFErrorRef> failure;
    if (!manager->moveItemAtPath(sourceString.get(), targetString.get(), &failure)) {
      error = fileRefText("Could not rename ") + fileRefText(kind) + fileRefText(": ") +
              (named(name) ? *name : last) + fileRefText(" to: ") + newName +
              fileRefFailureTail(failure.get());
      return false;
    }
    // Reached only after the move has succeeded, so a failed rename leaves the reference on the
    // old name. With a name given, the reference is the parent folder, whose path has not changed.
    if (!named(name)) {
      reference.removeLastItem();
      reference.addItem(newName);
    }
    return true;
  }();
  // Runs after the reference has been updated and for each early return as well; the plain words
  // are used only when there is no message.
  trace.line(error.empty() ? fileRefText(result ? "Success" : "Failure") : error);
  return result;
}

} // namespace

bool HLXFileRefEx::renameFile(const ucstring &newName, const ucstring *name) {
  return renameItem(*this, newName, name, false);
}

bool HLXFileRefEx::renameDir(const ucstring &newName, const ucstring *name) {
  return renameItem(*this, newName, name, true);
}
