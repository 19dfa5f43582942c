// TIFF output into an anonymous memory file, read back whole once libtiff has closed it.
#include "compat/AppKit/TiffEncoding.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

namespace appkit {

// Encodes rows pulled one at a time from the callback into an uncompressed TIFF and returns its
// bytes as new data. libtiff writes through a duplicate descriptor while the original stays open,
// so the finished file can be measured and read after TIFFClose. A zero or oversized dimension, a
// row of the wrong length or a failed write or read gives null.
CFDataRef encodeTiff(size_t width, size_t height, bool alpha,
                     const std::function<std::vector<unsigned char>(size_t line)> &row) {
  if (width == 0 || height == 0 || width > 65535 || height > 65535)
    return nullptr;
  const int descriptor = memfd_create("tiff-representation", MFD_CLOEXEC);
  if (descriptor < 0)
    return nullptr;
  const int duplicate = dup(descriptor);
  // TIFFClose closes the descriptor it was opened on, hence the duplicate; when opening fails, the
  // duplicate is still ours to close.
  TIFF *tiff = duplicate < 0 ? nullptr : TIFFFdOpen(duplicate, "tiff-representation", "w");
  if (tiff == nullptr) {
    if (duplicate >= 0)
      close(duplicate);
    close(descriptor);
    return nullptr;
  }
  const uint16_t samples = alpha ? 4 : 3;
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(width));
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(height));
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  // The default strip size is worked out from the row size, so width, bits, samples and planar
  // layout must be set first.
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
  if (alpha) {
    const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
  }
  bool written = true;
  for (size_t line = 0; line < height && written; ++line) {
    std::vector<unsigned char> samplesOfRow = row(line);
    // The length is checked before libtiff reads the buffer: 10 pixels with alpha must come as 40
    // bytes.
    written = samplesOfRow.size() == width * samples &&
              TIFFWriteScanline(tiff, samplesOfRow.data(), static_cast<uint32_t>(line), 0) == 1;
  }
  TIFFClose(tiff); // closes the duplicate descriptor
  CFDataRef data = nullptr;
  struct stat status {};
  if (written && fstat(descriptor, &status) == 0 && status.st_size > 0) {
    std::vector<UInt8> bytes(static_cast<size_t>(status.st_size));
    // Reads from offset 0 explicitly, because the duplicate shares its file offset with this
    // descriptor.
    if (pread(descriptor, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size()))
      data = CFDataCreate(nullptr, bytes.data(), static_cast<CFIndex>(bytes.size()));
  }
  close(descriptor);
  return data;
}

} // namespace appkit
