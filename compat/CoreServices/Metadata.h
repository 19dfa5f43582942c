// Part of the Core Services stand-in: metadata (Spotlight) queries. No index is kept: a query
// answers by walking its scope folders when it runs, which names below a folder need no more
// than. The query language is understood as far as this system writes it: kMDItemFSName ==
// a quoted value (wildcards "*" and "?", backslash escapes, the modifiers "c" for case and "d" for
// diacritics), kMDItemContentType == or != 'public.folder', kMDItemFSInvisible = 0 or 1, joined
// by "&&", "||" and parentheses. Any other text creates no query. As an index would, the walk
// leaves out invisible items (a name beginning with ".", the Finder's invisible flag) and
// everything inside them unless the query names kMDItemFSInvisible. Symbolic links are never
// followed.
#pragma once

#include <CoreFoundation/CoreFoundation.h>
#include <CoreServices/MacTypes.h>

#include <string>
#include <vector>

struct __MDQuery;
struct __MDItem;
typedef struct __MDQuery *MDQueryRef;
typedef struct __MDItem *MDItemRef;

extern const CFStringRef kMDItemPath;
extern const CFStringRef kMDItemFSName;
extern const CFStringRef kMDItemContentType;
extern const CFStringRef kMDItemFSInvisible;

enum : CFOptionFlags { kMDQuerySynchronous = 1 };

// A new query (release with CFRelease), or null when the text is not understood.
MDQueryRef MDQueryCreate(CFAllocatorRef allocator, CFStringRef queryString,
                         CFArrayRef valueListAttrs, CFArrayRef sortingAttrs);
// The folders to search: file URLs or POSIX path strings.
void MDQuerySetSearchScope(MDQueryRef query, CFArrayRef scopeDirectories, OptionBits scopeOptions);
// Runs the walk at once (every call is synchronous here); false without a scope.
Boolean MDQueryExecute(MDQueryRef query, CFOptionFlags optionFlags);
CFIndex MDQueryGetResultCount(MDQueryRef query);
// The item at the index, owned by the query; null outside the results. Results come in the
// walk's order: each folder's entries sorted by the bytes of their names, depth first.
const void *MDQueryGetResultAtIndex(MDQueryRef query, CFIndex index);
// kMDItemPath and kMDItemFSName as strings; null for other attributes.
CFTypeRef MDItemCopyAttribute(MDItemRef item, CFStringRef name);

// Every query text given to MDQueryCreate in this process, understood or not, oldest first, so
// that a test can tell which query ran.
std::vector<std::string> TBXMDQueryCopyRecordedTexts();
void TBXMDQueryClearRecordedTexts();
