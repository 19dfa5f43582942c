// Container data: an ordered list of byte streams, each with a four-character type.
//
// The streams the SDK makes itself:
// - Constructor3 (and Constructor4 with AddAppend and AddFinish) from a file name and its bytes:
//   for a JPEG, PNG or GIF image (recognised by its first bytes) the image stream "JPEG", "PNGf"
//   or "GIFf", then "SIZE", then "FNAM" (protocol "image"); for any other file "FILE", then
//   "FNAM" (protocol "file"); the reference names the file in the folder "/".
// - AddSIZEData: "SIZE", 4 bytes, width then height, each big-endian 16-bit.
// - AddFNAMData: "FNAM", the file reference: a big-endian 32-bit count 1, then the protocol, the
//   folder path (separator "/" stored as U+E000) and the file name, each as a host compact text
//   (its UTF-16 length, then the text compressed with SCSU and every byte XOR-ed with 0x5A).
// - AddBegin, AddAppend, AddFinish: one stream of the given type, in pieces.
#pragma once

#include "host/sdk/TbError.h"

#include <cstdint>

namespace tbx {
class BinaryData;
class QuadChar;
class Text;
} // namespace tbx

TBX_API tbx::BinaryData *Tb_BinaryData_Constructor1(tbx::ErrorRecord *error);
// A copy of another container.
TBX_API tbx::BinaryData *Tb_BinaryData_Constructor2(const tbx::BinaryData *source,
                                                    tbx::ErrorRecord *error);
// A file container from a file name and its bytes (streams as above).
TBX_API tbx::BinaryData *Tb_BinaryData_Constructor3(const tbx::Text *fileName, uint32_t amount,
                                                    const void *buffer, tbx::ErrorRecord *error);
// An empty container that receives a file in pieces: AddAppend with the context it hands out,
// then AddFinish, which makes the streams Constructor3 would.
TBX_API tbx::BinaryData *Tb_BinaryData_Constructor4(const tbx::Text *fileName, uint64_t *context,
                                                    tbx::ErrorRecord *error);
TBX_API void Tb_BinaryData_Delete(tbx::BinaryData *data, tbx::ErrorRecord *error);
TBX_API void Tb_BinaryData_operatorAS(tbx::BinaryData *data, const tbx::BinaryData *source,
                                      tbx::ErrorRecord *error);
TBX_API bool Tb_BinaryData_operatorEQ(const tbx::BinaryData *data, const tbx::BinaryData *other,
                                      tbx::ErrorRecord *error);
TBX_API int32_t Tb_BinaryData_GetCount(const tbx::BinaryData *data, tbx::ErrorRecord *error);
// Index of the first stream of the type, -1 when there is none.
TBX_API int32_t Tb_BinaryData_GetIndex(const tbx::BinaryData *data, const tbx::QuadChar *type,
                                       tbx::ErrorRecord *error);
TBX_API uint32_t Tb_BinaryData_GetTotalSize(const tbx::BinaryData *data, tbx::ErrorRecord *error);
// Stream accessors fail (error record code 2) for an index outside 0 to count - 1.
TBX_API void Tb_BinaryData_GetType(const tbx::BinaryData *data, int32_t index, tbx::QuadChar *type,
                                   tbx::ErrorRecord *error);
TBX_API uint32_t Tb_BinaryData_GetSize(const tbx::BinaryData *data, int32_t index,
                                       tbx::ErrorRecord *error);
// Copies `amount` bytes from `offset` of stream `index`; answers 14 ("Out of range") and copies
// nothing when the range passes the end of the stream.
TBX_API tbx::errcode Tb_BinaryData_GetData(const tbx::BinaryData *data, int32_t index,
                                           uint32_t offset, uint32_t amount, void *buffer,
                                           tbx::ErrorRecord *error);
// Appends a stream (a type may occur more than once); answers 0.
TBX_API tbx::errcode Tb_BinaryData_Add(tbx::BinaryData *data, const tbx::QuadChar *type,
                                       uint32_t amount, const void *buffer,
                                       tbx::ErrorRecord *error);
// Removes the first stream of the type; false when there was none.
TBX_API bool Tb_BinaryData_Remove(tbx::BinaryData *data, const tbx::QuadChar *type,
                                  tbx::ErrorRecord *error);
TBX_API void Tb_BinaryData_RemoveAll(tbx::BinaryData *data, tbx::ErrorRecord *error);
// Starts a stream of the type that AddAppend fills; AddFinish completes it.
TBX_API tbx::errcode Tb_BinaryData_AddBegin(tbx::BinaryData *data, const tbx::QuadChar *type,
                                            uint64_t *context, tbx::ErrorRecord *error);
TBX_API tbx::errcode Tb_BinaryData_AddAppend(tbx::BinaryData *data, uint64_t context,
                                             uint32_t amount, const void *buffer,
                                             tbx::ErrorRecord *error);
TBX_API tbx::errcode Tb_BinaryData_AddFinish(tbx::BinaryData *data, uint64_t context,
                                             tbx::ErrorRecord *error);
// The file reference as host-prefix path text ("file:/folder/name"); 10 when there is no "FNAM".
TBX_API tbx::errcode Tb_BinaryData_GetFNAMData(const tbx::BinaryData *data, tbx::Text *filePath,
                                               tbx::ErrorRecord *error);
// Adds "FNAM" from a host-prefix path ("prefix:/folder/name"; a bare name is "file" in "/").
TBX_API tbx::errcode Tb_BinaryData_AddFNAMData(tbx::BinaryData *data, const tbx::Text *filePath,
                                               tbx::ErrorRecord *error);
// 10 when there is no "SIZE" stream of at least 4 bytes.
TBX_API tbx::errcode Tb_BinaryData_GetSIZEData(const tbx::BinaryData *data, int16_t *width,
                                               int16_t *height, tbx::ErrorRecord *error);
TBX_API tbx::errcode Tb_BinaryData_AddSIZEData(tbx::BinaryData *data, int16_t width, int16_t height,
                                               tbx::ErrorRecord *error);

namespace tbx {

class BinaryData {
public:
  BinaryData() = delete;
  BinaryData(const BinaryData &) = delete;
  BinaryData &operator=(const BinaryData &source) {
    detail::checked([&](ErrorRecord &e) { Tb_BinaryData_operatorAS(this, &source, &e); });
    return *this;
  }
  static void operator delete(void *data) {
    ErrorRecord ignored; // deleting never raises
    Tb_BinaryData_Delete(static_cast<BinaryData *>(data), &ignored);
  }

  bool operator==(const BinaryData &other) const {
    return detail::checked(
        [&](ErrorRecord &e) { return Tb_BinaryData_operatorEQ(this, &other, &e); });
  }
  bool operator!=(const BinaryData &other) const { return !(*this == other); }
  int32_t GetCount() const {
    return detail::checked([&](ErrorRecord &e) { return Tb_BinaryData_GetCount(this, &e); });
  }
  int32_t GetIndex(const QuadChar &type) const {
    return detail::checked([&](ErrorRecord &e) { return Tb_BinaryData_GetIndex(this, &type, &e); });
  }
  uint32_t GetTotalSize() const {
    return detail::checked([&](ErrorRecord &e) { return Tb_BinaryData_GetTotalSize(this, &e); });
  }
  void GetType(int32_t index, QuadChar &type) const {
    detail::checked([&](ErrorRecord &e) { Tb_BinaryData_GetType(this, index, &type, &e); });
  }
  uint32_t GetSize(int32_t index) const {
    return detail::checked([&](ErrorRecord &e) { return Tb_BinaryData_GetSize(this, index, &e); });
  }
  errcode GetData(int32_t index, uint32_t offset, uint32_t amount, void *buffer) const {
    return detail::checked([&](ErrorRecord &e) {
      return Tb_BinaryData_GetData(this, index, offset, amount, buffer, &e);
    });
  }
  errcode Add(const QuadChar &type, uint32_t amount, const void *buffer) {
    return detail::checked(
        [&](ErrorRecord &e) { return Tb_BinaryData_Add(this, &type, amount, buffer, &e); });
  }
  bool Remove(const QuadChar &type) {
    return detail::checked([&](ErrorRecord &e) { return Tb_BinaryData_Remove(this, &type, &e); });
  }
  void RemoveAll() {
    detail::checked([&](ErrorRecord &e) { Tb_BinaryData_RemoveAll(this, &e); });
  }
  errcode AddBegin(const QuadChar &type, uint64_t &context) {
    return detail::checked(
        [&](ErrorRecord &e) { return Tb_BinaryData_AddBegin(this, &type, &context, &e); });
  }
  errcode AddAppend(uint64_t context, uint32_t amount, const void *buffer) {
    return detail::checked(
        [&](ErrorRecord &e) { return Tb_BinaryData_AddAppend(this, context, amount, buffer, &e); });
  }
  errcode AddFinish(uint64_t context) {
    return detail::checked(
        [&](ErrorRecord &e) { return Tb_BinaryData_AddFinish(this, context, &e); });
  }
  errcode GetFNAMData(Text &filePath) const {
    return detail::checked(
        [&](ErrorRecord &e) { return Tb_BinaryData_GetFNAMData(this, &filePath, &e); });
  }
  errcode AddFNAMData(const Text &filePath) {
    return detail::checked(
        [&](ErrorRecord &e) { return Tb_BinaryData_AddFNAMData(this, &filePath, &e); });
  }
  errcode GetSIZEData(int16_t &width, int16_t &height) const {
    return detail::checked(
        [&](ErrorRecord &e) { return Tb_BinaryData_GetSIZEData(this, &width, &height, &e); });
  }
  errcode AddSIZEData(int16_t width, int16_t height) {
    return detail::checked(
        [&](ErrorRecord &e) { return Tb_BinaryData_AddSIZEData(this, width, height, &e); });
  }
};

} // namespace tbx
