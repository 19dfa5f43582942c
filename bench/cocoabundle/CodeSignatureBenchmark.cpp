// Checking the signature of a signed 100 MB file through the Security stand-in, alternately with
// `openssl cms -verify -binary -inform DER -noverify` on the same file and signature; prints both
// times per check and their ratio (ours over openssl's, which includes starting the program).
#include <Security/SecStaticCode.h>

#include <benchmark/benchmark.h>
#include <sys/xattr.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

int run(const std::string &command) {
  return std::system((command + " >/dev/null 2>&1").c_str());
}

// A scratch folder with a 100 MB file, a signer made with openssl, and the file's detached
// signature both as a file (for openssl) and in the file's attribute (for the stand-in).
struct SignedFile {
  fs::path folder;
  std::string error;

  SignedFile() {
    const char *temporary = std::getenv("TMPDIR");
    folder = fs::path(temporary != nullptr ? temporary : "/tmp") /
             ("code-signature-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const std::string base = folder.string() + "/";
    if (run("dd if=/dev/urandom of=" + base + "code bs=1M count=100") != 0 ||
        fs::file_size(base + "code") != 100u << 20 ||
        run("openssl req -x509 -newkey rsa:2048 -nodes -keyout " + base + "key.pem -out " + base +
            "cert.pem -days 30 -subj /CN=Benchmark") != 0 ||
        run("openssl cms -sign -binary -outform DER -in " + base + "code -signer " + base +
            "cert.pem -inkey " + base + "key.pem -out " + base + "signature.der") != 0) {
      error = "openssl could not make the signed file";
      return;
    }
    std::ifstream signature(base + "signature.der", std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(signature)),
                                  std::istreambuf_iterator<char>());
    if (setxattr((base + "code").c_str(), "user.com.apple.cs.CodeSignature", bytes.data(),
                 bytes.size(), 0) != 0)
      error = "the temporary folder's file system keeps no extended attributes";
  }
  ~SignedFile() { fs::remove_all(folder); }
};

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void checkSignatureOf100MB(benchmark::State &state) {
  static SignedFile file;
  if (!file.error.empty()) {
    state.SkipWithError(file.error.c_str());
    return;
  }
  const std::string code = (file.folder / "code").string();
  const std::string peer = "openssl cms -verify -binary -inform DER -noverify -in " +
                           (file.folder / "signature.der").string() + " -content " + code +
                           " -out /dev/null";
  CFStringRef path = CFStringCreateWithCString(nullptr, code.c_str(), kCFStringEncodingUTF8);
  CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, path, kCFURLPOSIXPathStyle, false);
  double ours = 0;
  double theirs = 0;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    SecStaticCodeRef staticCode = nullptr;
    OSStatus status = SecStaticCodeCreateWithPath(url, kSecCSDefaultFlags, &staticCode);
    if (status == errSecSuccess)
      status = SecStaticCodeCheckValidity(staticCode, kSecCSConsiderExpiration, nullptr);
    if (staticCode != nullptr)
      CFRelease(staticCode);
    ours += secondsSince(start);
    const Clock::time_point peerStart = Clock::now();
    const int peerStatus = run(peer);
    theirs += secondsSince(peerStart);
    if (status != errSecSuccess || peerStatus != 0)
      state.SkipWithError("a check failed on the signed file");
  }
  CFRelease(url);
  CFRelease(path);
  const auto checks = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = ours / checks * 1000;
  state.counters["openssl_ms"] = theirs / checks * 1000;
  state.counters["ours_over_openssl"] = theirs > 0 ? ours / theirs : 0;
}
BENCHMARK(checkSignatureOf100MB)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
