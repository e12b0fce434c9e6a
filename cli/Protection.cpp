/*
 * Gets the user and owner passwords that a protected conversion needs, and turns the method and
 * --forbid text into a key length and a permission set. ResolveProtection is the entry point: it
 * resets the result, reads each password from its file when one is named, otherwise asks on
 * /dev/tty when CanPrompt holds, and checks every password with PasswordBytes for the chosen
 * method. While a prompt is open, echo is off and handlers for SIGINT, SIGTERM, SIGHUP and SIGQUIT
 * use the shared gTerminal and gSaved to put the terminal back before the signal takes effect.
 * Problems come back as text, or as a TProtectionProblem whose empty Reason means success.
 */
#include "cli/Protection.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "pdf/pdfPassword.h"
#include "pdf/pdfTypes.h"
#include "platform/Exception.h"

namespace velmora {

namespace {
// Longer lines are not passwords (AES-256 uses 127 bytes, RC4 32).
constexpr std::size_t kLongest = 1024;

// Reads one line from fd; false at the end of input before any line end.
bool ReadLine(int fd, std::string& line, bool& tooLong) {
  // Reading one byte per call takes nothing past the line end from fd.
  line.clear();
  tooLong = false;
  char c;
  for (;;) {
    const ssize_t n = ::read(fd, &c, 1);
    // A read cut short by a signal is retried, not taken as the end of input.
    if (n < 0 && errno == EINTR) continue;
    // At end of input or on an error, text gathered so far still counts as a line, so a last line
    // without a newline is kept; with nothing gathered, false is returned.
    if (n <= 0) return !line.empty();
    if (c == '\n') break;
    // Bytes past 1024 are dropped, but reading goes on to the newline, so the next read starts on
    // a fresh line.
    if (line.size() < kLongest) line += c;
    else tooLong = true;
  }
  // One trailing carriage return is removed, so files with CRLF line ends give the same password.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

// The terminal as it was, for a signal that arrives while echo is off.
int gTerminal = -1;
// The settings saved by tcgetattr, restored both at the normal end of a prompt and by the signal
// handler.
struct termios gSaved {};

// The handler restores the terminal and writes the newline that echo would have shown, then
// restores the default action and raises the signal again, so the process ends as the signal would
// normally end it.
void RestoreAndRaise(int sig) {
  if (gTerminal >= 0) ::tcsetattr(gTerminal, TCSAFLUSH, &gSaved);
  static const char kNewLine[] = "\n";
  if (gTerminal >= 0) (void)!::write(gTerminal, kNewLine, 1);
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

// The result of write is ignored; (void)! silences the warn-unused-result warning.
void Say(int fd, const std::string& text) { (void)!::write(fd, text.data(), text.size()); }

enum TAnswer { anGot, anTooLong, anEnd };

// One answer read without echo.
TAnswer AskOnce(int fd, const std::string& prompt, std::string& answer) {
  Say(fd, prompt);
  bool tooLong = false;
  const bool got = ReadLine(fd, answer, tooLong);
  // With echo off the cursor stays after the prompt, so a newline is written in every case.
  Say(fd, "\n");
  if (!got) return anEnd;
  return tooLong ? anTooLong : anGot;
}
} // namespace

// "-" reads standard input, which is never closed here; only the first line is used, and an empty
// file gives an empty password.
std::string ReadPasswordFile(const std::string& path) {
  int fd = STDIN_FILENO;
  if (path != "-") {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw EFileError(path, std::strerror(errno));
  }
  std::string line;
  bool tooLong = false;
  ReadLine(fd, line, tooLong);
  if (fd != STDIN_FILENO) ::close(fd);
  if (tooLong) throw EFileError(path, "the password line is longer than 1024 bytes");
  return line;
}

// Both checks are needed: standard input must be a terminal, and /dev/tty, where the prompt
// happens, must open.
bool CanPrompt() {
  if (!::isatty(STDIN_FILENO)) return false;
  const int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

bool PromptPassword(const std::string& prompt, const std::function<std::string(const std::string&)>& check,
                    std::string& password) {
  const int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  struct termios quiet {};
  if (::tcgetattr(fd, &gSaved) != 0) {
    ::close(fd);
    return false;
  }
  // gTerminal is set before the handlers are installed, so a signal from then on can restore the
  // terminal.
  gTerminal = fd;
  struct sigaction restore {}, oldInt {}, oldTerm {}, oldHup {}, oldQuit {};
  restore.sa_handler = RestoreAndRaise;
  sigemptyset(&restore.sa_mask);
  ::sigaction(SIGINT, &restore, &oldInt);
  ::sigaction(SIGTERM, &restore, &oldTerm);
  ::sigaction(SIGHUP, &restore, &oldHup);
  ::sigaction(SIGQUIT, &restore, &oldQuit);
  quiet = gSaved;
  // Only the echo flags are cleared; canonical mode stays on, so reads return once Enter is
  // pressed.
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
  ::tcsetattr(fd, TCSAFLUSH, &quiet);

  bool ok = false;
  std::string first, second;
  // A line that is too long, a refusal or a mismatch asks again; only end of input leaves the loop
  // with ok false.
  for (;;) {
    TAnswer answer = AskOnce(fd, prompt, first);
    if (answer == anEnd) break;
    if (answer == anTooLong) {
      Say(fd, "That is longer than 1024 bytes; try again.\n");
      continue;
    }
    // check returns an empty string for an accepted password, or the reason it refuses one.
    if (const std::string reason = check(first); !reason.empty()) {
      Say(fd, reason + "; try again.\n");
      continue;
    }
    answer = AskOnce(fd, "Repeat it: ", second);
    if (answer == anEnd) break;
    // A repeat that is too long is reported as a mismatch.
    if (answer == anTooLong || first != second) {
      Say(fd, "The two passwords differ; try again.\n");
      continue;
    }
    password = first;
    ok = true;
    break;
  }
  // Forget the typed text as far as we can.
  std::fill(first.begin(), first.end(), '\0');
  // Both copies are zeroed in every case, whether or not a password was accepted.
  std::fill(second.begin(), second.end(), '\0');
  ::tcsetattr(fd, TCSAFLUSH, &gSaved);
  ::sigaction(SIGINT, &oldInt, nullptr);
  ::sigaction(SIGTERM, &oldTerm, nullptr);
  ::sigaction(SIGHUP, &oldHup, nullptr);
  ::sigaction(SIGQUIT, &oldQuit, nullptr);
  // gTerminal is cleared after the terminal is restored, so a later signal leaves the terminal
  // alone.
  gTerminal = -1;
  ::close(fd);
  return ok;
}

// Names must match exactly and are case-sensitive: "aes256" gives klAES256, and "AES256" is
// refused.
std::string ParseEncryptMethod(const std::string& text, TPDFKeyLength& method) {
  static const std::pair<const char*, TPDFKeyLength> kMethods[] = {
      {"aes256", klAES256}, {"aes128", klAES128}, {"rc4-128", kl128}, {"rc4-40", kl40}};
  for (const auto& [name, value] : kMethods)
    if (text == name) {
      method = value;
      return {};
    }
  return "unknown encryption method '" + text + "' (aes256, aes128, rc4-128 or rc4-40)";
}

// The text is a comma-separated list, and each word excludes its pair of options. For
// "print,copy", start moves from 0 to 6 to 11 and the loop stops; empty text or a trailing comma
// yields an empty word, which is refused.
std::string ParseForbidList(const std::string& text, TPDFCtiptoOptions& permissions) {
  static const struct {
    const char* name;
    TPDFCriptoOption first, second;
  } kRights[] = {
      {"print", coPrint, coPrintHi},
      {"copy", coCopyInformation, coCopyInformation}, // extraction for accessibility stays allowed
      {"modify", coModifyStructure, coAssemble},
      {"annotate", coModifyAnnotation, coFillAnnotation},
  };
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(start, end - start);
    bool known = false;
    for (const auto& right : kRights)
      if (word == right.name) {
        permissions.Exclude(right.first).Exclude(right.second);
        known = true;
      }
    if (!known) return "unknown permission '" + word + "' for --forbid (print, copy, modify, annotate)";
    start = end + 1;
  }
  return {};
}

// When protection is not requested, protection stays default-constructed and an empty problem is
// returned.
TProtectionProblem ResolveProtection(const TProtectionRequest& request, TConvertProtection& protection) {
  protection = TConvertProtection();
  if (!request.Requested) return {};
  protection.Enabled = true;
  protection.Method = request.Method;
  protection.Permissions = request.Permissions;
  // Both passwords cannot come from standard input, since only one line is read from it.
  if (!request.UserPasswordFile.empty() && request.UserPasswordFile == request.OwnerPasswordFile &&
      request.UserPasswordFile == "-")
    return {"", "standard input can give only one of the two passwords", true};
  // A password is accepted when PasswordBytes accepts it for the method; otherwise the exception's
  // message becomes the reason.
  auto refusal = [&](const std::string& password) {
    try {
      PasswordBytes(password, request.Method);
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
    return std::string();
  };
  auto fromFile = [&](const std::string& file, std::string& password) -> TProtectionProblem {
    try {
      password = ReadPasswordFile(file);
    } catch (const EFileError& e) {
      return {file, e.Reason(), false};
    }
    if (std::string reason = refusal(password); !reason.empty()) return {file, reason, false};
    return {};
  };
  // Whether a terminal prompt is possible is checked once and used for both passwords.
  const bool canAsk = CanPrompt();
  if (!request.UserPasswordFile.empty()) {
    if (auto problem = fromFile(request.UserPasswordFile, protection.UserPassword); !problem.Reason.empty())
      return problem;
  } else if (canAsk) {
    if (!PromptPassword("Password to open the PDF (empty for none): ", refusal, protection.UserPassword))
      return {"", "no password was given", false};
  } else {
    return {"", "a password is needed: give --user-password-file FILE, or run on a terminal to be asked", true};
  }
  // Without a file, the owner password is asked for only when something is forbidden and a
  // terminal is available; otherwise it stays empty.
  if (!request.OwnerPasswordFile.empty()) {
    if (auto problem = fromFile(request.OwnerPasswordFile, protection.OwnerPassword); !problem.Reason.empty())
      return problem;
  } else if (request.Forbidding && canAsk) {
    if (!PromptPassword("Owner password, to lift the restrictions (empty for one nobody knows): ", refusal,
                        protection.OwnerPassword))
      return {"", "no password was given", false};
  }
  return {};
}

} // namespace velmora
