// Fault injection of the ImageIO stand-in for tests: what the platform's reader does on inputs
// that cannot be built on Linux.
#pragma once

#include <cstdint>

// While set, sources made from URLs have no type whatever the file holds (sources made from data
// are typed as always): the road of a file the platform cannot type through its path.
void ImageIOSetURLSourcesUntypedForTesting(bool untyped);
// While set, called as a source made from a URL reads its file: with the open descriptor and the
// offset of the read, before each read from the file. A test cuts the file short here.
void ImageIOObserveFileReadsForTesting(void (*observer)(int descriptor, uint64_t offset));
