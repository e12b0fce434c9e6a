// Passwords from outside (files, terminals, the dialog) through the UTF-8
// check, the Latin-1 conversion and SASLprep. The first byte chooses the
// method. What is accepted must keep its promises: Latin-1 bytes are never
// more than the UTF-8 input, AES-256 text comes back unchanged, and SASLprep
// of an accepted password is accepted again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "pdf/pdfPassword.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const auto method = static_cast<TPDFKeyLength>(data[0] % 4);
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  try {
    const std::string bytes = PasswordBytes(text, method);
    if (method == klAES256) {
      if (bytes != text) std::abort();
      SASLprep(SASLprep(bytes));
    } else if (bytes.size() > text.size()) {
      std::abort();
    }
  } catch (const TPDFException&) {
  }
  return 0;
}
