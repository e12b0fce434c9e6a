#pragma once
// Passwords typed as UTF-8, turned into the bytes each security handler takes.
#include <string>

#include "pdf/pdfTypes.h"

namespace velmora {

// The bytes to set as UserPassword or OwnerPassword for the given method.
// RC4 and AES-128 take single-byte characters: the text becomes Latin-1, and a
// character beyond it raises TPDFException. AES-256 takes UTF-8, which the
// document prepares with SASLprep when it computes its keys; the text is
// returned unchanged once that preparation is known to succeed.
// Text that is not UTF-8 raises TPDFException.
std::string PasswordBytes(const std::string& utf8, TPDFKeyLength keyLength);

// SASLprep (RFC 4013) of UTF-8 text, as AES-256 passwords are prepared.
// Unassigned code points pass unchanged, as they do when a reader prepares the
// typed password. Raises TPDFException for prohibited characters, a broken
// right-to-left run, or text that is not UTF-8.
std::string SASLprep(const std::string& utf8);

} // namespace velmora
