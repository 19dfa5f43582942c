// Fault injection of the ImageIO stand-in for tests: what the platform's reader does on inputs
// that cannot be built on Linux.
#pragma once

// While set, sources made from URLs have no type whatever the file holds (sources made from data
// are typed as always): the road of a file the platform cannot type through its path.
void ImageIOSetURLSourcesUntypedForTesting(bool untyped);
