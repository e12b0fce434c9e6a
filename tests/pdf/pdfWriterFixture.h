#pragma once
// Shared by the tests of the document-level writers (encryption, outlines,
// annotations, form): a fixed clock, documents written into memory, and the
// text of single objects.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "pdf/PDF.h"
#include "support/TestSupport.h"

namespace velmora::test {

class WriterTest : public ::testing::Test {
public:

  // Writes a document into memory, with draw running between BeginDoc and EndDoc.
  static std::string Generate(TPDFDocument& doc, const std::function<void(TPDFDocument&)>& draw) {
    TMemoryStream out;
    doc.SetFileName("test.pdf");
    doc.SetOutputStream(&out);
    doc.BeginDoc();
    draw(doc);
    doc.EndDoc();
    doc.SetOutputStream(nullptr);
    return out.Data();
  }

protected:
  void SetUp() override { SetFixedNow(EncodeDateTime(2026, 3, 5, 9, 7, 3, 250)); }
  void TearDown() override { SetFixedNow(-1); }

  // Saves bytes under the scratch folder and returns the path.
  std::string Save(const std::string& name, const std::string& bytes) {
    std::string path = dir / name;
    WriteFile(path, bytes);
    return path;
  }

  TempDir dir;
};

// The body of object number between "N 0 obj\r\n" and "endobj" (empty when absent).
inline std::string ObjectText(const std::string& pdf, int number) {
  const std::string head = "\r\n" + std::to_string(number) + " 0 obj\r\n";
  auto start = pdf.find(head);
  if (start == std::string::npos) return {};
  start += head.size();
  auto end = pdf.find("endobj", start);
  return pdf.substr(start, end - start);
}

// The body of the first object whose text contains marker.
inline std::string ObjectWith(const std::string& pdf, const std::string& marker) {
  auto at = pdf.find(marker);
  if (at == std::string::npos) return {};
  auto start = pdf.rfind(" 0 obj\r\n", at);
  auto end = pdf.find("endobj", at);
  start = pdf.find("\r\n", start) + 2;
  return pdf.substr(start, end - start);
}

// The number of the first object whose text contains marker (0 when absent).
inline int NumberOf(const std::string& pdf, const std::string& marker) {
  auto at = pdf.find(marker);
  if (at == std::string::npos) return 0;
  auto objAt = pdf.rfind(" 0 obj\r\n", at);
  auto lineAt = pdf.rfind("\n", objAt) + 1;
  return std::stoi(pdf.substr(lineAt, objAt - lineAt));
}

// The number in "key N 0 R" (0 when absent).
inline int Reference(const std::string& text, const std::string& key) {
  auto at = text.find(key + " ");
  if (at == std::string::npos) return 0;
  return std::stoi(text.substr(at + key.size() + 1));
}

// Runs a command and fails the test with its output when it does not exit 0.
inline std::string MustRun(const std::string& command) {
  RunResult r = Run(command);
  EXPECT_EQ(r.ExitCode, 0) << command << "\n" << r.Out << r.Err;
  return r.Out;
}

} // namespace velmora::test
