// The operations over the movie box walker and the companion bundle's movie reader:
// VnFile_GetFileStructure, one movie metadata request, and a movie's labelled properties.
#pragma once

#include "fileplugin/core/PathParameterRecord.h"
#include "fileplugin/media/metadata/MetaDataRequest.h"
#include "host/sdk/TbWrapper.h"

#include <cstdint>

namespace varnel {

// Request kinds of the movie requests.
inline constexpr int16_t kTimecodeBeginKind = 1;
inline constexpr int16_t kTimecodeEndKind = 2;
inline constexpr int16_t kTimecodeCurrentKind = 3;
inline constexpr int16_t kMovieDurationKind = 4;
inline constexpr int16_t kMovieMetadataKind = 500;
inline constexpr int16_t kMovieBoxesKind = 510;

// VnFile_GetFileStructure(switches; filePath), the box listing of a movie file.
int32_t getFileStructureImpl(int16_t id, const tbx::ExprEnv &environment,
                             const tbx::DataVect &parameters, tbx::Data &result);

// The walker mode that answers a request kind; 0 (print nothing) for a kind without one.
uint32_t movieBoxModeForKind(int16_t kind);

// Runs the walker for the request and appends what it prints to the result. The open error is
// returned unchanged; a value or packet that the file does not hold gives -2026.
int32_t runMovieBoxQuery(const MetaDataRequest &request, FileSpecRecord *file, tbx::Text &result);

// Reads the movie header with the walker, has the companion bundle fill the movie's properties
// and appends them in the encoding: labelled with the movie description flag, else the one value
// of kinds 1 to 4. Nothing is appended when the bundle fails (its result is returned) or is not
// bound (-4235).
int32_t appendMovieProperties(const MetaDataRequest &request, FileSpecRecord *file,
                              int32_t encoding, tbx::Text &result);

} // namespace varnel
