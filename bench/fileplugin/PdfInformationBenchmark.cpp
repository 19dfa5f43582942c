// Describing a 2,000-page PDF without linearization, whose page count needs a scan of the whole
// file: the plug-in's PDF reader, an in-process call, beside a process of `pdfinfo` on the same
// file (its start included). The whole-process row (tabrix beside pdfinfo) is in
// bench/fileplugin/media_rows.sh.
#include "bench/fileplugin/BenchFolder.h"
#include "bench/support/PeerComparison.h"
#include "fileplugin/core/FileAccess.h"
#include "fileplugin/core/PathParameterRecord.h"
#include "fileplugin/media/metadata/PdfInformation.h"
#include "host/sdk/HostValues.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

void run(const std::string &command) {
  if (std::system(command.c_str()) != 0)
    std::fprintf(stderr, "failed: %s\n", command.c_str());
}

// Ghostscript's 2,000 pages of text with an information dictionary, written with classic
// cross-reference tables.
const fs::path &largePdf() {
  static const fs::path file = [] {
    const fs::path folder = bench_files::benchFolder("tbx-pdf-info-bench");
    const fs::path source = folder / "pages.ps";
    std::FILE *out = std::fopen(source.c_str(), "w");
    std::fprintf(out, "%%!PS\n[ /Title (Two thousand pages) /Author (Bench) /DOCINFO pdfmark\n"
                      "/Helvetica findfont 24 scalefont setfont\n"
                      "1 1 2000 { 72 700 moveto (Page ) show 10 string cvs show showpage } for\n");
    std::fclose(out);
    const fs::path pdf = folder / "pages.pdf";
    run("gs -q -dBATCH -dNOPAUSE -dSAFER -sDEVICE=pdfwrite -o '" + pdf.string() + "' '" +
        source.string() + "'");
    return pdf;
  }();
  return file;
}

// The reader's status; -1 when its text lacks the page count pdfinfo shows.
int32_t describe(const fs::path &file) {
  varnel::FileSpecRecord *record = nullptr;
  varnel::newFileSpec(&record);
  FSPathMakeRef(reinterpret_cast<const UInt8 *>(file.c_str()), &record->itemRef, nullptr);
  varnel::resolveSpecPath(record);
  tbx::TextUniquePtr text;
  int32_t status = varnel::readPdfInfo(record, *text);
  varnel::closeSpecFile(record);
  varnel::disposeFileSpec(&record);
  if (status == 0 && tbx_host::textToUtf8(*text).find("Number of pages: 2000") == std::string::npos)
    status = -1;
  return status;
}

void pdfInformationBesidePdfinfo(benchmark::State &state) {
  const fs::path &file = largePdf();
  int32_t status = 0;
  bench_support::comparePeers(
      state, "PDF information, in-process (2,000 pages)", "pdfinfo process", fs::file_size(file),
      [&] { status = describe(file); },
      [&] { run("pdfinfo '" + file.string() + "' > /dev/null 2>&1"); });
  if (status != 0)
    state.SkipWithError("the PDF reader failed or miscounted the pages");
  state.counters["file_mib"] = static_cast<double>(fs::file_size(file)) / (1 << 20);
}
BENCHMARK(pdfInformationBesidePdfinfo)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
