// Part of the Core Services stand-in: resolving alias files, which here are bookmark files
// (CoreServices/BookmarkFormat.h) that carry the Finder alias flag.
#pragma once

#include <CoreServices/Files.h>

// The deepest chain of alias files FSResolveAliasFile follows before it gives up.
inline constexpr int kTBXLongestAliasChain = 32;

// Resolves the item in place when it is an alias file: a file whose Finder flags carry kIsAlias.
// Any other item (a folder, a file without the flag) is left as it is, with wasAliased false.
// With resolveAliasChains an alias that names another alias file is followed further, up to
// kTBXLongestAliasChain links; without it one link is followed. fnfErr when the target is gone,
// when the alias file does not hold a bookmark or when the chain is longer; paramErr for a null
// reference; the File Manager's error of the reference otherwise.
OSErr FSResolveAliasFile(FSRef *theRef, Boolean resolveAliasChains, Boolean *targetIsFolder,
                         Boolean *wasAliased);
