// Bytes handed from where they are made to where they are written a piece at a time, so that a
// large result never has to be held whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace varnel {

// Takes the next piece of the bytes; answers 0 to go on, or the error code that ends the pieces.
using BytePieceWriter = std::function<int32_t(const void *bytes, std::size_t count)>;
// Hands every piece, in order, to the writer; answers 0, the writer's error that ended it, or
// its own.
using BytePieceSource = std::function<int32_t(const BytePieceWriter &write)>;

} // namespace varnel
