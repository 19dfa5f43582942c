// The Tb_ entry points of container data.
#include "host/sdk/ContainerStreams.h"
#include "host/sdk/EntryPoint.h"
#include "host/sdk/SdkObjects.h"

#include <atomic>
#include <cstring>

using namespace tbx_sdk;

namespace {

// Lets callers build, copy, search and take apart containers, each an ordered list of typed byte
// streams. Every exported function runs its body as a lambda inside runEntryPoint or
// runVoidEntryPoint, together with its own name and the caller's error record, and turns handles
// into objects through the helpers at the top. Bytes arrive either in one call or in pieces: a
// context number names an unfinished addition in the container's pending map, appends collect
// bytes there, and finishing moves them into the streams. Until then counts, sizes, comparisons
// and searches do not see them.
const BinaryDataObject &containerOf(const tbx::BinaryData *data) {
  return the(required(data, "container data"));
}
BinaryDataObject &containerOf(tbx::BinaryData *data) {
  return the(required(data, "container data"));
}

// Gives the type as the 32-bit number kept in Stream::type, so that searches compare plain
// integers.
uint32_t typeOf(const tbx::QuadChar *type) {
  return the(required(type, "stream type")).macType();
}

// Returns the container's own element, not a copy, so the reference must not be used after streams
// are added or removed. With 3 streams, indexes 0 to 2 pass, while -1 and 3 throw.
const Stream &streamAt(const BinaryDataObject &container, int32_t index) {
  // The sign is tested before the cast because a negative index would turn into a huge size_t.
  if (index < 0 || static_cast<size_t>(index) >= container.streams.size())
    throw EntryFailure("stream " + std::to_string(index) + " does not exist in container data of " +
                       std::to_string(container.streams.size()) + " streams");
  return container.streams[static_cast<size_t>(index)];
}

// One counter serves all containers, and it is atomic so that simultaneous callers get different
// numbers. It is raised before it is returned, so the first context is 1. A context is looked up
// only in the container it was made for; in another one it finds nothing.
uint64_t newContext() {
  static std::atomic<uint64_t> lastContext{0};
  return ++lastContext;
}

} // namespace

tbx::BinaryData *Tb_BinaryData_Constructor1(tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error,
                       [] { return handle<tbx::BinaryData>(new BinaryDataObject); });
}

// Copies the finished streams only. Additions still pending stay with the source, so their
// contexts are unknown to the copy.
tbx::BinaryData *Tb_BinaryData_Constructor2(const tbx::BinaryData *source,
                                            tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error, [&] {
    auto *copy = new BinaryDataObject;
    copy->streams = containerOf(source).streams;
    return handle<tbx::BinaryData>(copy);
  });
}

tbx::BinaryData *Tb_BinaryData_Constructor3(const tbx::Text *fileName, uint32_t amount,
                                            const void *buffer, tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error, [&] {
    const TextObject &name = the(required(fileName, "file name"));
    // A null buffer is acceptable for an empty file, so the pointer is demanded only when there
    // are bytes to read.
    if (amount > 0)
      required(buffer, "file bytes");
    // The unique_ptr frees the container if addFileStreams throws; release() passes ownership to
    // the caller only once all is done.
    auto container = std::make_unique<BinaryDataObject>();
    // With amount 0 the view is built on "" instead of the buffer, which may be null then.
    addFileStreams(
        *container, std::u16string(name.units()),
        ByteBuffer(std::string_view(amount ? static_cast<const char *>(buffer) : "", amount)));
    return handle<tbx::BinaryData>(container.release());
  });
}

// Starts a file whose bytes come later. The container returned has no streams yet: the caller
// passes the bytes to Tb_BinaryData_AddAppend with the context received here and closes with
// Tb_BinaryData_AddFinish, which makes the streams.
tbx::BinaryData *Tb_BinaryData_Constructor4(const tbx::Text *fileName, uint64_t *context,
                                            tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error, [&] {
    const TextObject &name = the(required(fileName, "file name"));
    // Checked before anything is created, since without the context the caller could never finish
    // the addition.
    required(context, "context");
    auto container = std::make_unique<BinaryDataObject>();
    PendingAddition addition;
    // Makes Tb_BinaryData_AddFinish split the bytes with addFileStreams under this file name; the
    // addition's type is not used in that case.
    addition.wholeFile = true;
    addition.fileName = std::u16string(name.units());
    *context = newContext();
    container->pending[*context] = std::move(addition);
    return handle<tbx::BinaryData>(container.release());
  });
}

void Tb_BinaryData_Delete(tbx::BinaryData *data, tbx::ErrorRecord *error) {
  runVoidEntryPoint(__func__, error, [&] { delete object<BinaryDataObject>(data); });
}

void Tb_BinaryData_operatorAS(tbx::BinaryData *data, const tbx::BinaryData *source,
                              tbx::ErrorRecord *error) {
  runVoidEntryPoint(__func__, error, [&] {
    BinaryDataObject &target = containerOf(data);
    const BinaryDataObject &from = containerOf(source);
    // Without this test, assigning a container to itself would throw away its own pending
    // additions.
    if (&target != &from) {
      target.streams = from.streams;
      // The target's unfinished additions belong to the content being replaced. Their contexts
      // answer kErrorRequestedDataMissing from here on.
      target.pending.clear();
    }
  });
}

// Order counts: the same streams in another sequence compare as different. Pending additions are
// left out.
bool Tb_BinaryData_operatorEQ(const tbx::BinaryData *data, const tbx::BinaryData *other,
                              tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error,
                       [&] { return containerOf(data).streams == containerOf(other).streams; });
}

int32_t Tb_BinaryData_GetCount(const tbx::BinaryData *data, tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error,
                       [&] { return static_cast<int32_t>(containerOf(data).streams.size()); });
}

// Finds the first stream of the type; later ones of the same type can be reached only by index.
// Since 0 is a real index, "not found" is -1.
int32_t Tb_BinaryData_GetIndex(const tbx::BinaryData *data, const tbx::QuadChar *type,
                               tbx::ErrorRecord *error) {
  return runEntryPoint(
      __func__, error,
      [&] {
        const BinaryDataObject &container = containerOf(data);
        uint32_t sought = typeOf(type);
        for (size_t index = 0; index < container.streams.size(); ++index)
          if (container.streams[index].type == sought)
            return static_cast<int32_t>(index);
        return int32_t(-1);
      },
      int32_t(-1));
}

uint32_t Tb_BinaryData_GetTotalSize(const tbx::BinaryData *data, tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error, [&] {
    // Summed in 64 bits and then capped, because the result has only 32. Two streams of
    // 3,000,000,000 bytes answer 4,294,967,295, where a plain cast of 6,000,000,000 would give
    // 1,705,032,704.
    uint64_t total = 0;
    for (const Stream &stream : containerOf(data).streams)
      total += stream.bytes().size();
    return static_cast<uint32_t>(std::min<uint64_t>(total, 0xFFFFFFFFu));
  });
}

void Tb_BinaryData_GetType(const tbx::BinaryData *data, int32_t index, tbx::QuadChar *type,
                           tbx::ErrorRecord *error) {
  runVoidEntryPoint(__func__, error, [&] {
    // The index is checked first, so a bad one leaves the caller's type object untouched.
    const Stream &stream = streamAt(containerOf(data), index);
    the(required(type, "stream type")).setMacType(stream.type);
  });
}

uint32_t Tb_BinaryData_GetSize(const tbx::BinaryData *data, int32_t index,
                               tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error, [&] {
    return static_cast<uint32_t>(streamAt(containerOf(data), index).bytes().size());
  });
}

// Copies all of the requested range or nothing. A range outside the stream is answered with an
// error code, whereas a bad index throws in streamAt.
tbx::errcode Tb_BinaryData_GetData(const tbx::BinaryData *data, int32_t index, uint32_t offset,
                                   uint32_t amount, void *buffer, tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error, [&]() -> tbx::errcode {
    const Stream &stream = streamAt(containerOf(data), index);
    // Widening offset keeps the sum from wrapping: 4,294,967,295 + 2 would be 1 in 32 bits and
    // pass. In a 10-byte stream, offset 8 with amount 2 passes and with amount 3 fails; offset 10
    // with amount 0 is still allowed.
    if (uint64_t(offset) + amount > stream.bytes().size())
      return tbx::kErrorOutOfRange;
    // Reading nothing needs no buffer, and memcpy must not be given a null pointer even for 0
    // bytes.
    if (amount > 0)
      std::memcpy(required(buffer, "buffer"), stream.bytes().data() + offset, amount);
    return tbx::kErrorNone;
  });
}

// Puts the stream at the end without looking for one of the same type, so duplicates can arise;
// Tb_BinaryData_GetIndex and Tb_BinaryData_Remove then act on the earliest.
tbx::errcode Tb_BinaryData_Add(tbx::BinaryData *data, const tbx::QuadChar *type, uint32_t amount,
                               const void *buffer, tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error, [&] {
    BinaryDataObject &container = containerOf(data);
    uint32_t streamType = typeOf(type);
    if (amount > 0)
      required(buffer, "stream bytes");
    container.streams.emplace_back(
        streamType, std::string_view(amount ? static_cast<const char *>(buffer) : "", amount));
    return tbx::kErrorNone;
  });
}

// Removes one stream per call, the first of the type, and answers whether there was one. Removing
// A from A, B, A leaves B, A, so the indexes of later streams drop by one.
bool Tb_BinaryData_Remove(tbx::BinaryData *data, const tbx::QuadChar *type,
                          tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error, [&] {
    BinaryDataObject &container = containerOf(data);
    uint32_t sought = typeOf(type);
    for (auto stream = container.streams.begin(); stream != container.streams.end(); ++stream) {
      if (stream->type == sought) {
        container.streams.erase(stream);
        // Leaves the loop at once, because erase has made the iterator invalid.
        return true;
      }
    }
    return false;
  });
}

void Tb_BinaryData_RemoveAll(tbx::BinaryData *data, tbx::ErrorRecord *error) {
  runVoidEntryPoint(__func__, error, [&] {
    containerOf(data).streams.clear();
    // Pending additions go too; otherwise a later Tb_BinaryData_AddFinish would put a stream into
    // the emptied container.
    containerOf(data).pending.clear();
  });
}

// Opens an addition of a single stream. Several can be open in one container at a time, each under
// its own context, and the type is fixed here, not at the end.
tbx::errcode Tb_BinaryData_AddBegin(tbx::BinaryData *data, const tbx::QuadChar *type,
                                    uint64_t *context, tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error, [&] {
    BinaryDataObject &container = containerOf(data);
    PendingAddition addition;
    addition.type = typeOf(type);
    required(context, "context");
    *context = newContext();
    container.pending[*context] = std::move(addition);
    return tbx::kErrorNone;
  });
}

// Pieces are joined in the order of the calls. An amount of 0 adds nothing and needs no buffer,
// but the context must still be known.
tbx::errcode Tb_BinaryData_AddAppend(tbx::BinaryData *data, uint64_t context, uint32_t amount,
                                     const void *buffer, tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error, [&] {
    BinaryDataObject &container = containerOf(data);
    auto addition = container.pending.find(context);
    // Contexts already finished, or dropped by an assignment or Tb_BinaryData_RemoveAll, end up
    // here as well as ones never given out.
    if (addition == container.pending.end())
      return tbx::kErrorRequestedDataMissing;
    if (amount > 0)
      addition->second.bytes.append(static_cast<const char *>(required(buffer, "bytes")), amount);
    return tbx::kErrorNone;
  });
}

// Closes the addition and spends its context, so a second call with it answers
// kErrorRequestedDataMissing. A single stream goes to the end at this moment, so the order of
// finishing, not of beginning, decides its place.
tbx::errcode Tb_BinaryData_AddFinish(tbx::BinaryData *data, uint64_t context,
                                     tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error, [&] {
    BinaryDataObject &container = containerOf(data);
    auto found = container.pending.find(context);
    if (found == container.pending.end())
      return tbx::kErrorRequestedDataMissing;
    // The addition is moved out before erase destroys the map entry that holds it.
    PendingAddition addition = std::move(found->second);
    container.pending.erase(found);
    if (addition.wholeFile)
      addFileStreams(container, addition.fileName, std::move(addition.bytes));
    else
      container.streams.push_back({addition.type, std::move(addition.bytes)});
    return tbx::kErrorNone;
  });
}

tbx::errcode Tb_BinaryData_GetFNAMData(const tbx::BinaryData *data, tbx::Text *filePath,
                                       tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error, [&] {
    const BinaryDataObject &container = containerOf(data);
    TextObject &target = the(required(filePath, "file path text"));
    for (const Stream &stream : container.streams) {
      if (stream.type != fourCharCode("FNAM"))
        continue;
      // The first FNAM stream decides: if it cannot be parsed the search ends, and later ones are
      // not tried. The caller's text is written only on success.
      auto reference = parseFileReferenceStream(stream.bytes());
      if (!reference)
        return tbx::kErrorRequestedDataMissing;
      target.assignPlain(pathFromFileReference(*reference));
      return tbx::kErrorNone;
    }
    return tbx::kErrorRequestedDataMissing;
  });
}

tbx::errcode Tb_BinaryData_AddFNAMData(tbx::BinaryData *data, const tbx::Text *filePath,
                                       tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error, [&] {
    BinaryDataObject &container = containerOf(data);
    const TextObject &path = the(required(filePath, "file path text"));
    // Added behind any FNAM stream already present, and Tb_BinaryData_GetFNAMData goes on reading
    // the earlier one.
    container.streams.push_back(
        {fourCharCode("FNAM"), buildFileReferenceStream(fileReferenceFromPath(path.units()))});
    return tbx::kErrorNone;
  });
}

tbx::errcode Tb_BinaryData_GetSIZEData(const tbx::BinaryData *data, int16_t *width, int16_t *height,
                                       tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error, [&] {
    const BinaryDataObject &container = containerOf(data);
    required(width, "width");
    required(height, "height");
    for (const Stream &stream : container.streams) {
      // A SIZE stream too short for two 16-bit numbers is passed over and the search goes on;
      // bytes after the fourth are ignored.
      if (stream.type != fourCharCode("SIZE") || stream.bytes().size() < 4)
        continue;
      // The cast to uint8_t keeps bytes from 0x80 up from widening to negative numbers where char
      // is signed. The high byte comes first: 01 40 00 F0 reads as width 320 and height 240.
      auto byte = [&](size_t index) { return static_cast<uint8_t>(stream.bytes()[index]); };
      *width = static_cast<int16_t>((byte(0) << 8) | byte(1));
      *height = static_cast<int16_t>((byte(2) << 8) | byte(3));
      return tbx::kErrorNone;
    }
    return tbx::kErrorRequestedDataMissing;
  });
}

// Does not replace an existing size: Tb_BinaryData_GetSIZEData keeps answering with the first
// usable SIZE stream.
tbx::errcode Tb_BinaryData_AddSIZEData(tbx::BinaryData *data, int16_t width, int16_t height,
                                       tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error, [&] {
    containerOf(data).streams.push_back({fourCharCode("SIZE"), sizeStream(width, height)});
    return tbx::kErrorNone;
  });
}
