// What the printing tests share: print settings that save the job to a PDF file, and that file
// checked by pdfinfo and qpdf.
#pragma once

#include <AppKit/NSPrintInfo.h>

#include <filesystem>
#include <string>

// A print info whose job is saved to the file.
NSRef<NSPrintInfo *> savingTo(const std::filesystem::path &path);

// pdfinfo's report on the file, which qpdf --check must accept (a test failure otherwise).
std::string pdfinfo(const std::filesystem::path &path);
