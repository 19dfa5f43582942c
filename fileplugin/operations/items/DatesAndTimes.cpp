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

#include <cmath>
#include <vector>

namespace varnel {

namespace {

enum class DatePart { date, time, timestamp };

// How far a modification date read back may be from the date set.
constexpr CFAbsoluteTime kKeptDatePrecisionSeconds = 2;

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

// The item's date that the id asks for, whatever its year: the catalogue information carries no
// date before 1904, which Linux file systems keep (it gives 1904 for it).
int32_t itemDateOfId(int16_t id, const FileSpecRecord *record, AbsoluteTime *date) {
  TBXItemDates dates{};
  if (OSErr error = TBXGetItemDates(&record->itemRef, &dates); error != noErr)
    return error;
  *date = isAccessId(id)     ? dates.accessed
          : isCreationId(id) ? dates.created
                             : dates.contentModified;
  return 0;
}

} // namespace

int32_t setCatalogDate(int16_t id, const FileSpecRecord *record, uint32_t seconds) {
  const bool modified = id == kSetTimestampModifiedId || id == kSetTimestampModifiedStepId;
  const LocalDateTime local{0, seconds, 0};
  UTCDateTime date{};
  if (int32_t status = secondsToUTCDateTime(&local, &date); status != 0)
    return status;
  FSCatalogInfo info{};
  (modified ? info.contentModDate : info.createDate) = date;
  if (OSErr error = FSSetCatalogInfo(&record->itemRef,
                                     modified ? kFSCatInfoContentMod : kFSCatInfoCreateDate, &info);
      error != noErr || !modified)
    return error;
  // Some disks answer for a date they drop: the date is read back, and one the disk did not keep
  // (to its precision: two seconds on FAT, a second over SFTP) is no success.
  CFAbsoluteTime wanted = 0;
  UCConvertUTCDateTimeToCFAbsoluteTime(&date, &wanted);
  TBXItemDates kept{};
  if (OSErr error = TBXGetItemDates(&record->itemRef, &kept); error != noErr)
    return error;
  return std::fabs(kept.contentModified - wanted) <= kKeptDatePrecisionSeconds
             ? 0
             : errFSOperationNotSupported;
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
  AbsoluteTime date = 0;
  if (status == 0)
    status = itemDateOfId(id, item.record, &date);
  if (status != 0) {
    setStatusInLocaleOfFirst(status, parameters, result);
    return 0;
  }
  tbx::DateTimeUniquePtr dateTime;
  switch (partOfId(id)) {
  case DatePart::date:
    absoluteTimeToHostDateTime(date, true, false, *dateTime);
    result.SetAsDate(*dateTime);
    break;
  case DatePart::time:
    absoluteTimeToHostDateTime(date, false, true, *dateTime);
    result.SetAsTime(*dateTime);
    break;
  case DatePart::timestamp:
    absoluteTimeToHostDateTime(date, true, true, *dateTime);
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
