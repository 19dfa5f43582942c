// Stands in for ditto's handling of archives made on macOS: the AppleDouble files expanded from
// an archive's "__MACOSX" folder are given to the items they describe.
#pragma once

namespace varnel {

// For each file "<path>/._<name>" in the open folder appleDoubleRoot, gives "<path>/<name>" in the
// open folder target its Finder information and resource fork (the File Manager's attributes) and
// its extended attributes (user attributes of the same names), or, on a disk that keeps no
// extended attributes, keeps the AppleDouble file as its companion. Both trees are walked through
// descriptors: a file that is no AppleDouble file, an item that is missing, is no file or folder,
// is a link or lies behind a link is left alone.
void mergeAppleDoubleFiles(int appleDoubleRoot, int target);

} // namespace varnel
