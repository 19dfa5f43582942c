// Small movies made by the ffmpeg command line for the movie tests, each made once per folder.
#pragma once

#include "ScratchEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tbx_test {

class MovieFixtures {
public:
  explicit MovieFixtures(std::filesystem::path folder);

  // 4 s, 160×120 H.264 at 25 fps with AAC sound and a timecode track from 01:00:00:00 (.mov).
  std::filesystem::path timecode25();
  // 3 s at 29.97 fps with a drop-frame timecode track from 00:00:00;00 (.mov).
  std::filesystem::path dropFrame2997();
  // 3 s H.264 with AAC sound and no timecode track (.mp4).
  std::filesystem::path withoutTimecode();
  // 3 s H.264 with a mov_text text track (.mov).
  std::filesystem::path withText();
  // 2 s, 160×90 H.264 whose track matrix turns it a quarter turn clockwise; the picture is an
  // asymmetric test pattern.
  std::filesystem::path rotated();
  // 20 s, 64×48 grey H.264 at 25 fps whose grey level rises by 10 a second (luma 16 + 10·t).
  std::filesystem::path timeRamp();
  // 3 s, 160×120 H.264 with AAC sound, a mov_text text track and a timecode track from
  // 10:00:00:00, carrying the user-data items title "Old Title", comment "Old Comment" and
  // artist "Old Artist".
  std::filesystem::path titled();
  // timecode25 with its timecode samples rewritten as 64-bit frame numbers ('tc64').
  std::filesystem::path timecode64();
  // timecode25 with every byte of its media data zeroed: the header is intact, no frame decodes.
  std::filesystem::path undecodable();

  // The movie-editing script behind timecode64 and undecodable.
  static std::filesystem::path editScript();

private:
  // A subtitle file of one cue, for the text tracks.
  std::filesystem::path subtitles();
  std::filesystem::path make(const std::string &name, const std::vector<std::string> &arguments);
  // A copy of source edited by the movie-editing script.
  std::filesystem::path edit(const std::string &command, const std::filesystem::path &source,
                             const std::string &name);

  std::filesystem::path folder_;
};

// A suite whose tests share one scratch folder (time zone UTC) and the movies made in it.
class MovieTestSuite : public ::testing::Test {
protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  static ScratchEnvironment &scratch() { return *scratch_; }
  static MovieFixtures &movies() { return *movies_; }

private:
  static ScratchEnvironment *scratch_;
  static MovieFixtures *movies_;
};

} // namespace tbx_test
