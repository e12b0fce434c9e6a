#pragma once
// Password protection for jpg2pdf: the method and the permissions from the
// options, the passwords read from files or asked on the terminal without
// echo; never from the command line, where other users can read them.
#include <functional>
#include <string>

#include "app/ConvertJob.h"

namespace velmora {

// What the options asked for.
struct TProtectionRequest {
  bool Requested = false; // any of the protection options was given
  TPDFKeyLength Method = klAES256;
  std::string UserPasswordFile, OwnerPasswordFile;
  bool Forbidding = false; // --forbid was given
  TPDFCtiptoOptions Permissions{coPrint,    coModifyStructure, coCopyInformation, coModifyAnnotation,
                                coPrintHi, coFillAnnotation,  coExtractInfo,     coAssemble};
};

// "aes256", "aes128", "rc4-128" or "rc4-40"; an error text otherwise.
std::string ParseEncryptMethod(const std::string& text, TPDFKeyLength& method);
// A comma-separated list of print, copy, modify and annotate, taken away from
// the permissions; an error text for anything else.
std::string ParseForbidList(const std::string& text, TPDFCtiptoOptions& permissions);

struct TProtectionProblem {
  std::string File;   // the file concerned, when there is one
  std::string Reason; // empty: no problem
  bool Usage = false; // the options themselves are at fault
};

// Reads the password files, or asks on the terminal for the user password
// (and, with --forbid, for the owner password) when no file gives it.
// Passwords the method cannot hold are refused (asked again on a terminal).
TProtectionProblem ResolveProtection(const TProtectionRequest& request, TConvertProtection& protection);

// The first line of the file (without its line end); "-" reads standard
// input. Raises EFileError naming the file when it cannot be read or its
// line is unreasonably long.
std::string ReadPasswordFile(const std::string& path);

// A person can be asked: standard input is a terminal and the controlling
// terminal opens.
bool CanPrompt();

// Asks on the controlling terminal, without echo, for the password and then
// for it again; asks anew while the two differ or while check (a reason, or
// empty for a usable password) refuses it. False when the terminal gives no
// more input. An interrupt during the question leaves the echo restored.
bool PromptPassword(const std::string& prompt, const std::function<std::string(const std::string&)>& check,
                    std::string& password);

} // namespace velmora
