// VnFile_GetFileHash: the MD5 or SHA-1 digest of a file's data fork as lower-case hex text.
#pragma once

#include "host/sdk/TbWrapper.h"

#include <cstddef>
#include <cstdint>

struct evp_md_ctx_st; // OpenSSL's EVP_MD_CTX

namespace varnel {

// VnFile_GetFileHash.
int32_t getFileHashImpl(int16_t id, const tbx::ExprEnv &environment,
                        const tbx::DataVect &parameters, tbx::Data &result);

// A streaming digest (initialise, add any number of bytes, finish) over libcrypto's MD5 or SHA-1.
class DigestContext {
public:
  enum class Algorithm { md5, sha1 };
  explicit DigestContext(Algorithm algorithm);
  ~DigestContext();
  DigestContext(const DigestContext &) = delete;
  DigestContext &operator=(const DigestContext &) = delete;

  // Whether libcrypto, opened by the first digest, could be loaded.
  static bool available();
  bool valid() const { return context_ != nullptr; }
  void add(const void *bytes, std::size_t count);
  // The digest (16 bytes for MD5, 20 for SHA-1); its length.
  std::size_t finish(uint8_t digest[20]);

private:
  ::evp_md_ctx_st *context_;
};

} // namespace varnel
