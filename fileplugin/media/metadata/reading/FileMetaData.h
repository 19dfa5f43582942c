// VnFile_GetMetaData: one file's metadata (IPTC, the image URL, EXIF and GPS, XMP, comments, movie
// metadata and properties, image properties, PDF information) as one text of blocks.
#pragma once

#include "fileplugin/core/PathParameterRecord.h"
#include "fileplugin/media/metadata/MetaDataRequest.h"
#include "host/sdk/TbWrapper.h"

#include <cstdint>

namespace varnel {

// VnFile_GetMetaData(switches; filePath). The text, or "$$" and the code of any failure.
int32_t getMetaDataImpl(int16_t id, const tbx::ExprEnv &environment,
                        const tbx::DataVect &parameters, tbx::Data &result);

// The request the switches ask for (the switches are kept by pointer).
MetaDataRequest metaDataRequestFromSwitches(const char *switches);
// The call's encoding: "-Encoding=", then "-SourceUTF8Charset" (1) before "SourceWinCharset" (3).
int32_t metaDataEncodingFromSwitches(const char *switches);

// Asks the readers of every kind the request names, in turn, and appends their text. The
// encoding may become UTF-8 on the way (an XMP segment). A failure may leave text behind; the
// caller discards it.
int32_t readFileMetaData(FileSpecRecord *record, const MetaDataRequest &request, int32_t *encoding,
                         tbx::Text &result);

// The EXIF and GPS of a TIFF-structured file (TIFF and TIFF-based camera raw files), read from its
// first 2,000,000 bytes. -302 for a file that is not TIFF-structured. An older Canon raw file (CRW)
// gives the camera values LibRaw reads from it in place of the result text, or -2026 when LibRaw
// recognises no camera in it.
int32_t readRawFileMetaData(const MetaDataRequest &request, FileSpecRecord *record,
                            int32_t encoding, tbx::Text &result);

} // namespace varnel
