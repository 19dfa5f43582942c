// Libraries reached through entry points generated for them: this program calls zlib that way
// (tests/compat/CoreFoundation/CMakeLists.txt), so zlib is mapped by the first call, each first
// call reaches its function with every argument as it was passed, and a library or function that
// cannot be found ends the process as the dynamic loader would.
#include <CoreFoundation/CFLibraryOnFirstUse.h>

#include <gtest/gtest.h>
#include <zlib.h>

#include <dlfcn.h>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

bool zlibIsMapped() {
  void *handle = dlopen("libz.so.1", RTLD_LAZY | RTLD_NOLOAD);
  if (handle == nullptr)
    return false;
  dlclose(handle);
  return true;
}

TEST(CFLibraryOnFirstCall, TheLibraryIsMappedByItsFirstCallOnly) {
  // A process of its own, so that no other test has called zlib before.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        if (zlibIsMapped())
          std::exit(1);
        if (std::string(zlibVersion()).rfind("1.", 0) != 0)
          std::exit(2);
        std::exit(zlibIsMapped() ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(CFLibraryOnFirstCall, FirstCallsKeepEveryArgument) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Each call below is its function's first in a fresh process: gzprintf is variadic (%al and
  // the vector registers carry the doubles), deflateInit2_ takes two of its eight arguments on
  // the stack.
  const auto firstCalls = [] {
    std::FILE *scratch = std::tmpfile();
    gzFile out = scratch ? gzdopen(dup(fileno(scratch)), "wb") : nullptr;
    if (out == nullptr)
      std::exit(1);
    if (gzprintf(out, "%d %.3f %s %.1f %ld", 7, 2.5, "seven", -0.25, 1L << 40) <= 0)
      std::exit(2);
    gzclose(out);

    z_stream stream{};
    if (deflateInit2(&stream, 9, Z_DEFLATED, -15, 8, Z_FILTERED) != Z_OK)
      std::exit(3);
    deflateEnd(&stream);

    lseek(fileno(scratch), 0, SEEK_SET);
    gzFile in = gzdopen(dup(fileno(scratch)), "rb");
    std::array<char, 128> text{};
    const int length = gzread(in, text.data(), text.size() - 1);
    gzclose(in);
    const std::string written(text.data(), length > 0 ? length : 0);
    std::fprintf(stderr, "written: %s\n", written.c_str());
    std::exit(written == "7 2.500 seven -0.2 1099511627776" ? 0 : 4);
  };
  EXPECT_EXIT(firstCalls(), ::testing::ExitedWithCode(0), "");
}

TEST(CFLibraryOnFirstCall, ThreadsMakingTheFirstCallAtOnceAllReachTheFunction) {
  const char names[] = "zlibVersion\0";
  const uint32_t offsets[] = {0};
  void *functions[1] = {};
  cfinternal::FirstCallLibrary library = {"libz.so.1", names, offsets, functions, nullptr};
  std::vector<void *> found(8);
  std::vector<std::thread> threads;
  for (void *&slot : found)
    threads.emplace_back([&library, &slot] { slot = CFInternalResolveFirstCall(&library, 0); });
  for (std::thread &thread : threads)
    thread.join();
  void *expected = dlsym(library.handle, "zlibVersion");
  ASSERT_NE(expected, nullptr);
  for (void *function : found)
    EXPECT_EQ(function, expected);
  EXPECT_EQ(functions[0], expected);
}

TEST(CFLibraryOnFirstCall, WhatCannotBeFoundEndsTheProcessNamingIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char *soname;
    const char *function;
    const char *message;
  };
  const Case cases[] = {
      {"libtbx-none.so.7", "tbxFunction",
       "error while loading shared libraries: libtbx-none.so.7: cannot open shared object file.* "
       "\\(needed for tbxFunction\\)"},
      {"libz.so.1", "tbxNoSuchFunction",
       "symbol lookup error: libz.so.1: undefined symbol: tbxNoSuchFunction"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.soname);
    const uint32_t offsets[] = {0};
    void *functions[1] = {};
    cfinternal::FirstCallLibrary library = {c.soname, c.function, offsets, functions, nullptr};
    EXPECT_EXIT(CFInternalResolveFirstCall(&library, 0), ::testing::ExitedWithCode(127), c.message);
  }
}

} // namespace
