#pragma once
// A cheap structural check of a finished file, for the fuzz targets: the
// header, the trailer's startxref pointing at the cross-reference table, and
// every entry of the table pointing at "n 0 obj" for its own number.
#include <cstdlib>
#include <string>

namespace velmora::fuzz {

// Empty when the file holds together, else what is wrong.
inline std::string CheckPdfStructure(const std::string& pdf) {
  if (pdf.rfind("%PDF-1.", 0) != 0) return "no header";
  const std::string tail = "\r\n%%EOF\r\n";
  if (pdf.size() < tail.size() || pdf.compare(pdf.size() - tail.size(), tail.size(), tail) != 0) return "no %%EOF";
  const std::size_t sx = pdf.rfind("startxref\r\n");
  if (sx == std::string::npos) return "no startxref";
  const std::string offsetText = pdf.substr(sx + 11, pdf.size() - tail.size() - sx - 11);
  if (offsetText.empty() || offsetText.find_first_not_of("0123456789") != std::string::npos)
    return "bad startxref " + offsetText;
  const unsigned long long xref = std::strtoull(offsetText.c_str(), nullptr, 10);
  if (xref >= pdf.size() || pdf.compare(xref, 6, "xref\r\n") != 0) return "startxref misses the table";
  std::size_t pos = xref + 6;
  if (pdf.compare(pos, 2, "0 ") != 0) return "bad subsection";
  const std::size_t eol = pdf.find("\r\n", pos);
  if (eol == std::string::npos) return "bad subsection";
  const unsigned long count = std::strtoul(pdf.c_str() + pos + 2, nullptr, 10);
  pos = eol + 2;
  if (count == 0 || pos + count * 20 > pdf.size()) return "table runs past the end";
  if (pdf.compare(pos, 20, "0000000000 65535 f\r\n") != 0) return "bad free entry";
  for (unsigned long n = 1; n < count; ++n) {
    const std::string entry = pdf.substr(pos + n * 20, 20);
    if (entry.size() != 20 || entry.compare(10, 10, " 00000 n\r\n") != 0) return "bad entry " + std::to_string(n);
    const unsigned long long at = std::strtoull(entry.substr(0, 10).c_str(), nullptr, 10);
    const std::string head = std::to_string(n) + " 0 obj";
    if (at >= pdf.size() || pdf.compare(at, head.size(), head) != 0) return "entry " + std::to_string(n) + " misses";
  }
  if (pdf.compare(pos + count * 20, 9, "trailer\r\n") != 0) return "no trailer after the table";
  return {};
}

} // namespace velmora::fuzz
