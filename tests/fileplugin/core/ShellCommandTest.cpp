// The command runner against the real /bin/sh: limits, line endings, exit codes, UTF-8 split
// across reads, time limits that end the command, and programs run without a shell.
#include "fileplugin/core/ShellCommand.h"

#include "tests/fileplugin/core/HostTextSupport.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/ScratchEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace varnel;
using fileplugin_test::makeText;
using fileplugin_test::unitsOf;

void pushText(tbx::DataVect &parameters, std::u16string_view units) {
  tbx::DataUniquePtr value;
  auto text = makeText(units);
  tbx::LocaleUniquePtr locale;
  value->SetAsText(*text, *locale);
  parameters.PushBack(*value);
}

void pushNumber(tbx::DataVect &parameters, int64_t number) {
  tbx::DataUniquePtr value;
  tbx::FixPtUniquePtr fixed(0, 16);
  fixed->AssignInt64(number);
  value->SetAsNumber(*fixed);
  parameters.PushBack(*value);
}

std::u16string execute(std::u16string_view switches, std::u16string_view command) {
  tbx::DataVectUniquePtr parameters;
  pushText(*parameters, switches);
  pushText(*parameters, command);
  tbx::ExprEnvUniquePtr environment;
  tbx::DataUniquePtr result;
  EXPECT_EQ(executeShellImpl(4295, *environment, *parameters, *result), 0);
  return unitsOf(result->GetAsText());
}

struct RunResult {
  int32_t status;
  int32_t exitStatus;
  std::u16string output;
};

RunResult run(const std::u16string &command, uint32_t timeoutTicks = 600, bool dontWait = false) {
  ShellCommandOptions options;
  options.timeoutTicks = timeoutTicks;
  options.dontWaitOnResult = dontWait;
  auto text = makeText(command);
  auto output = makeText(u"");
  int32_t exitStatus = -1;
  const int32_t status = runShellCommand(&options, *text, 1, *output, 1, &exitStatus);
  return {status, exitStatus, unitsOf(*output)};
}

RunResult run(const std::string &asciiCommand, uint32_t timeoutTicks = 600, bool dontWait = false) {
  return run(std::u16string(asciiCommand.begin(), asciiCommand.end()), timeoutTicks, dontWait);
}

TEST(ExecuteShell, TimeLimitSwitchesAndStepValues) {
  const struct {
    std::u16string switches;
    std::u16string expected;
  } cases[] = {
      {u"-TimeoutSecs=86400", u"ok"},
      {u"-TimeoutSecs=86401", u"$$-4239"},
      {u"-TimeoutTicks=5184000", u"ok"},
      {u"-TimeoutTicks=5184001", u"$$-4239"},
      {u"-TimeoutSecs=5 -TimeoutTicks=5184001", u"ok"},
  };
  for (const auto &testCase : cases)
    EXPECT_EQ(execute(testCase.switches, u"printf ok"), testCase.expected)
        << std::string(testCase.switches.begin(), testCase.switches.end());

  tbx::DataVectUniquePtr parameters;
  pushText(*parameters, u"");
  pushText(*parameters, u"printf step");
  pushNumber(*parameters, 86401);
  tbx::ExprEnvUniquePtr environment;
  tbx::DataUniquePtr result;
  executeShellImpl(7295, *environment, *parameters, *result);
  EXPECT_EQ(unitsOf(result->GetAsText()), u"$$-4239");
}

TEST(ExecuteShell, OutputLineEndingsEmptyCommandAndDontWait) {
  EXPECT_EQ(execute(u"", u"printf 'a\\r\\nb\\nc'"), u"a\rb\rc");
  EXPECT_EQ(execute(u"", u""), u"");
  EXPECT_EQ(execute(u"-DontWaitOnResult", u"echo ignored"), u"0");
  EXPECT_EQ(execute(u"-TimeoutTicks=0", u"echo x"), u"$$-4230");
  tbx::DataVectUniquePtr tooFew;
  pushText(*tooFew, u"");
  tbx::ExprEnvUniquePtr environment;
  tbx::DataUniquePtr result;
  executeShellImpl(4295, *environment, *tooFew, *result);
  EXPECT_EQ(unitsOf(result->GetAsText()), u"$$-50");
}

// The output is decoded as it is read: a CR LF, a character or an invalid sequence that two
// writes split (the pause only makes the split likely; the answer is the same either way) comes
// back as from one write, and NUL bytes stay.
TEST(ExecuteShell, OutputSplitAcrossReadsComesBackAsWritten) {
  EXPECT_EQ(execute(u"", u"printf 'a\\r'; sleep 0.2; printf '\\nb\\r'; sleep 0.2; printf 'c'"),
            u"a\rb\rc");
  EXPECT_EQ(execute(u"", u"printf 'a\\342'; sleep 0.2; printf '\\202\\254\\r\\n'"), u"a\u20AC\r");
  EXPECT_EQ(execute(u"", u"printf 'a\\342\\202'; sleep 0.2; printf 'b'"), u"a\uFFFD\uFFFDb");
  EXPECT_EQ(execute(u"", u"printf 'a\\000b\\n'"), std::u16string(u"a\0b\r", 4));
}

// The host ignores SIGXFSZ (and may ignore others); a command gets every signal at its default,
// as a shell gives it: past the file-size limit it ends by the signal, as it would in a shell.
TEST(ExecuteShell, CommandsGetTheSignalsAShellGivesThem) {
  tbx_test::ScratchEnvironment scratch;
  const std::string file = (scratch.root() / "f").string();
  {
    tbx_test::FileSizeLimit limit(100 * 1024);
    ASSERT_TRUE(limit.active());
    // A command with a redirection runs in a child of the shell, which reports its signal; one
    // the shell runs in its own place ends the shell by the signal.
    const std::string reported = "head -c 200000 /dev/zero 2>&- > '" + file + "'; echo $?";
    EXPECT_EQ(execute(u"", std::u16string(reported.begin(), reported.end())), u"153\r");
    const std::string ended = "exec head -c 200000 /dev/zero > '" + file + "'";
    EXPECT_EQ(execute(u"", std::u16string(ended.begin(), ended.end())), u"$$153");
  }
  void (*previous)(int) = std::signal(SIGHUP, SIG_IGN);
  EXPECT_EQ(execute(u"", u"kill -HUP $$; echo finished"), u"$$129");
  std::signal(SIGHUP, previous);
}

TEST(ShellRunner, ExitCodesAndOutputAreKept) {
  RunResult failed = run("printf 'partial'; exit 3");
  EXPECT_EQ(failed.status, 0);
  EXPECT_EQ(failed.exitStatus, 3);
  EXPECT_EQ(failed.output, u"partial");
  // A command a signal ended did not finish: its status is the one a shell reports, never 0.
  RunResult signalled = run("kill -TERM $$");
  EXPECT_EQ(signalled.status, 0);
  EXPECT_EQ(signalled.exitStatus, 128 + SIGTERM);
  RunResult crashed = run("printf 'partial'; kill -SEGV $$");
  EXPECT_EQ(crashed.exitStatus, 128 + SIGSEGV);
  EXPECT_EQ(crashed.output, u"partial");
}

TEST(ShellRunner, Utf8SplitAtTheBlockBoundaryComesBackWhole) {
  // 8191 ASCII bytes put the two bytes of "é" across the first 8192-byte read.
  RunResult split = run("head -c 8191 /dev/zero | tr '\\000' a; printf '\\303\\251z'");
  ASSERT_EQ(split.status, 0);
  ASSERT_EQ(split.output.size(), 8193u);
  EXPECT_EQ(split.output.substr(8191), u"\u00E9z");
  RunResult trailing = run("printf 'end \\342\\202\\254'");
  EXPECT_EQ(trailing.output, u"end \u20AC");
  // Across the runner's 256 KiB gathering buffer, and across two writes the runner reads apart
  // (the pause only makes the split likely; the answer is the same either way).
  RunResult gathered = run("head -c 262143 /dev/zero | tr '\\000' a; printf '\\303\\251z'");
  ASSERT_EQ(gathered.status, 0);
  ASSERT_EQ(gathered.output.size(), 262145u);
  EXPECT_EQ(gathered.output.substr(262143), u"\u00E9z");
  RunResult paused = run("printf 'a\\360\\237'; sleep 0.2; printf '\\230\\200b'");
  EXPECT_EQ(paused.output, u"a\U0001F600b");
}

TEST(ShellRunner, InvalidUtf8IsReplacedNotDropped) {
  RunResult invalid = run("printf 'a\\377b\\300'");
  EXPECT_EQ(invalid.status, 0);
  EXPECT_EQ(invalid.output, u"a\uFFFDb\uFFFD");
}

TEST(ShellRunner, LongCommandsAreNeverCut) {
  // Three-byte characters need more than twice the command's length in bytes.
  const std::u16string command = u"printf '%s' '" + std::u16string(400, u'\u20AC') + u"'";
  RunResult euros = run(command);
  EXPECT_EQ(euros.status, 0);
  EXPECT_EQ(euros.output, std::u16string(400, u'\u20AC'));
}

TEST(ShellRunner, TimeLimitEndsTheCommandAndItsGroupOnTime) {
  tbx_test::ScratchEnvironment environment;
  const auto marker = environment.root() / "still-running";
  const auto start = std::chrono::steady_clock::now();
  RunResult slow = run("(sleep 3; touch '" + marker.string() + "') & sleep 120", 30);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(slow.status, -4230);
  // The limit is half a second; a command left running would take two minutes. The bound lies
  // between, far enough from both to hold on a busy machine.
  EXPECT_LT(elapsed, std::chrono::seconds(60));
  RunResult silentAfterClose = run("exec >&-; sleep 30", 30);
  EXPECT_EQ(silentAfterClose.status, -4230);
  RunResult dontWait = run("sleep 30", 30, true);
  EXPECT_EQ(dontWait.status, -4230);
  sleep(4);
  EXPECT_FALSE(std::filesystem::exists(marker)) << "the background job outlived the time limit";
}

// Output is collected up to the run's largest output: at the limit all of it comes back, one
// byte more ends the run with -4231 and ends the command with its process group.
TEST(ShellRunner, OutputBeyondTheLargestEndsTheCommand) {
  tbx_test::ScratchEnvironment environment;
  const auto marker = environment.root() / "still-running";
  const auto runWithLimit = [](const std::string &command, uint64_t largest) {
    ShellCommandOptions options;
    options.timeoutTicks = 60 * 600;
    options.largestOutput = largest;
    auto text = makeText(std::u16string(command.begin(), command.end()));
    auto output = makeText(u"");
    const int32_t status = runShellCommand(&options, *text, 1, *output, 1, nullptr);
    return std::make_pair(status, output->GetSize());
  };
  constexpr uint64_t kLimit = 1 << 20;
  EXPECT_EQ(runWithLimit("head -c 1048576 /dev/zero", kLimit),
            std::make_pair(0, static_cast<uint32_t>(kLimit)));
  EXPECT_EQ(runWithLimit("head -c 1048577 /dev/zero", kLimit).first, -4231);
  // A limit inside a character keeps the bytes before it, each as U+FFFD.
  const auto cut = [](uint64_t largest) {
    ShellCommandOptions options;
    options.largestOutput = largest;
    auto text = makeText(u"printf 'a\\303\\251\\303\\251'");
    auto output = makeText(u"");
    const int32_t status = runShellCommand(&options, *text, 1, *output, 1, nullptr);
    return std::make_pair(status, unitsOf(*output));
  };
  EXPECT_EQ(cut(5), std::make_pair(0, std::u16string(u"a\u00E9\u00E9")));
  EXPECT_EQ(cut(4), std::make_pair(-4231, std::u16string(u"a\u00E9\uFFFD")));
  EXPECT_EQ(cut(3), std::make_pair(-4231, std::u16string(u"a\u00E9")));
  // A command that would print for ever, and a job of its group that would outlive it.
  const auto endless = runWithLimit("(sleep 3; touch '" + marker.string() + "') & yes", kLimit);
  EXPECT_EQ(endless.first, -4231);
  EXPECT_LE(endless.second, kLimit);
  sleep(4);
  EXPECT_FALSE(std::filesystem::exists(marker)) << "the command outlived its output limit";
}

TEST(ShellRunner, ArgumentVectorPassesPathsThroughUnchanged) {
  tbx_test::ScratchEnvironment environment;
  const auto folder = environment.root() / "work dir";
  std::filesystem::create_directories(folder);
  const std::string tricky = "it's \"quoted\" $(touch pwned) `id` ; name.zip";
  auto output = makeText(u"");
  int32_t exitStatus = -1;
  ShellCommandOptions options;
  ASSERT_EQ(runProgram(&options, {"printf", "%s|%s", tricky, "two words"}, folder.c_str(), *output,
                       1, &exitStatus),
            0);
  EXPECT_EQ(exitStatus, 0);
  const std::string expected = tricky + "|two words";
  EXPECT_EQ(unitsOf(*output), std::u16string(expected.begin(), expected.end()));
  EXPECT_FALSE(std::filesystem::exists(folder / "pwned"));

  auto here = makeText(u"");
  ASSERT_EQ(runProgram(&options, {"pwd"}, folder.c_str(), *here, 1, &exitStatus), 0);
  const std::string folderText = folder.string() + "\n";
  EXPECT_EQ(unitsOf(*here), std::u16string(folderText.begin(), folderText.end()));

  // A program found first on the search path is the one that runs.
  const auto fakes = environment.root() / "fakes";
  tbx_test::writeFile(fakes / "zipinfo", "#!/bin/sh\necho fake zipinfo \"$1\"\n");
  chmod((fakes / "zipinfo").c_str(), 0755);
  environment.set("PATH", fakes.string() + ":" + std::getenv("PATH"));
  auto fake = makeText(u"");
  ASSERT_EQ(runProgram(&options, {"zipinfo", "a b.zip"}, nullptr, *fake, 1, &exitStatus), 0);
  EXPECT_EQ(unitsOf(*fake), u"fake zipinfo a b.zip\n");
  EXPECT_EQ(runProgram(&options, {"no-such-program-here"}, nullptr, *fake, 1, &exitStatus), -4218);
}

// A program runs in a held folder, and reaches a held file, wherever they were renamed to and
// whatever was put under their names meanwhile; a file not handed to it it never reaches.
TEST(ShellRunner, ProgramsRunInHeldFoldersAndReachHeldFiles) {
  tbx_test::ScratchEnvironment environment;
  const auto root = std::filesystem::canonical(environment.root());
  std::filesystem::create_directories(root / "held");
  tbx_test::writeFile(root / "held" / "file.txt", "held contents");
  const int folder = open((root / "held").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int file = open((root / "held" / "file.txt").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  ASSERT_GE(file, 0);
  std::filesystem::rename(root / "held", root / "renamed");
  tbx_test::writeFile(root / "held" / "file.txt", "another file");
  const std::string handed = "/proc/self/fd/" + std::to_string(kChildDescriptor);
  ShellCommandOptions options;
  options.workingFolderDescriptor = folder;
  for (const bool handFile : {true, false}) {
    options.descriptorForChild = handFile ? file : -1;
    auto output = makeText(u"");
    int32_t exitStatus = -1;
    // The working folder text gives way to the held folder.
    ASSERT_EQ(runProgram(&options, {"sh", "-c", "pwd -P; cat " + handed + " 2>&1"},
                         (root / "held").c_str(), *output, 1, &exitStatus),
              0);
    const std::u16string got = unitsOf(*output);
    const std::string text(got.begin(), got.end());
    EXPECT_EQ(text.substr(0, text.find('\n')), (root / "renamed").string());
    EXPECT_EQ(text.find("held contents") != std::string::npos, handFile) << text;
    EXPECT_EQ(text.find("another file"), std::string::npos) << text;
  }
  close(folder);
  close(file);
}

// A program's standard error goes into the file it is given, apart from its output.
TEST(ShellRunner, StandardErrorGoesIntoTheFileGiven) {
  tbx_test::ScratchEnvironment environment;
  const auto messages = environment.root() / "messages";
  const int file = open(messages.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(file, 0);
  ShellCommandOptions options;
  options.errorOutputDescriptor = file;
  auto output = makeText(u"");
  int32_t exitStatus = -1;
  ASSERT_EQ(runProgram(&options, {"sh", "-c", "echo warned >&2; echo said"}, nullptr, *output, 1,
                       &exitStatus),
            0);
  EXPECT_EQ(exitStatus, 0);
  EXPECT_EQ(unitsOf(*output), u"said\n");
  EXPECT_EQ(tbx_test::readFile(messages), "warned\n");
  close(file);
}

} // namespace
