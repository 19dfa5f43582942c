// Movie fixtures through ffmpeg's lavfi sources; a fixture is made only when its file is missing.
#include "MovieFixtures.h"

#include "PeerProcess.h"

#include <cstdio>
#include <stdexcept>

namespace tbx_test {

// Makes test movies on demand in one folder, by running ffmpeg or by editing an earlier movie with
// a Python script. make and edit both return a target that already exists without running
// anything, so within a folder a file name stands for its content, and new arguments need a new
// name or a fresh folder. A tool that fails raises an exception with its messages. MovieTestSuite
// holds one folder and one MovieFixtures for all tests of a suite, so they pay for each movie
// once.
MovieFixtures::MovieFixtures(std::filesystem::path folder) : folder_(std::move(folder)) {
  std::filesystem::create_directories(folder_);
}

std::filesystem::path MovieFixtures::editScript() {
  return std::filesystem::path(TBX_TEST_SUPPORT_DIR) / "movies" / "edit_movie.py";
}

std::filesystem::path MovieFixtures::make(const std::string &name,
                                          const std::vector<std::string> &arguments) {
  const std::filesystem::path target = folder_ / name;
  if (std::filesystem::exists(target))
    return target;
  // -nostdin keeps ffmpeg away from the test's own input, and -v error leaves only real errors for
  // the exception text. ffmpeg picks the container from the extension of the target, which comes
  // last.
  std::vector<std::string> command{"ffmpeg", "-nostdin", "-v", "error", "-y"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  command.push_back(target.string());
  const PeerResult result = runPeer(command);
  if (result.exitCode != 0)
    throw std::runtime_error("ffmpeg could not make " + name + ": " + result.errors);
  return target;
}

// 100 frames; at 25 frames a second the start 01:00:00:00 is frame number 90000.
std::filesystem::path MovieFixtures::timecode25() {
  return make("timecode25.mov",
              {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=4", "-f", "lavfi", "-i",
               "sine=frequency=440:sample_rate=44100:duration=4", "-c:v", "libx264", "-pix_fmt",
               "yuv420p", "-c:a", "aac", "-timecode", "01:00:00:00"});
}

// The semicolon in the timecode is what asks ffmpeg for drop-frame counting; 30000/1001 is the
// exact form of 29.97.
std::filesystem::path MovieFixtures::dropFrame2997() {
  return make("dropframe2997.mov",
              {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=30000/1001:duration=3", "-c:v",
               "libx264", "-pix_fmt", "yuv420p", "-timecode", "00:00:00;00"});
}

std::filesystem::path MovieFixtures::withoutTimecode() {
  return make("plain.mp4", {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=3", "-f",
                            "lavfi", "-i", "sine=frequency=440:duration=3", "-c:v", "libx264",
                            "-pix_fmt", "yuv420p", "-c:a", "aac"});
}

// The cue ends at 2 s, so the last second of the 3 s movies that use it has no text.
std::filesystem::path MovieFixtures::subtitles() {
  const std::filesystem::path subtitles = folder_ / "text.srt";
  if (!std::filesystem::exists(subtitles)) {
    FILE *file = std::fopen(subtitles.c_str(), "w");
    if (file == nullptr)
      throw std::runtime_error("cannot write " + subtitles.string());
    std::fputs("1\n00:00:00,000 --> 00:00:02,000\nHello\n", file);
    std::fclose(file);
  }
  return subtitles;
}

std::filesystem::path MovieFixtures::withText() {
  // The local variable hides the method of the same name, hence this->.
  const std::filesystem::path subtitles = this->subtitles();
  return make("text.mov",
              {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=3", "-i",
               subtitles.string(), "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:s", "mov_text"});
}

// The -map options take all three inputs in a fixed order: picture, sound, text. The start
// 10:00:00:00 is frame number 900000 at 25 frames a second.
std::filesystem::path MovieFixtures::titled() {
  return make("titled.mov", {"-f",        "lavfi",
                             "-i",        "testsrc=size=160x120:rate=25:duration=3",
                             "-f",        "lavfi",
                             "-i",        "sine=frequency=440:sample_rate=44100:duration=3",
                             "-i",        subtitles().string(),
                             "-map",      "0",
                             "-map",      "1",
                             "-map",      "2",
                             "-c:v",      "libx264",
                             "-pix_fmt",  "yuv420p",
                             "-c:a",      "aac",
                             "-c:s",      "mov_text",
                             "-timecode", "10:00:00:00",
                             "-metadata", "title=Old Title",
                             "-metadata", "comment=Old Comment",
                             "-metadata", "artist=Old Artist"});
}

std::filesystem::path MovieFixtures::rotated() {
  // This ffmpeg writes no rotation of its own into a movie, so the track matrix is edited in.
  const std::filesystem::path upright =
      make("upright.mov", {"-f", "lavfi", "-i", "testsrc=size=160x90:rate=25:duration=2", "-c:v",
                           "libx264", "-pix_fmt", "yuv420p"});
  return edit("rotate90", upright, "rotated.mov");
}

// The grey level tells the time of a frame: luma 16 at 0 s, 116 at 10 s, so t = (luma - 16) / 10.
// With -g 250 key frames may lie up to 10 s apart, so reaching a frame can mean decoding many
// before it.
std::filesystem::path MovieFixtures::timeRamp() {
  return make("timeramp.mov", {"-f", "lavfi", "-i", "color=c=black:size=64x48:rate=25:duration=20",
                               "-vf", "format=yuv420p,geq=lum='16+10*T':cb=128:cr=128", "-c:v",
                               "libx264", "-pix_fmt", "yuv420p", "-g", "250"});
}

std::filesystem::path MovieFixtures::edit(const std::string &command,
                                          const std::filesystem::path &source,
                                          const std::string &name) {
  const std::filesystem::path target = folder_ / name;
  if (std::filesystem::exists(target))
    return target;
  const PeerResult result =
      runPeer({"python3", editScript().string(), command, source.string(), target.string()});
  if (result.exitCode != 0)
    throw std::runtime_error("edit_movie.py " + command + " failed on " + source.string() + ": " +
                             result.errors);
  return target;
}

// Asking for timecode25 makes the source first when it is missing.
std::filesystem::path MovieFixtures::timecode64() {
  return edit("timecode64", timecode25(), "timecode64.mov");
}

std::filesystem::path MovieFixtures::undecodable() {
  return edit("zero-media", timecode25(), "undecodable.mov");
}

// Null outside a running suite; scratch() and movies() dereference them unchecked, so they may be
// called only between SetUpTestSuite and TearDownTestSuite.
ScratchEnvironment *MovieTestSuite::scratch_ = nullptr;
MovieFixtures *MovieTestSuite::movies_ = nullptr;

void MovieTestSuite::SetUpTestSuite() {
  scratch_ = new ScratchEnvironment("UTC");
  // The movies live inside the scratch root, so the scratch folder has to come first.
  movies_ = new MovieFixtures(scratch_->root() / "movies");
}

void MovieTestSuite::TearDownTestSuite() {
  delete movies_;
  movies_ = nullptr;
  delete scratch_;
  scratch_ = nullptr;
}

} // namespace tbx_test
