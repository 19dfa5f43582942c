// Stands in for Core Foundation's CFURL: file URLs from paths and URLs parsed from text.
#pragma once

#include <CoreFoundation/CFBase.h>
#include <CoreFoundation/CFString.h>

typedef CFIndex CFURLPathStyle;
enum : CFURLPathStyle {
  kCFURLPOSIXPathStyle = 0,
  kCFURLHFSPathStyle = 1,
  kCFURLWindowsPathStyle = 2,
};

CFTypeID CFURLGetTypeID();
// A file URL of a path. A relative path is taken relative to the current folder when the URL is
// made absolute. isDirectory decides whether the URL ends in "/".
CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef allocator, CFStringRef path,
                                       CFURLPathStyle style, Boolean isDirectory);
CFURLRef CFURLCreateWithFileSystemPathRelativeToBase(CFAllocatorRef allocator, CFStringRef path,
                                                     CFURLPathStyle style, Boolean isDirectory,
                                                     CFURLRef base);
CFURLRef CFURLCreateFromFileSystemRepresentation(CFAllocatorRef allocator, const UInt8 *path,
                                                 CFIndex length, Boolean isDirectory);
// Null when the text is not a valid URL (RFC 3986 characters only; spaces and other characters
// outside it must be percent-escaped).
CFURLRef CFURLCreateWithString(CFAllocatorRef allocator, CFStringRef text, CFURLRef base);
CFURLRef CFURLCopyAbsoluteURL(CFURLRef url);
CFStringRef CFURLGetString(CFURLRef url);
CFStringRef CFURLCopyScheme(CFURLRef url);
// The path with percent escapes kept, as it appears in the URL.
CFStringRef CFURLCopyPath(CFURLRef url);
// The decoded path in a path style, without a trailing "/" except for the root; null when the
// URL has no path or the style cannot express it.
CFStringRef CFURLCopyFileSystemPath(CFURLRef url, CFURLPathStyle style);
Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean resolveAgainstBase, UInt8 *buffer,
                                         CFIndex maxBufferLength);
CFStringRef CFURLCopyLastPathComponent(CFURLRef url);
CFStringRef CFURLCopyPathExtension(CFURLRef url);
Boolean CFURLHasDirectoryPath(CFURLRef url);
CFURLRef CFURLCreateCopyDeletingLastPathComponent(CFAllocatorRef allocator, CFURLRef url);
CFURLRef CFURLCreateCopyAppendingPathComponent(CFAllocatorRef allocator, CFURLRef url,
                                               CFStringRef component, Boolean isDirectory);
// A Linux extension: CFURLCreateCopyAppendingPathComponent for a name given as the bytes a folder
// holds, without a string made of them first; where the bytes are not UTF-8, the name is what a
// string made of them as UTF-8 holds (a replacement character for each byte that does not decode).
CFURLRef TBXCFURLCreateCopyAppendingPathBytes(CFAllocatorRef allocator, CFURLRef url,
                                              const char *name, CFIndex length,
                                              Boolean isDirectory);
// Null when an escape does not decode to text in the encoding.
CFStringRef
CFURLCreateStringByReplacingPercentEscapesUsingEncoding(CFAllocatorRef allocator, CFStringRef text,
                                                        CFStringRef charactersToLeaveEscaped,
                                                        CFStringEncoding encoding);
CFStringRef CFURLCreateStringByAddingPercentEscapes(CFAllocatorRef allocator, CFStringRef text,
                                                    CFStringRef charactersToLeaveUnescaped,
                                                    CFStringRef legalURLCharactersToBeEscaped,
                                                    CFStringEncoding encoding);
