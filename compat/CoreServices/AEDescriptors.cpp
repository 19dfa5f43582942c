// Descriptors and records of the Apple Event Manager stand-in, with the few coercions its callers
// need.
#include "AppleEventsInternal.h"

#include <algorithm>
#include <cstring>

namespace tbxevents {

// Builds, copies, coerces and takes apart descriptors whose data lives in heap storage owned by
// exactly one descriptor. Plain descriptors keep bytes; lists, records, events and object
// specifiers come from makeRecord and keep nested descriptors in items, while an event also has a
// separate attributes list. Values put in are copied, so the caller still disposes its own, and
// descriptors handed out must be disposed by whoever receives them. Reads find an item and pass it
// through a coercion, ending either in a new descriptor or in the caller's buffer. Result
// parameters are overwritten without being disposed first, so they must not still own storage.
OSErr makeRecord(DescType type, AEDesc *result) {
  if (!result)
    return paramErr;
  result->descriptorType = type;
  result->dataHandle = new OpaqueAEDataStorageType;
  result->dataHandle->isRecord = true;
  return noErr;
}

// Stores a copy of desc under the keyword. An item with that keyword is replaced in its old
// position, so the order stays and lookups by keyword have one answer.
OSErr putItem(std::vector<std::pair<AEKeyword, AEDesc>> &items, AEKeyword keyword,
              const AEDesc *desc) {
  // The copy comes before any change to the list: a failure leaves the list as it was, and desc
  // may even point at the item about to be replaced.
  AEDesc copy{};
  if (OSErr error = AEDuplicateDesc(desc, &copy); error != noErr)
    return error;
  for (auto &item : items) {
    if (item.first == keyword) {
      AEDisposeDesc(&item.second);
      // The storage passes from copy to the item by plain assignment, so copy must not be disposed
      // here.
      item.second = copy;
      return noErr;
    }
  }
  items.emplace_back(keyword, copy);
  return noErr;
}

// The pointer is borrowed from the vector. It must not be disposed through, and it goes stale once
// an item is added or removed.
const AEDesc *findItem(const std::vector<std::pair<AEKeyword, AEDesc>> &items, AEKeyword keyword) {
  for (const auto &item : items)
    if (item.first == keyword)
      return &item.second;
  return nullptr;
}

} // namespace tbxevents

using namespace tbxevents;

namespace {

// True for lists, events and object specifiers too, since makeRecord sets the flag for whatever
// type it is given. Callers also lean on this as their check for a null pointer or missing storage
// before they touch dataHandle.
bool isRecord(const AEDesc *desc) {
  return desc && desc->dataHandle && desc->dataHandle->isRecord;
}

// UTF-16 units (host order) to UTF-8 bytes and back, through Core Foundation.
bool convertText(const std::vector<UInt8> &bytes, DescType from, DescType to,
                 std::vector<UInt8> *converted) {
  CFStringRef string = nullptr;
  // CFIndex counts UTF-16 units here, hence the division by two; the other branch counts bytes.
  // UTF-8 input that is malformed gives no string and so fails the conversion.
  if (from == typeUnicodeText)
    string = CFStringCreateWithCharacters(nullptr, reinterpret_cast<const UniChar *>(bytes.data()),
                                          static_cast<CFIndex>(bytes.size() / 2));
  else
    string = CFStringCreateWithBytes(nullptr, bytes.data(), static_cast<CFIndex>(bytes.size()),
                                     kCFStringEncodingUTF8, false);
  if (!string)
    return false;
  // The length is in UTF-16 units whichever form the text came from: the two UTF-8 bytes C3 A9
  // make a length of 1, which becomes two bytes of output as UTF-16.
  const CFIndex length = CFStringGetLength(string);
  if (to == typeUnicodeText) {
    converted->resize(static_cast<size_t>(length) * 2);
    CFStringGetCharacters(string, CFRangeMake(0, length),
                          reinterpret_cast<UniChar *>(converted->data()));
  } else {
    CFIndex used = 0;
    // The first call has no buffer and just measures the UTF-8 size; the second, after the resize,
    // writes the bytes.
    CFStringGetBytes(string, CFRangeMake(0, length), kCFStringEncodingUTF8, 0, false, nullptr, 0,
                     &used);
    converted->resize(static_cast<size_t>(used));
    CFStringGetBytes(string, CFRangeMake(0, length), kCFStringEncodingUTF8, 0, false,
                     converted->data(), used, &used);
  }
  // The string came from a Create function, so this function owns it, and both branches above must
  // reach this release.
  CFRelease(string);
  return true;
}

bool isText(DescType type) {
  return type == typeUnicodeText || type == typeUTF8Text;
}

bool isInteger(DescType type) {
  return type == typeSInt16 || type == typeSInt32;
}

// The data of a plain descriptor in another type: text between its two forms, integers between
// their two widths.
OSErr coerceBytes(const AEDesc *desc, DescType toType, std::vector<UInt8> *converted) {
  // Stands in for the bytes of a descriptor without storage. It is a named local because bytes
  // refers to it until the function returns.
  const std::vector<UInt8> empty;
  const std::vector<UInt8> &bytes = desc->dataHandle ? desc->dataHandle->bytes : empty;
  // The bytes go through unexamined when the type stays the same, so this also serves types that
  // have no conversion below.
  if (toType == desc->descriptorType || toType == typeWildCard) {
    *converted = bytes;
    return noErr;
  }
  if (isText(desc->descriptorType) && isText(toType))
    return convertText(bytes, desc->descriptorType, toType, converted) ? noErr : errAECoercionFail;
  // Equal types have already returned, so what arrives here changes width. The stored size must
  // match the declared type, or the coercion fails.
  if (isInteger(desc->descriptorType) && isInteger(toType)) {
    SInt32 value = 0;
    if (desc->descriptorType == typeSInt16 && bytes.size() == 2) {
      SInt16 narrow = 0;
      // Copied with memcpy because a byte vector is not an SInt16 object; the value is in host
      // order.
      std::memcpy(&narrow, bytes.data(), 2);
      // Widening keeps the sign: -2 stored in two bytes becomes -2 in four, not 65534.
      value = narrow;
    } else if (desc->descriptorType == typeSInt32 && bytes.size() == 4) {
      std::memcpy(&value, bytes.data(), 4);
    } else {
      return errAECoercionFail;
    }
    if (toType == typeSInt16) {
      // Values that do not fit are refused instead of wrapped: 40000 fails here, where a bare cast
      // would give -25536.
      if (value < -32768 || value > 32767)
        return errAECoercionFail;
      const auto narrow = static_cast<SInt16>(value);
      converted->assign(reinterpret_cast<const UInt8 *>(&narrow),
                        reinterpret_cast<const UInt8 *>(&narrow) + 2);
    } else {
      converted->assign(reinterpret_cast<const UInt8 *>(&value),
                        reinterpret_cast<const UInt8 *>(&value) + 4);
    }
    return noErr;
  }
  // Pairs outside the two families, such as text to integer, end here.
  return errAECoercionFail;
}

// Truncation is not an error. With 10 bytes of data and a maximumSize of 4, four bytes are copied,
// actualSize is 10 and the result is noErr, so a caller can pass a null buffer to learn the size
// first.
OSErr copyOut(const std::vector<UInt8> &bytes, DescType type, DescType *actualType, void *dataPtr,
              Size maximumSize, Size *actualSize) {
  if (actualType)
    *actualType = type;
  if (actualSize)
    *actualSize = static_cast<Size>(bytes.size());
  // The test for a positive maximumSize must precede the cast to size_t, which would turn a
  // negative size into a huge one.
  if (dataPtr && maximumSize > 0 && !bytes.empty())
    std::memcpy(dataPtr, bytes.data(), std::min(bytes.size(), static_cast<size_t>(maximumSize)));
  return noErr;
}

OSErr getItemPtr(const std::vector<std::pair<AEKeyword, AEDesc>> &items, AEKeyword keyword,
                 DescType desiredType, DescType *actualType, void *dataPtr, Size maximumSize,
                 Size *actualSize) {
  const AEDesc *item = findItem(items, keyword);
  if (!item)
    return errAEDescNotFound;
  // Nested items have no flat bytes to copy, so a record is refused even for typeWildCard; fetch
  // it as a descriptor instead.
  if (isRecord(item))
    return errAECoercionFail;
  std::vector<UInt8> converted;
  if (OSErr error = coerceBytes(item, desiredType, &converted); error != noErr)
    return error;
  // A wildcard is a request and not a type of data, so the caller is told the item's own type.
  const DescType type = desiredType == typeWildCard ? item->descriptorType : desiredType;
  return copyOut(converted, type, actualType, dataPtr, maximumSize, actualSize);
}

} // namespace

// Blanks the descriptor without freeing anything. Use AEDisposeDesc on one that owns storage.
void AEInitializeDesc(AEDesc *desc) {
  if (desc)
    *desc = AEDesc{typeNull, nullptr};
}

// Copies dataSize bytes, so the caller's buffer may go away afterwards. A null dataPtr is accepted
// when the size is zero; a paramErr leaves result untouched.
OSErr AECreateDesc(DescType typeCode, const void *dataPtr, Size dataSize, AEDesc *result) {
  if (!result || dataSize < 0 || (dataSize > 0 && !dataPtr))
    return paramErr;
  AEInitializeDesc(result);
  // A null descriptor has no storage at all, while another type with zero bytes still gets storage
  // of its own.
  if (typeCode == typeNull && dataSize == 0)
    return noErr;
  auto *storage = new OpaqueAEDataStorageType;
  const auto *bytes = static_cast<const UInt8 *>(dataPtr);
  storage->bytes.assign(bytes, bytes + dataSize);
  *result = AEDesc{typeCode, storage};
  return noErr;
}

// Frees nested items and attributes before the storage that holds them, recursing through each
// level.
OSErr AEDisposeDesc(AEDesc *desc) {
  if (!desc)
    return paramErr;
  if (desc->dataHandle) {
    for (auto &item : desc->dataHandle->items)
      AEDisposeDesc(&item.second);
    for (auto &attribute : desc->dataHandle->attributes)
      AEDisposeDesc(&attribute.second);
    delete desc->dataHandle;
  }
  // Back to typeNull with no handle, so disposing the same descriptor again does nothing.
  AEInitializeDesc(desc);
  return noErr;
}

// Gives the copy separate storage, so either descriptor can be disposed without harming the other.
// The result is assigned last, after the copy is built.
OSErr AEDuplicateDesc(const AEDesc *desc, AEDesc *result) {
  if (!desc || !result)
    return paramErr;
  AEDesc copy{desc->descriptorType, nullptr};
  if (desc->dataHandle) {
    copy.dataHandle = new OpaqueAEDataStorageType;
    copy.dataHandle->bytes = desc->dataHandle->bytes;
    copy.dataHandle->isRecord = desc->dataHandle->isRecord;
    for (const auto &item : desc->dataHandle->items)
      putItem(copy.dataHandle->items, item.first, &item.second);
    for (const auto &attribute : desc->dataHandle->attributes)
      putItem(copy.dataHandle->attributes, attribute.first, &attribute.second);
  }
  *result = copy;
  return noErr;
}

// Counts plain bytes and not nested items; null and a descriptor without storage give 0.
Size AEGetDescDataSize(const AEDesc *desc) {
  return desc && desc->dataHandle ? static_cast<Size>(desc->dataHandle->bytes.size()) : 0;
}

// Copies at most maximumSize bytes and does not report a cut, so ask AEGetDescDataSize for the
// size beforehand.
OSErr AEGetDescData(const AEDesc *desc, void *dataPtr, Size maximumSize) {
  if (!desc || (maximumSize > 0 && !dataPtr))
    return paramErr;
  if (isRecord(desc))
    return errAEWrongDataType;
  if (desc->dataHandle && maximumSize > 0)
    std::memcpy(dataPtr, desc->dataHandle->bytes.data(),
                std::min(desc->dataHandle->bytes.size(), static_cast<size_t>(maximumSize)));
  return noErr;
}

OSErr AECoerceDesc(const AEDesc *desc, DescType toType, AEDesc *result) {
  if (!desc || !result)
    return paramErr;
  // Cleared before desc is read, so desc and result must be different descriptors. A failed
  // coercion leaves typeNull here.
  AEInitializeDesc(result);
  if (isRecord(desc)) {
    if (OSErr error = AEDuplicateDesc(desc, result); error != noErr)
      return error;
    // A record is relabelled and its items are not converted: a typeAERecord can thus be turned
    // into a typeObjectSpecifier with the same keywords.
    if (toType != typeWildCard)
      result->descriptorType = toType;
    return noErr;
  }
  std::vector<UInt8> converted;
  if (OSErr error = coerceBytes(desc, toType, &converted); error != noErr)
    return error;
  const DescType type = toType == typeWildCard ? desc->descriptorType : toType;
  return AECreateDesc(type, converted.data(), static_cast<Size>(converted.size()), result);
}

// The unnamed prefix pointer and size are ignored. Lists and records differ just in their type;
// both get item storage.
OSErr AECreateList(const void *, Size, Boolean isRecord, AEDescList *result) {
  if (!result)
    return paramErr;
  return makeRecord(isRecord ? typeAERecord : typeAEList, result);
}

// Positions count from 1, and 0 means append. With three items, 0 and 4 append, 2 replaces the
// second, and 5 or -1 gives errAEIllegalIndex.
OSErr AEPutDesc(AEDescList *list, long index, const AEDesc *desc) {
  if (!isRecord(list) || list->descriptorType != typeAEList || !desc)
    return errAEWrongDataType;
  auto &items = list->dataHandle->items;
  if (index < 0 || static_cast<std::size_t>(index) > items.size() + 1)
    return errAEIllegalIndex;
  AEDesc copy{};
  if (OSErr error = AEDuplicateDesc(desc, &copy); error != noErr)
    return error;
  if (index == 0 || static_cast<std::size_t>(index) == items.size() + 1) {
    // List items are stored under keyword 0, which AEGetNthDesc then reports.
    items.emplace_back(0, copy);
  } else {
    AEDisposeDesc(&items[static_cast<std::size_t>(index) - 1].second);
    items[static_cast<std::size_t>(index) - 1].second = copy;
  }
  return noErr;
}

OSErr AEPutPtr(AEDescList *list, long index, DescType typeCode, const void *dataPtr,
               Size dataSize) {
  AEDesc desc{};
  if (OSErr error = AECreateDesc(typeCode, dataPtr, dataSize, &desc); error != noErr)
    return error;
  // The list keeps its own copy, so the temporary is disposed whether or not the put succeeded.
  const OSErr error = AEPutDesc(list, index, &desc);
  AEDisposeDesc(&desc);
  return error;
}

OSErr AECountItems(const AEDescList *list, long *count) {
  if (!count)
    return paramErr;
  if (!isRecord(list))
    return errAEWrongDataType;
  *count = static_cast<long>(list->dataHandle->items.size());
  return noErr;
}

// Positions count from 1, with no meaning for 0. The keyword is already written when the coercion
// fails, while result is then typeNull.
OSErr AEGetNthDesc(const AEDescList *list, long index, DescType desiredType, AEKeyword *keyword,
                   AEDesc *result) {
  if (!result)
    return paramErr;
  AEInitializeDesc(result);
  if (!isRecord(list))
    return errAEWrongDataType;
  const auto &items = list->dataHandle->items;
  if (index < 1 || static_cast<std::size_t>(index) > items.size())
    return errAEIllegalIndex;
  const auto &[itemKeyword, item] = items[static_cast<std::size_t>(index) - 1];
  if (keyword)
    *keyword = itemKeyword;
  return AECoerceDesc(&item, desiredType, result);
}

OSErr AEPutKeyDesc(AERecord *record, AEKeyword keyword, const AEDesc *desc) {
  if (!isRecord(record) || !desc)
    return errAEWrongDataType;
  return putItem(record->dataHandle->items, keyword, desc);
}

OSErr AEPutKeyPtr(AERecord *record, AEKeyword keyword, DescType typeCode, const void *dataPtr,
                  Size dataSize) {
  AEDesc desc{};
  if (OSErr error = AECreateDesc(typeCode, dataPtr, dataSize, &desc); error != noErr)
    return error;
  const OSErr error = AEPutKeyDesc(record, keyword, &desc);
  AEDisposeDesc(&desc);
  return error;
}

// A missing keyword gives errAEDescNotFound and an unsuitable type gives the coercion's error, so
// callers can tell an absent item from an unusable one.
OSErr AEGetKeyDesc(const AERecord *record, AEKeyword keyword, DescType desiredType,
                   AEDesc *result) {
  if (!result)
    return paramErr;
  AEInitializeDesc(result);
  if (!isRecord(record))
    return errAEWrongDataType;
  const AEDesc *item = findItem(record->dataHandle->items, keyword);
  if (!item)
    return errAEDescNotFound;
  return AECoerceDesc(item, desiredType, result);
}

// Parameters are the event's items, so the keyed record functions serve them directly.
OSErr AEPutParamDesc(AppleEvent *event, AEKeyword keyword, const AEDesc *desc) {
  return AEPutKeyDesc(event, keyword, desc);
}

OSErr AEPutParamPtr(AppleEvent *event, AEKeyword keyword, DescType typeCode, const void *dataPtr,
                    Size dataSize) {
  return AEPutKeyPtr(event, keyword, typeCode, dataPtr, dataSize);
}

OSErr AEGetParamDesc(const AppleEvent *event, AEKeyword keyword, DescType desiredType,
                     AEDesc *result) {
  return AEGetKeyDesc(event, keyword, desiredType, result);
}

OSErr AEGetParamPtr(const AppleEvent *event, AEKeyword keyword, DescType desiredType,
                    DescType *actualType, void *dataPtr, Size maximumSize, Size *actualSize) {
  if (!isRecord(event))
    return errAEWrongDataType;
  return getItemPtr(event->dataHandle->items, keyword, desiredType, actualType, dataPtr,
                    maximumSize, actualSize);
}

// Attributes are a list apart from the parameters: the same keyword may stand in both without a
// clash.
OSErr AEGetAttributePtr(const AppleEvent *event, AEKeyword keyword, DescType desiredType,
                        DescType *actualType, void *dataPtr, Size maximumSize, Size *actualSize) {
  if (!isRecord(event))
    return errAEWrongDataType;
  return getItemPtr(event->dataHandle->attributes, keyword, desiredType, actualType, dataPtr,
                    maximumSize, actualSize);
}

// The return and transaction identifiers are ignored. Class, identifier and target address become
// attributes, and the event starts without parameters.
OSErr AECreateAppleEvent(AEEventClass eventClass, AEEventID eventID, const AEAddressDesc *target,
                         AEReturnID, AETransactionID, AppleEvent *result) {
  if (!target || !result)
    return paramErr;
  if (OSErr error = makeRecord(typeAppleEvent, result); error != noErr)
    return error;
  auto &attributes = result->dataHandle->attributes;
  AEDesc value{};
  AECreateDesc(typeType, &eventClass, sizeof eventClass, &value);
  putItem(attributes, keyEventClassAttr, &value);
  // AECreateDesc overwrites value without freeing it, so it is disposed before each reuse.
  AEDisposeDesc(&value);
  AECreateDesc(typeType, &eventID, sizeof eventID, &value);
  putItem(attributes, keyEventIDAttr, &value);
  AEDisposeDesc(&value);
  putItem(attributes, keyAddressAttr, target);
  return noErr;
}

// Describes an object by class, container, key form and key data. A container may itself be a
// specifier, which nests the chain.
OSErr CreateObjSpecifier(DescType desiredClass, AEDesc *container, DescType keyForm,
                         AEDesc *keyData, Boolean disposeInputs, AEDesc *objSpecifier) {
  if (!container || !keyData || !objSpecifier)
    return paramErr;
  if (OSErr error = makeRecord(typeObjectSpecifier, objSpecifier); error != noErr)
    return error;
  AEPutKeyPtr(objSpecifier, keyAEDesiredClass, typeType, &desiredClass, sizeof desiredClass);
  AEPutKeyDesc(objSpecifier, keyAEContainer, container);
  AEPutKeyPtr(objSpecifier, keyAEKeyForm, typeEnumerated, &keyForm, sizeof keyForm);
  AEPutKeyDesc(objSpecifier, keyAEKeyData, keyData);
  // The specifier holds copies by now, so disposing the inputs does not touch it. On the early
  // error returns they stay with the caller.
  if (disposeInputs) {
    AEDisposeDesc(container);
    AEDisposeDesc(keyData);
  }
  return noErr;
}
