// Container values for tests: streams added by their four-character type, the "FNAM" stream of a
// file name, and a stream's bytes read back.
#pragma once

#include <memory>
#include <string>

#include "host/sdk/TbWrapper.h"
#include "mailplugin/containers/FNAMParser.h"

namespace tbx_test {

inline void addStream(tbx::BinaryData &container, const std::string &type,
                      const std::string &bytes) {
  tbx::QuadCharUniquePtr code(type[0], type[1], type[2], type[3]);
  container.Add(*code, static_cast<uint32_t>(bytes.size()), bytes.data());
}

inline void addFileName(tbx::BinaryData &container, const std::string &name,
                        const std::string &folder = "/somewhere/") {
  FNAMParser writer;
  writer.mutableProtocol() = ucstringFromUTF8String("file");
  writer.mutablePath() = ucstringFromUTF8String(folder);
  writer.mutableFileName() = ucstringFromUTF8String(name);
  uint32_t size = 0;
  std::unique_ptr<uint8_t[]> stream = writer.compile(&size);
  addStream(container, "FNAM", std::string(reinterpret_cast<char *>(stream.get()), size));
}

// The stream's bytes, or "<none>" when the container has no stream of the type.
inline std::string streamOf(const tbx::BinaryData &container, const char *type) {
  tbx::QuadCharUniquePtr code(type[0], type[1], type[2], type[3]);
  const int32_t index = container.GetIndex(*code);
  if (index < 0)
    return "<none>";
  std::string bytes(container.GetSize(index), '\0');
  if (!bytes.empty())
    container.GetData(index, 0, static_cast<uint32_t>(bytes.size()), bytes.data());
  return bytes;
}

} // namespace tbx_test
