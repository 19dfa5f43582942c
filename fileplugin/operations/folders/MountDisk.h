// VnFile_MountDisk and its step: mounting a server volume by URL, or by server name through
// a legacy AppleShare mount record.
#pragma once

#include "host/sdk/TbWrapper.h"

#include <cstddef>
#include <cstdint>

namespace varnel {

int32_t mountDiskImpl(int16_t id, const tbx::ExprEnv &environment, const tbx::DataVect &parameters,
                      tbx::Data &result);

// The AppleShare mount record: 176 bytes, its strings at fixed offsets.
inline constexpr std::size_t kAfpMountRecordSize = 176;
enum class AfpPasswordKind { plain, oneWayEncrypted, twoWayEncrypted };
// Fills the record (cleared first) for the zone, server, volume, user name and password (Mac OS
// Roman, each short enough for its field; the caller has checked).
void buildAfpMountRecord(const char *zone, const char *server, const char *volume,
                         const char *userName, const char *password, AfpPasswordKind kind,
                         unsigned char (&record)[kAfpMountRecordSize]);

} // namespace varnel
