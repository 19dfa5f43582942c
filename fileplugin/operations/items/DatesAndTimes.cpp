// Dates of files and folders between the catalogue and the host, in local time.
#include "fileplugin/operations/items/DatesAndTimes.h"

#include "fileplugin/core/Dates.h"
#include "fileplugin/core/EncodingCodes.h"
#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/FunctionIds.h"
#include "fileplugin/core/ParametersAndResults.h"
#include "fileplugin/core/PathParameterRecord.h"
#include "fileplugin/core/Switches.h"

#include <CoreServices/CoreServices.h>

#include <vector>

namespace varnel {

namespace {

enum class DatePart { date, time, timestamp };

bool isAccessId(int16_t id) {
  return id == kGetDateLastAccessedId || id == kGetTimeLastAccessedId ||
         id == kGetTimestampLastAccessedId;
}

bool isCreationId(int16_t id) {
  return id == kGetDateCreatedId || id == kGetTimestampCreatedId || id == kGetTimeCreatedId;
}

DatePart partOfId(int16_t id) {
  switch (id) {
  case kGetDateCreatedId:
  case kGetDateModifiedId:
  case kGetDateLastAccessedId:
    return DatePart::date;
  case kGetTimeCreatedId:
  case kGetTimeModifiedId:
  case kGetTimeLastAccessedId:
    return DatePart::time;
  default:
    return DatePart::timestamp;
  }
}

int32_t secondsOfUTCDateTime(const UTCDateTime &date, uint32_t *seconds) {
  CFAbsoluteTime absolute = 0;
  if (OSStatus status = UCConvertUTCDateTimeToCFAbsoluteTime(&date, &absolute); status != noErr)
    return status;
  UInt32 local = 0;
  const OSStatus status = UCConvertCFAbsoluteTimeToSeconds(absolute, &local);
  if (status == noErr)
    *seconds = local;
  return status;
}

} // namespace

int32_t getCatalogDates(const FileSpecRecord *record, uint32_t *created, uint32_t *modified) {
  FSCatalogInfo info{};
  if (OSErr error = FSGetCatalogInfo(&record->itemRef, kFSCatInfoCreateDate | kFSCatInfoContentMod,
                                     &info, nullptr, nullptr, nullptr);
      error != noErr)
    return error;
  if (int32_t status = secondsOfUTCDateTime(info.createDate, created); status != 0)
    return status;
  return secondsOfUTCDateTime(info.contentModDate, modified);
}

int32_t setCatalogDate(int16_t id, const FileSpecRecord *record, uint32_t seconds) {
  const bool modified = id == kSetTimestampModifiedId || id == kSetTimestampModifiedStepId;
  const LocalDateTime local{0, seconds, 0};
  UTCDateTime date{};
  if (int32_t status = secondsToUTCDateTime(&local, &date); status != 0)
    return status;
  FSCatalogInfo info{};
  (modified ? info.contentModDate : info.createDate) = date;
  return FSSetCatalogInfo(&record->itemRef, modified ? kFSCatInfoContentMod : kFSCatInfoCreateDate,
                          &info);
}

int32_t getFileDateTimeImpl(int16_t id, const tbx::ExprEnv &, const tbx::DataVect &parameters,
                            tbx::Data &result) {
  if (parameters.Size() < 2) {
    setStatusInLocaleOfFirst(kParameterError, parameters, result);
    return 0;
  }
  std::vector<char> switches;
  tbx::TextUniquePtr path;
  uint32_t cursor = 0;
  readSwitchesAndPath(parameters, switches, *path, &cursor);
  FileSpecOwner item;
  int32_t status = makeFileSpecFromPath(kSeveralLinePrefixes, *path, 0x1, false, &item.record);
  uint32_t seconds = 0;
  if (status == 0 && isAccessId(id)) {
    FSCatalogInfo info{};
    status = FSGetCatalogInfo(&item.record->itemRef, kFSCatInfoAccessDate, &info, nullptr, nullptr,
                              nullptr);
    if (status == 0)
      status = secondsOfUTCDateTime(info.accessDate, &seconds);
  } else if (status == 0) {
    uint32_t created = 0, modified = 0;
    status = getCatalogDates(item.record, &created, &modified);
    seconds = isCreationId(id) ? created : modified;
  }
  if (status != 0) {
    setStatusInLocaleOfFirst(status, parameters, result);
    return 0;
  }
  tbx::DateTimeUniquePtr dateTime;
  switch (partOfId(id)) {
  case DatePart::date:
    secondsToHostDate(&seconds, *dateTime);
    result.SetAsDate(*dateTime);
    break;
  case DatePart::time:
    secondsToHostTime(&seconds, *dateTime);
    result.SetAsTime(*dateTime);
    break;
  case DatePart::timestamp:
    secondsToHostDateTime(&seconds, *dateTime);
    result.SetAsTimeStamp(*dateTime);
    break;
  }
  return 0;
}

int32_t setTimestampImpl(int16_t id, const tbx::ExprEnv &, const tbx::DataVect &parameters,
                         tbx::Data &result) {
  if (parameters.Size() < 2) {
    setStatusInLocaleOfFirst(kParameterError, parameters, result);
    return 0;
  }
  std::vector<char> switches;
  tbx::TextUniquePtr path;
  uint32_t cursor = 0;
  readSwitchesAndPath(parameters, switches, *path, &cursor);
  tbx::DateTimeUniquePtr timestamp;
  getParamAsTimestamp(parameters, *timestamp, &cursor);
  FileSpecOwner item;
  int32_t status = makeFileSpecFromPath(kSeveralLinePrefixes, *path, 0x1, false, &item.record);
  uint32_t seconds = 0;
  if (status == 0)
    status = hostTimestampToSeconds(*timestamp, &seconds);
  if (status == 0)
    status = setCatalogDate(id, item.record, seconds);
  setStatusInLocaleOfFirst(status, parameters, result);
  return 0;
}

} // namespace varnel
