// Part of the Core Foundation stand-in, a Linux extension: reading an open file whole, to where a
// read answers nothing, as cat reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/stat.h>
#include <vector>

// The open file's status as its disk has it now, asked of the disk itself rather than taken from
// what the kernel keeps of it: a share's client (sshfs) keeps the length it last learned for a
// while, and reads past that length answer nothing until it learns the new one. A reader that
// asks this first reads the file to the end the server has. 0, or -1 with errno.
int CFFileStatusFromDisk(int descriptor, struct stat *status);

// Reads the open file from its current offset until a read answers nothing into `bytes`, its
// status asked of the disk first. The size the file shows is only the first guess of the buffer: a
// share's client shows the length it last learned, and its server may hold more. 0; EFBIG, with
// nothing kept, when the file holds more than `limit` bytes (also when it grows past the limit
// while it is read); or the errno of a read that failed.
int CFFileReadWhole(int descriptor, std::size_t limit, std::vector<uint8_t> *bytes);
