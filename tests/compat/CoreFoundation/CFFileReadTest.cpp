// Reading an open file whole: to where a read answers nothing, past the length the file shows,
// and refused with EFBIG past the limit, also when the bytes past it come after that length.
#include <CoreFoundation/CFFileRead.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A stream socket shows a length of nothing, and its reads give what its peer sends until it
// closes: a file whose length shown is less than what it holds. The peer stops sending once the
// reader has closed its end.
struct ReadWholeCase {
  const char *name;
  std::size_t written;
  std::size_t limit;
  int failure;
};

class CFFileReadWholeTest : public ::testing::TestWithParam<ReadWholeCase> {};

TEST_P(CFFileReadWholeTest, ReadsUntilAReadAnswersNothingWithinTheLimit) {
  const ReadWholeCase &given = GetParam();
  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
  std::string bytes(given.written, '\0');
  for (std::size_t index = 0; index < bytes.size(); ++index)
    bytes[index] = static_cast<char>('a' + index % 26);
  std::thread writer([&] {
    for (std::size_t done = 0; done < bytes.size();) {
      const ssize_t wrote = send(ends[1], bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (wrote <= 0)
        break;
      done += static_cast<std::size_t>(wrote);
    }
    close(ends[1]);
  });
  std::vector<uint8_t> read;
  const int failure = CFFileReadWhole(ends[0], given.limit, &read);
  close(ends[0]);
  writer.join();
  EXPECT_EQ(failure, given.failure);
  EXPECT_EQ(std::string(read.begin(), read.end()), given.failure == 0 ? bytes : std::string());
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, CFFileReadWholeTest,
    ::testing::Values(ReadWholeCase{"Nothing", 0, 16, 0}, ReadWholeCase{"FewBytes", 160, 1024, 0},
                      ReadWholeCase{"ManyPieces", 300 * 1024, 1024 * 1024, 0},
                      ReadWholeCase{"ExactlyTheLimit", 4096, 4096, 0},
                      ReadWholeCase{"OneByteTooMany", 4097, 4096, EFBIG},
                      ReadWholeCase{"FarPastTheLimit", 300 * 1024, 4096, EFBIG}),
    [](const ::testing::TestParamInfo<ReadWholeCase> &info) { return info.param.name; });

} // namespace
