// The MIME writer handing out a message with a text body, an HTML body and a large attachment,
// line by line into a sink that discards it: throughput and peak resident memory.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>

#include "mailplugin/mail/SMTPEmail.h"

namespace {

// A file of random bytes of the given size, made once per process before any timing.
const std::string &attachmentFile(int64_t size) {
  // Map nodes stay where they are when others are added, so a path reference returned earlier
  // remains valid after a second size is made.
  static std::map<int64_t, std::string> files;
  auto found = files.find(size);
  if (found != files.end())
    return found->second;
  const std::string path =
      (std::filesystem::temp_directory_path() /
       ("mime-writer-bench-" + std::to_string(getpid()) + "-" + std::to_string(size) + ".bin"))
          .string();
  std::ofstream out(path, std::ios::binary);
  std::mt19937 random(1);
  std::string block(1 << 16, '\0');
  for (int64_t written = 0; written < size; written += static_cast<int64_t>(block.size())) {
    for (char &byte : block)
      byte = static_cast<char>(random());
    // The last piece is cut to what remains; 1 MiB is exactly 16 blocks of 65,536 bytes.
    out.write(block.data(), static_cast<std::streamsize>(std::min<int64_t>(
                                static_cast<int64_t>(block.size()), size - written)));
  }
  out.close();
  // Registered after the map was constructed, so it runs before the map is destroyed. Each new
  // size registers it again, and a repeated removal finds no file and does nothing.
  std::atexit([] {
    for (const auto &[size, file] : files)
      std::filesystem::remove(file);
  });
  return files.emplace(size, path).first->second;
}

// VmHWM is the process's high-water mark in kB and does not fall between benchmarks, so a later
// run also shows the peak of earlier ones. Gives 0 when the line is absent.
double peakResidentMiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0)
      return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
  return 0;
}

ucstring text(const char *value) {
  return ucstringFromUTF8String(value);
}

void WriteMessageWithAttachment(benchmark::State &state) {
  const int64_t size = state.range(0) * 1024 * 1024;
  const std::string &file = attachmentFile(size);
  SMTPEmail message;
  message.setCharSet(text("UTF-8"));
  message.setLineBreak(76);
  message.setLocalHost("example.com");
  message.addToRecipients(recipientTo, text("to@example.com"));
  message.setFrom(text("from@example.com"));
  message.setSubject(text("Benchmark"));
  ucstringlist body;
  for (int line = 0; line < 200; ++line)
    body.push_back(text("A line of the text body, long enough to be wrapped once it passes the "
                        "width of seventy-six characters, with a caf\xC3\xA9 in it."));
  message.setContent(contentTypeText, contentPartBody, body);
  message.setContent(contentTypeHTML, contentPartBody,
                     {text("<html><body><p>Hello</p></body></html>")});
  message.addToAttachments(ucstringFromUTF8String(file));
  int64_t bytes = 0;
  for (auto _ : state) {
    // Must take the message out of getLineEnd, where the previous pass stopped, or the loop below
    // would end at once.
    message.prepareEmail();
    bool addCRLF = true;
    for (;;) {
      // The state is taken before the call, so the line whose reading moves the message to its end
      // is still counted; only the call made when already at the end is dropped.
      const SMTPEmailGetLineState before = message.getLineState();
      const std::string line = message.getLine(&addCRLF);
      if (before == getLineEnd)
        break;
      // The line comes without its ending when addCRLF is set, so 76 characters count as 78 bytes.
      bytes += static_cast<int64_t>(line.size()) + (addCRLF ? 2 : 0);
    }
  }
  state.SetBytesProcessed(bytes);
  state.counters["peak_MiB"] = peakResidentMiB();
}

} // namespace

BENCHMARK(WriteMessageWithAttachment)->Arg(1)->Arg(50)->Unit(benchmark::kMillisecond);
