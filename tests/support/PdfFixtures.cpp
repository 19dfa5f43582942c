// A writer of small PDF documents for tests.
#include "tests/support/PdfFixtures.h"

#include <cstdio>

namespace tbx_test {

// Builds the document's objects as strings first, then writes them out while noting where each
// begins, so that the cross-reference table matches the bytes. Object 1 is the catalog and object
// 2 the page tree; the page at index i is object 3 + 2i and its content 4 + 2i, so the second page
// is 5 with content 6. The order of the pushes must keep to these numbers, since the references
// are written from them.
std::string pdfOf(const std::vector<PageSpec> &pages) {
  std::vector<std::string> objects;
  std::string kids;
  for (size_t index = 0; index < pages.size(); ++index)
    kids += std::to_string(3 + 2 * index) + " 0 R ";
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) +
                    " >>");
  for (size_t index = 0; index < pages.size(); ++index) {
    const PageSpec &page = pages[index];
    std::string dictionary = "<< /Type /Page /Parent 2 0 R /MediaBox [" + page.mediaBox + "]";
    if (!page.cropBox.empty())
      dictionary += " /CropBox [" + page.cropBox + "]";
    dictionary += " /Contents " + std::to_string(4 + 2 * index) + " 0 R >>";
    objects.push_back(dictionary);
    objects.push_back("<< /Length " + std::to_string(page.content.size()) + " >>\nstream\n" +
                      page.content + "\nendstream");
  }
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t index = 0; index < objects.size(); ++index) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(index + 1) + " 0 obj\n" + objects[index] + "\nendobj\n";
  }
  const size_t table = pdf.size();
  // The count includes the free entry for object 0, so one page, with four objects, gives 5.
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    char line[24];
    // Each entry must be exactly 20 bytes, which the space before the line break completes. Object
    // 1 follows the nine-byte header, so its entry starts with 0000000009.
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    pdf += line;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\n" +
         "startxref\n" + std::to_string(table) + "\n%%EOF\n";
  return pdf;
}

} // namespace tbx_test
