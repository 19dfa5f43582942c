// Libraries opened on first use: bound functions that work, and the texts that name what is
// missing when a library, a function or a test's hook stands in the way.
#include <CoreFoundation/CFLibraryOnFirstUse.h>

#include "tests/support/ScratchEnvironment.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using ZlibVersion = const char *(*)();

// A set of functions as LibraryFunctions takes it: one pointer for each function, and a bind that
// asks the opened library for them by member name.
struct ZlibFunctions {
  ZlibVersion zlibVersion;
  void bind(cfinternal::LibrarySymbols &symbols) { CF_BIND_FUNCTION(symbols, zlibVersion); }
};

// The first function exists in zlib and the second does not, so binding fails only after one
// member has already been found.
struct MissingFunction {
  ZlibVersion zlibVersion;
  ZlibVersion tbxNoSuchFunction;
  void bind(cfinternal::LibrarySymbols &symbols) {
    CF_BIND_FUNCTION(symbols, zlibVersion);
    CF_BIND_FUNCTION(symbols, tbxNoSuchFunction);
  }
};

TEST(CFLibraryOnFirstUse, FunctionsOfAnInstalledLibraryAreBoundOnce) {
  cfinternal::LibraryFunctions<ZlibFunctions> zlib({"libz.so.1"}, "compressing");
  std::string error;
  const ZlibFunctions *functions = zlib.get(&error);
  ASSERT_NE(functions, nullptr) << error;
  EXPECT_EQ(std::string(functions->zlibVersion()).substr(0, 2), "1.");
  // The same address from a second call shows that the set is kept rather than bound anew. The
  // error text is optional.
  EXPECT_EQ(zlib.get(), functions);
}

TEST(CFLibraryOnFirstUse, WhatIsMissingIsNamedWithWhatCannotBeDone) {
  tbx_test::ScratchEnvironment scratch;
  // The names are separated by colons, and "libz" is enough to cover libz.so.1.
  scratch.set("TBX_UNAVAILABLE_LIBRARIES", "libtbx-other:libz");
  struct Case {
    const char *soname;
    const char *expected;
  };
  const Case cases[] = {
      {"libz.so.1", "libz.so.1 is missing (TBX_UNAVAILABLE_LIBRARIES names it)"},
      {"libtbx-none.so.7", "libtbx-none.so.7 cannot be loaded (libtbx-none.so.7: cannot open"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.soname);
    // An outcome is remembered by the object, so each case needs one of its own.
    cfinternal::LibraryFunctions<ZlibFunctions> library({c.soname}, "compressing");
    std::string error;
    EXPECT_EQ(library.get(&error), nullptr);
    // A search from position 0 that answers 0 means that the text begins so. Only the start and
    // the end are compared, which leaves the loader's own wording in between free to differ.
    EXPECT_EQ(error.rfind(c.expected, 0), 0u) << error;
    EXPECT_TRUE(error.ends_with("): compressing is not available")) << error;
    // The failure is remembered: the next call answers alike without trying again.
    std::string again;
    EXPECT_EQ(library.get(&again), nullptr);
    EXPECT_EQ(again, error);
  }
}

TEST(CFLibraryOnFirstUse, AMissingFunctionMakesTheWholeSetUnavailable) {
  cfinternal::LibraryFunctions<MissingFunction> functions({"libz.so.1"}, "compressing");
  std::string error;
  EXPECT_EQ(functions.get(&error), nullptr);
  EXPECT_EQ(error, "the installed library has no function tbxNoSuchFunction: compressing is not "
                   "available");
}

} // namespace
