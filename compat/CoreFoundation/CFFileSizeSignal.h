// Part of the Core Foundation stand-in, a Linux extension: a write beyond the process's file-size
// limit (ulimit -f) fails with EFBIG, which the writers answer as a full disk, instead of ending
// the whole process with SIGXFSZ.
#pragma once

// Sets SIGXFSZ ignored when it is at its default, so that the host and every plug-in it loads get
// EFBIG from such a write; a handler or disposition the process chose is kept. Called by the host
// at start and by each plug-in as it is loaded; calling it again changes nothing.
void CFFileIgnoreSizeLimitSignal();
