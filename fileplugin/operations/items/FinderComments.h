// Finder comments of files and folders, read and written by Apple events to the Finder;
// VnFile_SetFinderComment and its step.
#pragma once

#include "fileplugin/core/PathParameterRecord.h"

#include "host/sdk/TbWrapper.h"

#include <CoreServices/CoreServices.h>

#include <cstdint>

namespace varnel {

// VnFile_SetFinderComment with its step.
int32_t setFinderCommentImpl(int16_t id, const tbx::ExprEnv &environment,
                             const tbx::DataVect &parameters, tbx::Data &result);

int32_t setFinderCommentOfSpec(const FileSpecRecord *record, const tbx::Text &comment);
// Sets the comment and waits for the Finder's reply: 0, the sending error, or the error the
// Finder answers (a comment it could not store).
int32_t setFinderCommentByAppleEvent(const FSRef *item, CFStringRef comment, AEIdleUPP idle);
// The comment (owned by the caller; null when nothing came back).
int32_t getFinderCommentByAppleEvent(const FSRef *item, CFStringRef *comment, AEIdleUPP idle);
int32_t getFinderCommentText(const FSRef *item, tbx::Text &text);
// The Finder's name of an item: class 'cfol' (HFS path with a final ":") for a directory URL,
// else 'file'.
int32_t makeFinderItemSpecifier(CFURLRef url, AEDesc *specifier);
int32_t sendAppleEventForReply(AEIdleUPP idle, const AppleEvent *event, DescType desiredType,
                               AEDesc *answer);
int32_t unicodeDescToCFString(const AEDesc *desc, CFStringRef *string);

} // namespace varnel
