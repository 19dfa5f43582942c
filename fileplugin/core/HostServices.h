// Small services over host values: the host version, single characters, exact 64-bit numbers and
// the typed streams of container values.
#pragma once

#include "host/sdk/TbWrapper.h"

#include <cstdint>

namespace varnel {

// major x 1000 + minor x 100 + revision x 10 from the last word of the version text ("12.0v5"
// gives 12050); 0 when it cannot be read.
int32_t parseHostVersion(const uint16_t *versionText);
// The UTF-16 unit at a position inside the text.
uint16_t getUniCharAt(const tbx::Text &text, uint32_t position);
// Position of the last ":", or 0xFFFFFFFF.
uint32_t findLastColon(const tbx::Text &text);
// Sets the host number to exactly that integer using 32-bit assignments only.
void int64ToFixPtCompat(int64_t value, tbx::FixPt &number);
// Copies a whole stream into a new buffer (release with delete[]); the host's error, or 0. On
// failure the buffer is null and the size 0.
tbx::errcode copyContainerStream(const tbx::BinaryData &container, int32_t index, uint8_t **buffer,
                                 uint32_t *size);
// Index of the stream that the "MAIN" stream names, or -1.
int32_t mainStreamIndex(const tbx::BinaryData &container);
// Index of the stream to export to a file, or -1.
int32_t chooseExportStream(const tbx::BinaryData &container);

} // namespace varnel
