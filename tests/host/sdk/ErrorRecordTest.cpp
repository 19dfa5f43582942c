// Error records of the entry points, the exceptions the wrappers raise from them, and the
// fault-injection switch.
#include "host/sdk/FaultInjection.h"
#include "host/sdk/TbWrapper.h"

#include "tests/host/sdk/SdkTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Faults are shared by the whole program, so one that has not fired would hit a later test.
// Clearing them after each test keeps the tests independent, also when one ends early.
class ErrorRecordTest : public ::testing::Test {
protected:
  void TearDown() override { tbx_host::clearFaults(); }
};

TEST_F(ErrorRecordTest, SuccessfulCallsLeaveACleanRecord) {
  tbx::TextUniquePtr text;
  tbx::ErrorRecord error;
  error.code = 2; // left over from an earlier failure
  // A successful call must reset the code, or the 2 from before would be taken for its own
  // failure.
  Tb_Text_Assign(text.get(), "abc", tbx::kEncodingUTF8, &error);
  EXPECT_EQ(error.code, tbx::ErrorRecord::none);
  EXPECT_EQ(Tb_Text_GetSize(text.get(), &error), 3u);
  EXPECT_EQ(error.code, tbx::ErrorRecord::none);
}

TEST_F(ErrorRecordTest, MisuseIsAGeneralFailureThatNamesTheCallAndTheCause) {
  tbx::ErrorRecord error;
  // The record names the entry point and the cause, the two parts from which the wrappers build
  // their exception text.
  Tb_Text_Assign(nullptr, "abc", tbx::kEncodingUTF8, &error);
  EXPECT_EQ(error.code, tbx::ErrorRecord::general);
  EXPECT_STREQ(error.entryPoint, "Tb_Text_Assign");
  EXPECT_STREQ(error.detail, "no text given");

  tbx::DataVectUniquePtr parameters;
  // In an empty vector even position 0 is past the end. The call answers null and leaves the
  // explanation in the record.
  EXPECT_EQ(Tb_DataVect_At(parameters.get(), 0, &error), nullptr);
  EXPECT_EQ(error.code, tbx::ErrorRecord::general);
  EXPECT_STREQ(error.detail, "position 0 is past the end of a value vector of 0 values");

  // A caller without an error record is allowed; the failure is then silent.
  EXPECT_EQ(Tb_Text_GetSize(nullptr, nullptr), 0u);
}

TEST_F(ErrorRecordTest, WrappersRaiseOutOfMemoryAndGeneralExceptions) {
  tbx::TextUniquePtr text;
  // The count starts at 1, so this makes the very next call of the entry point fail.
  tbx_host::injectFault("Tb_Text_Assign", 1, tbx::ErrorRecord::outOfMemory);
  // Running out of memory becomes the standard exception and not a GeneralError, so callers need
  // to be ready for both.
  EXPECT_THROW(text->Assign("abc"), std::bad_alloc);

  tbx_host::injectFault("Tb_Text_Assign", 1, tbx::ErrorRecord::general);
  try {
    text->Assign("abc");
    FAIL() << "no exception";
  } catch (const tbx::GeneralError &failure) {
    EXPECT_EQ(failure.code(), tbx::ErrorRecord::general);
    // Entry point, " failed: " and the record's detail, which for an injected fault is "injected
    // fault".
    EXPECT_STREQ(failure.what(), "Tb_Text_Assign failed: injected fault");
  }

  tbx::DataVectUniquePtr parameters;
  // No fault is injected here: position 3 of an empty vector fails by itself and takes the same
  // way to an exception.
  EXPECT_THROW(parameters->AtAsText(3), tbx::GeneralError);
}

TEST_F(ErrorRecordTest, TheKthCallFailsOnceAndDoesNothing) {
  tbx::TextUniquePtr text;
  text->Assign("before", tbx::kEncodingUTF8);
  // The count runs from here, so the assignment of "before" above does not use up one of the
  // three.
  tbx_host::injectFault("Tb_Text_Assign", 3, tbx::ErrorRecord::general);
  EXPECT_NO_THROW(text->Assign("one", tbx::kEncodingUTF8));
  EXPECT_NO_THROW(text->Assign("two", tbx::kEncodingUTF8));
  EXPECT_THROW(text->Assign("three", tbx::kEncodingUTF8), tbx::GeneralError);
  // The failing call stops before it changes anything, so the text of the second call is still
  // there.
  EXPECT_EQ(sdk_test::unitsOf(*text), u"two");
  // The fault is spent after firing once, so the same call works again.
  EXPECT_NO_THROW(text->Assign("four", tbx::kEncodingUTF8));
  EXPECT_EQ(sdk_test::unitsOf(*text), u"four");
}

TEST_F(ErrorRecordTest, FaultsCountOnlyTheirOwnEntryPointAndCanBeCleared) {
  tbx::TextUniquePtr text;
  tbx_host::injectFault("Tb_Text_GetSize", 1, tbx::ErrorRecord::outOfMemory);
  text->Assign("x"); // another entry point: not counted
  EXPECT_THROW(text->GetSize(), std::bad_alloc);

  tbx_host::injectFault("Tb_Text_GetSize", 1, tbx::ErrorRecord::general);
  // Removes the fault before it could fire, so the next call goes through.
  tbx_host::clearFaults();
  EXPECT_EQ(text->GetSize(), 1u);

  // Compared as a difference, because the counter has already taken in the calls made above.
  uint64_t before = tbx_host::entryPointCallCount("Tb_Text_GetSize");
  text->GetSize();
  EXPECT_EQ(tbx_host::entryPointCallCount("Tb_Text_GetSize"), before + 1);
}

TEST_F(ErrorRecordTest, CallsFromManyThreadsAreCountedExactlyAndAFaultFiresOnce) {
  constexpr int threadCount = 8;
  constexpr int callsPerThread = 2000;
  const uint64_t before = tbx_host::entryPointCallCount("Tb_Text_GetSize");
  // 8 * 2000 / 2 is 8000, so the fault falls halfway through the 16000 calls, when several threads
  // are likely to be calling.
  tbx_host::injectFault("Tb_Text_GetSize", threadCount * callsPerThread / 2,
                        tbx::ErrorRecord::general);
  // Atomic because whichever thread meets the fault adds to it.
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < threadCount; ++t)
    threads.emplace_back([&failures] {
      // Each thread has its own text, so what they share is the counting and the fault, not the
      // object.
      tbx::TextUniquePtr text;
      for (int call = 0; call < callsPerThread; ++call) {
        try {
          text->GetSize();
        } catch (const tbx::GeneralError &) {
          ++failures;
        }
      }
    });
  for (std::thread &thread : threads)
    thread.join();
  // Which thread fails is left open, but the 8000th call must be handed to exactly one of them.
  EXPECT_EQ(failures.load(), 1);
  // The failed call counts as well, so the difference is the full 16000.
  EXPECT_EQ(tbx_host::entryPointCallCount("Tb_Text_GetSize"),
            before + threadCount * callsPerThread);
}

TEST_F(ErrorRecordTest, AFailingConstructorRaisesFromTheHolder) {
  // The entry point behind the constructor that takes a name, a size and the bytes.
  tbx_host::injectFault("Tb_BinaryData_Constructor3", 1, tbx::ErrorRecord::outOfMemory);
  tbx::TextUniquePtr name;
  name->Assign("a.txt");
  // The exception leaves the holder's constructor, so no holder with a null object comes into
  // being.
  EXPECT_THROW(tbx::BinaryDataUniquePtr(*name, 3, "abc"), std::bad_alloc);
}

TEST_F(ErrorRecordTest, InjectingNonsenseIsRefused) {
  // Calls are counted from 1, so a fault for call 0 could not fire.
  EXPECT_THROW(tbx_host::injectFault("Tb_Text_Assign", 0, 1), std::invalid_argument);
  // The code 3 is refused as well, so a mistyped code shows up at the injection and not later in a
  // wrapper.
  EXPECT_THROW(tbx_host::injectFault("Tb_Text_Assign", 1, 3), std::invalid_argument);
}

} // namespace
