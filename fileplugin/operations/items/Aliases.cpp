// Alias files: a bookmark of the source written as a bookmark file, and read back to the path of
// the item it names (or the path that item had).
#include "fileplugin/operations/items/Aliases.h"

#include "fileplugin/core/EncodingCodes.h"
#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/FileAccess.h"
#include "fileplugin/core/ParametersAndResults.h"
#include "fileplugin/core/PathParameterRecord.h"
#include "fileplugin/core/Switches.h"
#include "fileplugin/core/SystemServices.h"

#include <Foundation/NSError.h>
#include <Foundation/NSURL.h>

#include <vector>

namespace varnel {

namespace {

// Makes and resolves alias files through Foundation's bookmark calls, with paths coming in as text
// and status or HFS path going out in the result. Creating needs a source that exists and an alias
// path that is free; the source's bookmark is then written to a file at the alias path. Resolving
// goes the other way: it reads the bookmark from the alias file, asks for its target, and only if
// that fails and the switch allows it takes the path stored inside the bookmark. File records
// supply the POSIX paths for both directions. The two entry points return 0 to the host whatever
// happens, so errors travel in the result alone.
constexpr int32_t kAliasNotResolvedError = -4286;
constexpr int32_t kNotAnAliasError = -4287;
// The NSError code that resolving reports as kNotAnAliasError; another failure to read the
// bookmark ends as kAliasNotResolvedError.
constexpr NSInteger kNotBookmarkDataCode = 256;

int32_t createAliasFileWithBookmark(CFStringRef sourcePath, CFStringRef aliasPath) {
  if (!sourcePath || !aliasPath)
    return kParameterError;
  NSRef<CFURLRef> source = NSRef<CFURLRef>::adopt(
      CFURLCreateWithFileSystemPath(nullptr, sourcePath, kCFURLPOSIXPathStyle, true));
  NSRef<CFURLRef> alias = NSRef<CFURLRef>::adopt(
      CFURLCreateWithFileSystemPath(nullptr, aliasPath, kCFURLPOSIXPathStyle, true));
  if (!source || !alias)
    return kParameterError;
  NSRef<CFErrorRef> error;
  NSRef<CFDataRef> bookmark = NSURL::bookmarkDataWithOptions(
      source.get(), NSURLBookmarkCreationSuitableForBookmarkFile, nullptr, nullptr, &error);
  // Foundation's own code is handed on when there is an error object; the plugin's code covers a
  // failure that left none.
  if (!bookmark)
    return error ? static_cast<int32_t>(NSError::code(error.get())) : kAliasNotResolvedError;
  if (!NSURL::writeBookmarkData(bookmark.get(), alias.get(), 0, &error))
    return error ? static_cast<int32_t>(NSError::code(error.get())) : kAliasNotResolvedError;
  return 0;
}

int32_t createAlias(const tbx::DataVect &parameters) {
  if (parameters.Size() < 3)
    return kParameterError;
  // The switches come first in the parameter list, so they are read to bring the cursor to the
  // source path.
  std::vector<char> switches(kSwitchesBufferSize, '\0');
  uint32_t cursor = 0;
  getParamAsCString(parameters, switches.data(), kSwitchesBufferSize, &cursor, kEncodingNative);
  tbx::TextUniquePtr sourceText, aliasText;
  getParamAsText(parameters, *sourceText, &cursor);
  getParamAsText(parameters, *aliasText, &cursor);
  FileSpecOwner source;
  // The source must exist, as a bookmark is made from a real item; a lookup error ends the call
  // before the alias path is examined.
  if (int32_t status = makeFileSpecFromPath(kSeveralLinePrefixes, *sourceText,
                                            kMakePosixPathWhenFound, false, &source.record);
      status != 0)
    return status;
  FileSpecOwner alias;
  // Here the lookup is meant to fail: success means that something already stands at the alias
  // path, which is never overwritten, and only "file not found" lets the call go on. The POSIX
  // path is asked for in every case because the record of an item that does not exist yet must
  // still yield one.
  const int32_t status = makeFileSpecFromPath(kSeveralLinePrefixes, *aliasText,
                                              kMakePosixPathAlways, false, &alias.record);
  if (status == 0)
    return kDuplicateFileError;
  if (status != kFileNotFoundError)
    return status;
  // Both strings are used without being released here, so the two records have to stay alive until
  // this call returns.
  return createAliasFileWithBookmark(getFileSpecPathString(source.record),
                                     getFileSpecPathString(alias.record));
}

// The HFS path of a URL, appended to the text.
int32_t appendHfsPath(CFURLRef url, CFMutableStringRef text) {
  // The Copy call returns an owned string, which adopt takes over so that it is released on each
  // way out.
  NSRef<CFStringRef> path =
      NSRef<CFStringRef>::adopt(CFURLCopyFileSystemPath(url, kCFURLHFSPathStyle));
  if (!path)
    return kAliasNotResolvedError;
  CFStringAppend(text, path.get());
  return 0;
}

// Tries the live target first and the remembered path second. Text is appended to targetPath only
// on success, so a caller that gets an error finds its string as it was.
int32_t resolveAliasFileWithBookmark(const char *switches, CFStringRef aliasPath,
                                     CFMutableStringRef targetPath) {
  if (!aliasPath)
    return kParameterError;
  NSRef<CFURLRef> alias = NSRef<CFURLRef>::adopt(
      CFURLCreateWithFileSystemPath(nullptr, aliasPath, kCFURLPOSIXPathStyle, false));
  if (!alias)
    return kParameterError;
  NSRef<CFErrorRef> error;
  NSRef<CFDataRef> bookmark = NSURL::bookmarkDataWithContentsOfURL(alias.get(), &error);
  if (!bookmark) {
    if (error && NSError::code(error.get()) == kNotBookmarkDataCode)
      return kNotAnAliasError;
    return kAliasNotResolvedError;
  }
  BOOL stale = NO;
  // Without UI, resolving shows no dialogs to the user. A bookmark that is reported stale but
  // still yields a URL counts as resolved, and the alias file is not rewritten.
  NSRef<CFURLRef> target = NSURL::URLByResolvingBookmarkData(
      bookmark.get(), NSURLBookmarkResolutionWithoutUI, alias.get(), &stale, &error);
  if (target)
    return appendHfsPath(target.get(), targetPath);
  // From here on the target could not be found. The remembered path may name nothing that exists
  // today, so it is given only to callers who asked for it.
  if (!utf8ContainsIgnoringCase(switches, CFSTR("-ReturnLastKnownPath")))
    return kAliasNotResolvedError;
  const void *keys[] = {NSURLPathKey};
  NSRef<CFArrayRef> wanted =
      NSRef<CFArrayRef>::adopt(CFArrayCreate(nullptr, keys, 1, &kCFTypeArrayCallBacks));
  NSRef<CFDictionaryRef> values =
      NSURL::resourceValuesForKeysFromBookmarkData(wanted.get(), bookmark.get());
  // A Get call gives no ownership: the string belongs to the dictionary, which must live until the
  // URL has been made from it.
  const void *lastPath = values ? CFDictionaryGetValue(values.get(), NSURLPathKey) : nullptr;
  if (!lastPath)
    return kAliasNotResolvedError;
  NSRef<CFURLRef> lastKnown = NSRef<CFURLRef>::adopt(CFURLCreateWithFileSystemPath(
      nullptr, static_cast<CFStringRef>(lastPath), kCFURLPOSIXPathStyle, true));
  if (!lastKnown)
    return kAliasNotResolvedError;
  return appendHfsPath(lastKnown.get(), targetPath);
}

int32_t resolveAlias(const tbx::DataVect &parameters, tbx::Text &answer) {
  if (parameters.Size() < 2)
    return kParameterError;
  std::vector<char> switches(kSwitchesBufferSize, '\0');
  uint32_t cursor = 0;
  // Read as UTF-8 because the later search for "-ReturnLastKnownPath" treats the buffer as UTF-8.
  getParamAsCString(parameters, switches.data(), kSwitchesBufferSize, &cursor, kEncodingUtf8);
  tbx::TextUniquePtr aliasText;
  getParamAsText(parameters, *aliasText, &cursor);
  FileSpecOwner alias;
  if (int32_t status = makeFileSpecFromPath(kSeveralLinePrefixes, *aliasText,
                                            kMakePosixPathWhenFound, false, &alias.record);
      status != 0)
    return status;
  // A folder cannot be an alias file, so it is refused before any attempt to read bookmark data
  // from it.
  if (specIsFolder(alias.record))
    return kNotAFileError;
  NSRef<CFMutableStringRef> target =
      NSRef<CFMutableStringRef>::adopt(CFStringCreateMutable(nullptr, 0));
  if (!target)
    return kOutOfMemoryError;
  if (int32_t status = resolveAliasFileWithBookmark(
          switches.data(), getFileSpecPathString(alias.record), target.get());
      status != 0)
    return status;
  return cfStringToText(target.get(), answer);
}

} // namespace

int32_t createAliasImpl(int16_t, const tbx::ExprEnv &, const tbx::DataVect &parameters,
                        tbx::Data &result) {
  setResultErrorCode(createAlias(parameters), result);
  return 0;
}

int32_t resolveAliasImpl(int16_t, const tbx::ExprEnv &, const tbx::DataVect &parameters,
                         tbx::Data &result) {
  tbx::TextUniquePtr answer;
  setTextOrErrorResult(resolveAlias(parameters, *answer), *answer, result);
  return 0;
}

} // namespace varnel
