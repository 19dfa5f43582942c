// Part of the Core Services stand-in, a Linux extension: writing a whole file as users expect a
// saved file to appear, shared by every tool and stand-in that writes an output file in one go
// (images, PDF pages, converted documents, bookmark files).
#pragma once

#include <cstddef>
#include <functional>
#include <string>

// Writes the file at `path` through a new file beside it that is renamed into place once it is
// complete, so that the path never holds a partial file.
//
// - An existing `path` must be a regular file: a link, folder, device node, FIFO or socket there is
//   left as it is and the call fails (ELOOP for a link, EISDIR for a folder, EEXIST otherwise).
// - A new file gets the mode open(path, O_CREAT, 0666) would give it under the process's umask; a
//   replaced file keeps its permission bits (without set-user-id and set-group-id).
// - `write` fills the open descriptor and answers 0, or the errno of its failure. When it fails,
//   or throws, or anything else fails, the target is left as it was and nothing is left beside
//   it (an exception goes on to the caller).
//
// - `finish`, when given, is called with the path of the complete new file, closed, before it is
//   renamed into place, for what is set by path (catalogue information); 0 or an errno.
//
// Answers 0, or the errno of the failure with `error` saying what failed on which path.
int TBXWriteWholeFile(const std::string &path, const std::function<int(int descriptor)> &write,
                      std::string &error,
                      const std::function<int(const std::string &complete)> &finish = {});

// Writes all of the bytes to the descriptor, going on after interruptions: 0 or the errno.
int TBXWriteAllBytes(int descriptor, const void *bytes, std::size_t length);
