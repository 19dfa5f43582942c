// Runs ffprobe and exiftool on a movie and reads their lines.
#include "MoviePeers.h"

#include "PeerProcess.h"

#include <cstdlib>
#include <map>
#include <sstream>
#include <stdexcept>

namespace tbx_test {
namespace {

// The key=value fields of one line of ffprobe's compact output.
std::map<std::string, std::string> compactFields(const std::string &line) {
  // "width=160|height=120" gives two fields. Only the first '=' splits, so a value may contain
  // others; a piece without one is dropped.
  std::map<std::string, std::string> fields;
  std::stringstream stream(line);
  std::string field;
  while (std::getline(stream, field, '|')) {
    const size_t equals = field.find('=');
    if (equals != std::string::npos)
      fields[field.substr(0, equals)] = field.substr(equals + 1);
  }
  return fields;
}

// Each line of ffprobe's compact output for the entries asked for.
std::vector<std::map<std::string, std::string>> probe(const std::filesystem::path &movie,
                                                      const std::vector<std::string> &options) {
  std::vector<std::string> command{"ffprobe", "-v", "error"};
  command.insert(command.end(), options.begin(), options.end());
  // p=0 leaves out the section name that would otherwise start each line.
  command.insert(command.end(), {"-of", "compact=p=0", movie.string()});
  const PeerResult result = runPeer(command);
  if (result.exitCode != 0)
    throw std::runtime_error("ffprobe failed on " + movie.string() + ": " + result.errors);
  std::vector<std::map<std::string, std::string>> lines;
  std::stringstream stream(result.output);
  // Blank lines and others without a field are passed over, so each result stands for one stream
  // or packet.
  for (std::string line; std::getline(stream, line);)
    if (line.find('=') != std::string::npos)
      lines.push_back(compactFields(line));
  return lines;
}

// "30000/1001" gives about 29.97 and "25" gives 25; empty text and a zero denominator, as in
// "0/0", give 0.
double rationalValue(const std::string &text) {
  const size_t slash = text.find('/');
  if (slash == std::string::npos)
    return text.empty() ? 0 : std::stod(text);
  const double denominator = std::stod(text.substr(slash + 1));
  return denominator == 0 ? 0 : std::stod(text.substr(0, slash)) / denominator;
}

} // namespace

std::vector<ProbedStream> probeStreams(const std::filesystem::path &movie) {
  std::vector<ProbedStream> streams;
  // Not const, because operator[] adds an empty string for a key ffprobe left out; atoi and
  // rationalValue then turn that into 0.
  for (auto &fields :
       probe(movie,
             {"-show_entries", "stream=codec_type,codec_tag_string,width,height,avg_frame_rate"})) {
    ProbedStream stream;
    stream.codecType = fields["codec_type"];
    stream.codecTag = fields["codec_tag_string"];
    stream.width = std::atoi(fields["width"].c_str()); // "N/A" for streams without a size
    stream.height = std::atoi(fields["height"].c_str());
    stream.averageFrameRate = rationalValue(fields["avg_frame_rate"]);
    streams.push_back(stream);
  }
  return streams;
}

std::vector<size_t> probePacketSizes(const std::filesystem::path &movie,
                                     const std::string &streamSelector) {
  std::vector<std::string> options{"-show_entries", "packet=size"};
  // Without a selector ffprobe lists the packets of all streams, which probePacketBytes relies on.
  if (!streamSelector.empty())
    options.insert(options.begin(), {"-select_streams", streamSelector});
  std::vector<size_t> sizes;
  // Unlike the stream fields, a missing size does not become 0: std::stoul throws on empty text.
  for (auto &fields : probe(movie, options))
    sizes.push_back(std::stoul(fields["size"]));
  return sizes;
}

int64_t probePacketBytes(const std::filesystem::path &movie) {
  int64_t total = 0;
  for (size_t size : probePacketSizes(movie, ""))
    total += static_cast<int64_t>(size);
  return total;
}

std::string exifTag(const std::filesystem::path &movie, const std::string &tag) {
  // -n asks for raw values instead of readable ones, and -s3 prints the value without the tag
  // name. The exit code is not looked at, so a failed run gives whatever was printed, often
  // nothing.
  const PeerResult result = runPeer({"exiftool", "-n", "-s3", "-" + tag, movie.string()});
  std::string value = result.output;
  // Only line ends at the very end go; those inside a value of several lines stay.
  while (!value.empty() && (value.back() == '\n' || value.back() == '\r'))
    value.pop_back();
  return value;
}

} // namespace tbx_test
