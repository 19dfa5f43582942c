// File digests: the data fork read in blocks of at most 65,535 bytes into OpenSSL's MD5 or SHA-1,
// libcrypto being opened by the first digest a process makes.
#include "fileplugin/operations/items/FileHashes.h"

#include "fileplugin/core/ByteHelpers.h"
#include "fileplugin/core/EncodingCodes.h"
#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/FileAccess.h"
#include "fileplugin/core/ParametersAndResults.h"
#include "fileplugin/core/PathParameterRecord.h"
#include "fileplugin/core/Switches.h"
#include "fileplugin/core/TextFromBytes.h"

#include <CoreFoundation/CFLibraryOnFirstUse.h>
#include <openssl/evp.h>

#include <vector>

namespace varnel {

namespace {

// Computes the MD5 or SHA-1 digest of a file and returns it as hexadecimal text. hashFile resolves
// the path, opens the file, has addFileToDigest feed it block by block to a DigestContext and
// turns the finished bytes into text. DigestContext reaches OpenSSL through a table of function
// pointers that digestFunctions fills once and shares across the process. A context must be
// checked with valid() before add or finish, since both use that table and the context unchecked.
constexpr std::size_t kReadBufferSize = 65545;
constexpr uint32_t kReadBlockSize = 65535;
// The longest digest, 20 bytes, needs 40 digits and at most 20 separators, far below this limit.
constexpr std::size_t kHexOutputLimit = 2000;

// decltype takes only the signatures from the OpenSSL header and calls nothing, so these members
// create no link-time need for libcrypto; bind fills them at run time.
struct DigestFunctions {
  decltype(&::EVP_MD_CTX_new) EVP_MD_CTX_new;
  decltype(&::EVP_MD_CTX_free) EVP_MD_CTX_free;
  decltype(&::EVP_DigestInit_ex) EVP_DigestInit_ex;
  decltype(&::EVP_DigestUpdate) EVP_DigestUpdate;
  decltype(&::EVP_DigestFinal_ex) EVP_DigestFinal_ex;
  decltype(&::EVP_md5) EVP_md5;
  decltype(&::EVP_sha1) EVP_sha1;

  void bind(cfinternal::LibrarySymbols &symbols) {
    CF_BIND_FUNCTION(symbols, EVP_MD_CTX_new);
    CF_BIND_FUNCTION(symbols, EVP_MD_CTX_free);
    CF_BIND_FUNCTION(symbols, EVP_DigestInit_ex);
    CF_BIND_FUNCTION(symbols, EVP_DigestUpdate);
    CF_BIND_FUNCTION(symbols, EVP_DigestFinal_ex);
    CF_BIND_FUNCTION(symbols, EVP_md5);
    CF_BIND_FUNCTION(symbols, EVP_sha1);
  }
};

// Null when libcrypto cannot be loaded; a context then stays invalid.
const DigestFunctions *digestFunctions() {
  // Being static, the table is set up on the first call only, and later calls get the same one.
  static cfinternal::LibraryFunctions<DigestFunctions> functions({TBX_SONAME_LIBCRYPTO},
                                                                 "hashing files");
  return functions.get();
}

// The record, and its stream once opened, closed and freed on every way out.
struct OpenedRecord {
  FileSpecRecord *record = nullptr;
  // Set only after openSpecForRead succeeded, so a stream that never opened is not closed.
  bool opened = false;
  ~OpenedRecord() {
    // The stream is reached through the record, so it must be closed before the record is freed.
    if (opened)
      closeSpecFile(record);
    disposeFileSpec(&record);
  }
};

// Reads the whole data fork into the digest: -39 once every byte was added, else the failure.
int32_t addFileToDigest(FileSpecRecord *record, DigestContext &digest) {
  std::vector<uint8_t> buffer(kReadBufferSize);
  int32_t status = 0;
  while (status == 0) {
    uint32_t got = 0;
    status = readSpecFile(record, kReadBlockSize, buffer.data(), &got);
    // A read that brings nothing and no error is taken as the end; otherwise the loop would never
    // stop.
    if (status == 0 && got == 0)
      status = kEndOfFileError;
    // Runs whatever the status, because the last bytes may arrive together with the end-of-file
    // code. A file of 70,000 bytes is added as 65,535 and then 4,465.
    if (got > 0)
      digest.add(buffer.data(), got);
  }
  return status;
}

int32_t hashFile(const tbx::DataVect &parameters, tbx::Text &text) {
  std::vector<char> switches;
  tbx::TextUniquePtr path;
  uint32_t cursor = 0;
  readSwitchesAndPath(parameters, switches, *path, &cursor);
  if (parameters.Size() < 2 || path->GetSize() == 0)
    return kParameterError;
  OpenedRecord file;
  if (int32_t status = makeFileSpecFromPath(kSeveralLinePrefixes, *path, 0x1, false, &file.record);
      status != 0)
    return status;
  // "-MD5" wins when both kinds of switch are given, and MD5 is also used when neither is.
  const bool sha1 =
      !hasSwitch(switches.data(), "-MD5") &&
      (hasSwitch(switches.data(), "-SHA1") || hasSwitch(switches.data(), "-Hash_SHA1"));
  const char *separator = hasSwitch(switches.data(), "-Colons") ? ":" : "";
  if (int32_t status = openSpecForRead(file.record, kReadPermission); status != 0)
    return status;
  file.opened = true;
  // The digest must cover the file from its first byte, wherever the stream stands after opening.
  if (int32_t status = seekSpecFile(file.record, kSeekFromStart, 0); status != 0)
    return status;
  DigestContext digest(sha1 ? DigestContext::Algorithm::sha1 : DigestContext::Algorithm::md5);
  // An invalid context has two causes: with the library loaded it is reported as lack of memory,
  // otherwise as a missing library.
  if (!digest.valid())
    return DigestContext::available() ? kOutOfMemoryError : kLibraryMissingError;
  // Here the end-of-file code is the success; any other status means that bytes are missing from
  // the digest.
  if (int32_t status = addFileToDigest(file.record, digest); status != kEndOfFileError)
    return status;
  uint8_t bytes[20] = {};
  // The length is 16 for MD5 and 20 for SHA-1, so only the bytes in use are turned into text.
  const std::size_t length = digest.finish(bytes);
  char hex[kHexOutputLimit] = {};
  bytesToHexString(bytes, length, separator, sizeof hex, hex);
  assignCString(hex, text, kEncodingMacRoman);
  return 0;
}

} // namespace

int32_t getFileHashImpl(int16_t, const tbx::ExprEnv &, const tbx::DataVect &parameters,
                        tbx::Data &result) {
  tbx::TextUniquePtr text;
  setTextOrErrorResult(hashFile(parameters, *text), *text, parameters, result);
  return 0;
}

// Each failure leaves context_ null, the state the destructor also checks.
DigestContext::DigestContext(Algorithm algorithm) : context_(nullptr) {
  const DigestFunctions *functions = digestFunctions();
  if (!functions)
    return;
  context_ = functions->EVP_MD_CTX_new();
  const EVP_MD *method =
      algorithm == Algorithm::sha1 ? functions->EVP_sha1() : functions->EVP_md5();
  // OpenSSL returns 1 for success; a context that could not be set up is freed here, as the
  // destructor skips a null one.
  if (context_ && functions->EVP_DigestInit_ex(context_, method, nullptr) != 1) {
    functions->EVP_MD_CTX_free(context_);
    context_ = nullptr;
  }
}

// Asking may itself load the library, if no digest was made before.
bool DigestContext::available() {
  return digestFunctions() != nullptr;
}

// A valid context exists only where libcrypto was loaded.
DigestContext::~DigestContext() {
  if (context_)
    digestFunctions()->EVP_MD_CTX_free(context_);
}

void DigestContext::add(const void *bytes, std::size_t count) {
  digestFunctions()->EVP_DigestUpdate(context_, bytes, count);
}

// Writes up to 20 bytes into the caller's array and ends the digest: no bytes may be added
// afterwards without setting the context up anew.
std::size_t DigestContext::finish(uint8_t digest[20]) {
  unsigned int length = 0;
  digestFunctions()->EVP_DigestFinal_ex(context_, digest, &length);
  return length;
}

} // namespace varnel
