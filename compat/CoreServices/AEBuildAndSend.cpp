// Events of the Apple Event Manager stand-in: built from AEBuild format strings and sent to the
// applications that live in this process.
#include "AppleEventsInternal.h"

#include <cctype>
#include <cstdarg>
#include <cstring>

using namespace tbxevents;

namespace {

// One pass over an AEBuild format string; "@" takes the next argument as a const AEDesc *.
class BuildParser {
public:
  // Keeps the caller's format and a pointer to its va_list, so both must outlive the parser. Going
  // through the pointer lets nested values draw their "@" arguments from the same list, in the
  // order they appear in the format.
  BuildParser(const char *format, va_list *arguments) : text_(format), arguments_(arguments) {}

  // "key:value" pairs up to the end (or a closing "}" inside a record) into the record.
  OSErr parsePairs(AEDesc *record, bool nested) {
    skipBlanks();
    // An empty format or an empty "{}" is valid and adds nothing. A nested record that runs into
    // the end of the text also returns noErr here; closing then reports the missing brace.
    if (atEnd() || (nested && peek() == '}'))
      return noErr;
    while (true) {
      FourCharCode key = 0;
      if (!parseCode(&key))
        return syntaxError();
      skipBlanks();
      if (peek() != ':')
        return syntaxError();
      ++position_;
      AEDesc value{};
      if (OSErr error = parseValue(&value); error != noErr)
        return error;
      const OSErr error = AEPutKeyDesc(record, key, &value);
      // The value is disposed of before the error is looked at, so it is freed on both outcomes.
      AEDisposeDesc(&value);
      if (error != noErr)
        return error;
      skipBlanks();
      // Stops without error at anything but a comma, leaving the caller to decide whether that
      // character may stand there. After a comma another key must follow, so a trailing comma is a
      // syntax error.
      if (peek() != ',')
        return noErr;
      ++position_;
      skipBlanks();
    }
  }

  bool atEnd() {
    skipBlanks();
    return text_[position_] == '\0';
  }
  size_t position() const { return position_; }

private:
  char peek() const { return text_[position_]; }
  void skipBlanks() {
    while (text_[position_] != '\0' && std::isspace(static_cast<unsigned char>(text_[position_])))
      ++position_;
  }
  static OSErr syntaxError() { return errAEBuildSyntaxError; }

  // An identifier (padded with blanks to four characters) or a 'quoted' code.
  bool parseCode(FourCharCode *code) {
    skipBlanks();
    // The blanks are the padding: abc becomes 'abc ' with the first character in the highest byte.
    // A fifth character is refused, not cut off.
    char characters[4] = {' ', ' ', ' ', ' '};
    size_t count = 0;
    if (peek() == '\'') {
      ++position_;
      while (peek() != '\'' && peek() != '\0') {
        if (count == 4)
          return false;
        characters[count++] = text_[position_++];
      }
      if (peek() != '\'')
        return false;
      ++position_;
    } else {
      while (std::isalnum(static_cast<unsigned char>(peek())) || peek() == '_') {
        if (count == 4)
          return false;
        characters[count++] = text_[position_++];
      }
      if (count == 0)
        return false;
    }
    *code = static_cast<FourCharCode>(static_cast<UInt8>(characters[0])) << 24 |
            static_cast<FourCharCode>(static_cast<UInt8>(characters[1])) << 16 |
            static_cast<FourCharCode>(static_cast<UInt8>(characters[2])) << 8 |
            static_cast<FourCharCode>(static_cast<UInt8>(characters[3]));
    return true;
  }

  OSErr parseValue(AEDesc *value) {
    AEInitializeDesc(value);
    skipBlanks();
    const char first = peek();
    if (first == '@') {
      ++position_;
      // Takes one argument from the list for each "@". The descriptor is duplicated, so the caller
      // still owns the one it passed.
      const AEDesc *argument = va_arg(*arguments_, const AEDesc *);
      return argument ? AEDuplicateDesc(argument, value) : paramErr;
    }
    if (first == '(') {
      ++position_;
      if (OSErr error = parseValue(value); error != noErr)
        return error;
      return closing(')', value);
    }
    if (first == '{')
      return parseRecord(typeAERecord, value);
    // Must be tested before parseCode, which also accepts digits and would read 12 as a code.
    if (first == '-' || std::isdigit(static_cast<unsigned char>(first)))
      return parseInteger(value);
    FourCharCode code = 0;
    if (!parseCode(&code))
      return syntaxError();
    skipBlanks();
    if (peek() == '{')
      return parseRecord(code, value);
    // A code before parentheses names the type wanted for the value inside, which is parsed on its
    // own first and then relabelled or coerced.
    if (peek() == '(') {
      ++position_;
      skipBlanks();
      AEDesc inner{};
      OSErr error = parseValue(&inner);
      if (error == noErr)
        error = closing(')', &inner);
      if (error != noErr)
        return error;
      // "type(prop)" and "enum(prop)" name a code; anything else is coerced.
      if ((code == typeType || code == typeEnumerated) && inner.descriptorType == typeEnumerated) {
        // The bytes of the code are already right, so only the label changes. Ownership moves to
        // value with the struct copy, which is why inner is not disposed of on this path.
        inner.descriptorType = code;
        *value = inner;
        return noErr;
      }
      error = AECoerceDesc(&inner, code, value);
      AEDisposeDesc(&inner);
      return error;
    }
    // A code standing alone, such as prop, becomes an enumerated value holding those four
    // characters as one FourCharCode.
    return AECreateDesc(typeEnumerated, &code, sizeof code, value);
  }

  OSErr parseRecord(DescType type, AEDesc *value) {
    ++position_; // "{"
    if (OSErr error = makeRecord(type, value); error != noErr)
      return error;
    // The pairs go straight into the new record, so a failure part way frees the record along with
    // the pairs already added.
    if (OSErr error = parsePairs(value, true); error != noErr) {
      AEDisposeDesc(value);
      return error;
    }
    return closing('}', value);
  }

  OSErr parseInteger(AEDesc *value) {
    const char *start = text_ + position_;
    char *end = nullptr;
    const long number = std::strtol(start, &end, 10);
    // strtol consumed nothing, as for a "-" with no digit after it.
    if (end == start)
      return syntaxError();
    position_ += static_cast<size_t>(end - start);
    // The smallest fitting type is chosen: 100 becomes typeSInt16 and 40000 becomes typeSInt32.
    if (number >= -32768 && number <= 32767) {
      const auto narrow = static_cast<SInt16>(number);
      return AECreateDesc(typeSInt16, &narrow, sizeof narrow, value);
    }
    if (number < INT32_MIN || number > INT32_MAX)
      return syntaxError();
    const auto wide = static_cast<SInt32>(number);
    return AECreateDesc(typeSInt32, &wide, sizeof wide, value);
  }

  OSErr closing(char expected, AEDesc *value) {
    skipBlanks();
    if (peek() != expected) {
      // Frees the finished value on a mismatch, so callers can return the error without disposing
      // of it themselves.
      AEDisposeDesc(value);
      return syntaxError();
    }
    ++position_;
    return noErr;
  }

  const char *text_;
  va_list *arguments_;
  size_t position_ = 0;
};

} // namespace

OSStatus AEBuildAppleEvent(AEEventClass eventClass, AEEventID eventID, DescType addressType,
                           const void *addressData, Size addressLength, AEReturnID returnID,
                           AETransactionID transactionID, AppleEvent *result, AEBuildError *error,
                           const char *paramsFormat, ...) {
  if (!result || !paramsFormat)
    return paramErr;
  // Done before anything can fail, so that a caller who gets an error from here on holds an empty
  // descriptor and no stale one.
  AEInitializeDesc(result);
  AEDesc target{};
  if (OSErr status = AECreateDesc(addressType, addressData, addressLength, &target);
      status != noErr)
    return status;
  OSErr status = AECreateAppleEvent(eventClass, eventID, &target, returnID, transactionID, result);
  AEDisposeDesc(&target);
  if (status != noErr)
    return status;
  va_list arguments;
  va_start(arguments, paramsFormat);
  BuildParser parser(paramsFormat, &arguments);
  status = parser.parsePairs(result, false);
  // parsePairs stops quietly where no comma follows, so leftover text is caught here. In "a:1 b:2"
  // it stops at b, giving a syntax error at position 4.
  if (status == noErr && !parser.atEnd())
    status = errAEBuildSyntaxError;
  va_end(arguments);
  // Written only once parsing has run; the earlier returns leave it untouched. The position is the
  // offset into paramsFormat where the parser stopped, on success the end of the text.
  if (error)
    *error = AEBuildError{static_cast<UInt32>(status == noErr ? 0 : status),
                          static_cast<UInt32>(parser.position())};
  if (status != noErr)
    AEDisposeDesc(result);
  return status;
}

OSErr AESend(const AppleEvent *event, AppleEvent *reply, AESendMode sendMode, AESendPriority,
             SInt32, AEIdleUPP, AEFilterUPP) {
  if (reply)
    AEInitializeDesc(reply);
  if (!event || !event->dataHandle || event->descriptorType != typeAppleEvent)
    return errAENotAEDesc;
  const AEDesc *target = findItem(event->dataHandle->attributes, keyAddressAttr);
  OSType signature = 0;
  // The size is checked as well as the type, so that the copy below fills the whole signature.
  if (!target || target->descriptorType != typeApplSignature ||
      AEGetDescDataSize(target) != sizeof signature)
    return procNotFound;
  AEGetDescData(target, &signature, sizeof signature);
  // The Finder's signature is the only one accepted, and only while finderIsRunning says so; any
  // other target gives procNotFound.
  if (signature != TBXFourCharCode("MACS") || !finderIsRunning())
    return procNotFound;
  AppleEvent answer{};
  const OSErr error = makeRecord(typeAppleEvent, &answer);
  if (error != noErr)
    return error;
  // The Finder handles the event inside this call, whatever the send mode; the mode only decides
  // what becomes of the answer.
  finderHandleEvent(event, &answer);
  // All bits of kAEWaitReply are compared because the Apple Event Manager's reply modes share
  // bits. The struct copy hands the answer to the caller, who must dispose of it; otherwise it is
  // freed here.
  if ((sendMode & kAEWaitReply) == kAEWaitReply && reply)
    *reply = answer;
  else
    AEDisposeDesc(&answer);
  return noErr;
}
