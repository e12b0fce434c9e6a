// jpg2pdf: JPEG pictures into one PDF, one picture per page.
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "app/ConvertJob.h"
#include "app/FileFolderUtils.h"
#include "cli/Protection.h"
#include "platform/FileUtils.h"
#include "platform/Shell.h"

using namespace velmora;

namespace {

const char* const kVersion = "1.1 (build 1.1.2.6)";

void PrintHelp() {
  std::cout <<
      R"(Usage: jpg2pdf -o OUTPUT.pdf [options] [--] PICTURE|FOLDER...

Writes the JPEG pictures into one PDF file, one picture per page, in the order
given. The JPEG data is copied into the file unchanged; each picture is shown
upright as its EXIF orientation says. By default each page is 310 x 310 points
with the picture stretched into the 300 x 300 square in its middle. A folder
adds its .jpg files (any letter case; not .jpeg): the files of a folder in name
order, then its sub-folders, depth first; hidden entries and links to folders
are skipped.

Options:
  -o, --output FILE      the PDF file to write (required); an existing file is
                         replaced only when the new one is complete, keeping
                         its permissions; a symbolic link keeps pointing at it
  -t, --title TEXT       the document's title and subject
                         (default: the output's file name without extension)
      --page-size SIZE   square (310 x 310 points, the default), a4, letter,
                         picture (each page the size of its picture at the
                         picture's resolution, 72 dpi when it gives none), or
                         WIDTHxHEIGHT with a unit pt (default), mm, cm or in,
                         e.g. 210x297mm or 4x6in
      --fit MODE         how a picture fills the page inside the margins:
                         stretch (the default; proportions ignored), contain
                         (whole picture, proportions kept, centred) or cover
                         (page filled, proportions kept, the overhang cut off)
      --margin LENGTH    blank space on every side (default 5pt), with a unit
                         as for --page-size
      --ignore-orientation
                         place the stored pixels as they are, ignoring the
                         EXIF orientation
      --encrypt METHOD   protect the file with a password: aes256 (the
                         default), aes128, rc4-128 or rc4-40
      --user-password-file FILE
                         the password that opens the file: the first line of
                         FILE ("-": standard input); implies --encrypt aes256
      --owner-password-file FILE
                         the password that lifts the restrictions; without
                         it the owner password is random and nobody knows it
      --forbid LIST      what the user password does not allow, any of
                         print, copy, modify, annotate, comma-separated
      --open             open the finished file in the desktop's PDF viewer
  -q, --quiet            no progress and no summary on standard error
  -h, --help             show this help and exit
      --version          show the version and exit

Passwords are never taken from the command line, where other users could
read them: they come from files or, when standard input is a terminal, are
asked for twice without echo (the user password always, an empty answer for
none; the owner password when --forbid is given). AES-256 takes any Unicode
password (prepared with SASLprep); the other methods only Latin-1 characters.

Options and their values may be written as -oFILE, -o FILE, --output=FILE or
--output FILE. "--" ends the options. A picture cannot be read from standard
input: name a file called "-" as ./- .

Exit status: 0 when the file was written, 1 when the conversion failed,
2 on a usage error, 128 + the signal's number when interrupted (130 for
Ctrl-C, 143 for SIGTERM); an interrupted run leaves nothing behind.
Errors are reported as "jpg2pdf: FILE: reason".
)";
}

// ---------------------------------------------------------------- options

struct TSettings {
  std::string Output;
  std::string Title;
  // Set by --title even with an empty text; an empty trimmed title still falls back to the
  // output's base name in main.
  bool HaveTitle = false;
  bool Open = false;
  bool Quiet = false;
  TConvertOptions Job;
  TProtectionRequest Protection;
  // -1 means go on; 0 is set by --help or --version, which ParseArguments returns at once.
  int ExitNow = -1; // set by --help and --version
};

// One command-line option. Apply gets the value (empty for a flag) and
// returns an error text, empty when the value was taken.
struct TOption {
  char Short;        // 0: none
  const char* Long;  // without the leading "--"
  const char* Needs; // what the value is, for messages; nullptr: a flag
  std::function<std::string(TSettings&, const std::string&)> Apply;
};

// The page-size parser's error text is passed back as it is; empty means the size was taken.
std::string SetLayoutSize(TSettings& s, const std::string& v) {
  return ParsePageSize(v, s.Job.Layout.PageWidth, s.Job.Layout.PageHeight);
}

// Built once on first use. Long names must match exactly, with no abbreviations; only o, t, q and
// h have short letters.
const std::vector<TOption>& Options() {
  static const std::vector<TOption> options = {
      {'o', "output", "a file name",
       [](TSettings& s, const std::string& v) -> std::string {
         if (v == "-")
           return "writing the PDF to standard output is not supported; give a "
                  "file name";
         if (v.empty()) return "option '--output' needs a file name";
         s.Output = v;
         return {};
       }},
      {'t', "title", "a text",
       [](TSettings& s, const std::string& v) {
         s.Title = v;
         s.HaveTitle = true;
         return std::string();
       }},
      {0, "page-size", "a size", SetLayoutSize},
      {0, "fit", "a mode", [](TSettings& s, const std::string& v) { return ParseFit(v, s.Job.Layout.Fit); }},
      {0, "margin", "a length", [](TSettings& s, const std::string& v) { return ParseLength(v, s.Job.Layout.Margin); }},
      {0, "ignore-orientation", nullptr,
       [](TSettings& s, const std::string&) {
         s.Job.ApplyOrientation = false;
         return std::string();
       }},
      {0, "encrypt", "a method",
       [](TSettings& s, const std::string& v) {
         // Requested is set even when the method is refused, but the refusal ends parsing with a
         // usage error anyway.
         s.Protection.Requested = true;
         return ParseEncryptMethod(v, s.Protection.Method);
       }},
      {0, "user-password-file", "a file name",
       [](TSettings& s, const std::string& v) -> std::string {
         if (v.empty()) return "option '--user-password-file' needs a file name";
         s.Protection.Requested = true;
         s.Protection.UserPasswordFile = v;
         return {};
       }},
      {0, "owner-password-file", "a file name",
       [](TSettings& s, const std::string& v) -> std::string {
         if (v.empty()) return "option '--owner-password-file' needs a file name";
         s.Protection.Requested = true;
         s.Protection.OwnerPasswordFile = v;
         return {};
       }},
      {0, "forbid", "a list",
       [](TSettings& s, const std::string& v) {
         s.Protection.Requested = true;
         // Forbidding, not the list itself, is what makes ResolveProtection ask for an owner
         // password.
         s.Protection.Forbidding = true;
         return ParseForbidList(v, s.Protection.Permissions);
       }},
      {0, "open", nullptr,
       [](TSettings& s, const std::string&) {
         s.Open = true;
         return std::string();
       }},
      {'q', "quiet", nullptr,
       [](TSettings& s, const std::string&) {
         s.Quiet = true;
         return std::string();
       }},
      {'h', "help", nullptr,
       [](TSettings& s, const std::string&) {
         // The help is printed at once; setting ExitNow stops parsing, so no later argument is
         // looked at.
         PrintHelp();
         s.ExitNow = 0;
         return std::string();
       }},
      {0, "version", nullptr,
       [](TSettings& s, const std::string&) {
         std::cout << "jpg2pdf " << kVersion << "\n";
         s.ExitNow = 0;
         return std::string();
       }},
  };
  return options;
}

int Usage(const std::string& message) {
  std::cerr << "jpg2pdf: " << message << "\nTry 'jpg2pdf --help' for more information.\n";
  return 2;
}

// Parses argv into settings and inputs; returns an exit status to stop with,
// or -1 to go on.
int ParseArguments(int argc, char** argv, TSettings& settings, std::vector<std::string>& inputs) {
  // Gives 2 on an option error, otherwise ExitNow: 0 to stop successfully, -1 to go on.
  auto apply = [&](const TOption& option, const std::string& value) {
    std::string error = option.Apply(settings, value);
    if (!error.empty()) return Usage(error);
    return settings.ExitNow;
  };
  bool optionsEnd = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Anything after "--", anything shorter than two characters, or anything not starting with '-'
    // is an input. A lone "-" is refused here even after "--", which is why ./- is needed.
    if (optionsEnd || arg.size() < 2 || arg[0] != '-') {
      if (arg == "-")
        return Usage("'-': reading pictures from standard input is not "
                     "supported (for a file named -, write ./-)");
      inputs.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnd = true;
      continue;
    }
    if (arg[1] == '-') {
      const std::size_t eq = arg.find('=');
      // The name runs up to the first '=' only, so "--output=a=b" gives the option output with the
      // value "a=b".
      const std::string name = arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
      const TOption* option = nullptr;
      for (const auto& o : Options())
        if (name == o.Long) option = &o;
      if (option == nullptr) return Usage("unknown option '--" + name + "'");
      std::string value;
      if (option->Needs == nullptr) {
        if (eq != std::string::npos) return Usage("option '--" + name + "' takes no value");
      } else if (eq != std::string::npos) {
        value = arg.substr(eq + 1);
      } else if (i + 1 < argc) {
        // The next argument is taken even when it begins with '-': "--title -x" sets the title to
        // "-x".
        value = argv[++i];
      } else {
        return Usage("option '--" + name + "' needs " + option->Needs);
      }
      if (int rc = apply(*option, value); rc >= 0) return rc;
      continue;
    }
    // Short options, possibly grouped (-qo FILE); a value may follow at once.
    for (std::size_t k = 1; k < arg.size(); ++k) {
      const TOption* option = nullptr;
      for (const auto& o : Options())
        if (o.Short != 0 && o.Short == arg[k]) option = &o;
      if (option == nullptr) return Usage("unknown option '-" + std::string(1, arg[k]) + "'");
      std::string value;
      if (option->Needs != nullptr) {
        if (k + 1 < arg.size())
          value = arg.substr(k + 1);
        else if (i + 1 < argc)
          value = argv[++i];
        else
          return Usage("option '-" + std::string(1, arg[k]) + "' needs " + option->Needs);
        k = arg.size();
      }
      if (int rc = apply(*option, value); rc >= 0) return rc;
    }
  }
  return -1;
}

// stat follows symbolic links, so a link to a folder counts as a folder here. A path that cannot
// be examined is passed on as a picture.
bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// ---------------------------------------------------------------- progress

// Columns of the terminal on standard error.
std::size_t TerminalWidth() {
  // The size reported for standard error comes first, then COLUMNS if it lies between 1 and 9999,
  // then 80.
  winsize ws {};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
  if (const char* columns = std::getenv("COLUMNS")) {
    const long n = std::strtol(columns, nullptr, 10);
    if (n > 0 && n < 10000) return static_cast<std::size_t>(n);
  }
  return 80;
}

// Characters of UTF-8 text (continuation bytes do not count).
std::size_t Columns(const std::string& text) {
  // Counts every byte that is not a continuation byte (10xxxxxx), so "é" (2 bytes) counts 1; wide
  // characters also count only 1.
  std::size_t n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// The first count characters of UTF-8 text, or the last ones.
std::string Take(const std::string& text, std::size_t count, bool fromEnd) {
  // From the front, the loop goes past count lead bytes and then past the continuation bytes of
  // the last character, stopping at the next lead byte. For example, "aéb" with count 2 gives "aé"
  // (3 bytes).
  if (!fromEnd) {
    std::size_t i = 0, seen = 0;
    while (i < text.size() && (seen < count || (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)) {
      if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++seen;
      if (seen > count) break;
      ++i;
    }
    return text.substr(0, i);
  }
  // From the end, it steps back until count lead bytes are seen; it stops on a lead byte, so no
  // character is split.
  std::size_t i = text.size(), seen = 0;
  while (i > 0 && seen < count) {
    --i;
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++seen;
  }
  return text.substr(i);
}

// "[k/N] name", at most width - 1 columns so that the cursor never wraps;
// a long name loses its middle.
std::string ProgressLine(int done, int total, const std::string& name, std::size_t width) {
  const std::string head = "[" + std::to_string(done) + "/" + std::to_string(total) + "] ";
  // room is what remains for the name after the head and one spare column.
  const std::size_t room = width > Columns(head) + 1 ? width - 1 - Columns(head) : 0;
  if (Columns(name) <= room) return head + name;
  // With fewer than 5 columns for the name, there is no room for "..." plus some of the name, so
  // only the head is shown, cut to width - 1.
  if (room < 5) return Take(head, width > 1 ? width - 1 : 0, false);
  // Three columns go to "...", and the front keeps the larger half. For example, with width 20 and
  // head "[3/10] " (7), room is 12 and keep is 9: 5 characters in front and 4 at the back, 19
  // columns in all.
  const std::size_t keep = room - 3;
  return head + Take(name, keep - keep / 2, false) + "..." + Take(name, keep / 2, true);
}

// ---------------------------------------------------------------- signals

volatile sig_atomic_t gProgressShown = 0;

// Registered temporary files are removed, the progress line is cleared if one is showing, and the
// process ends with _exit(128 + sig) (130 for SIGINT, 2). _exit skips atexit handlers and static
// destructors.
void OnStopSignal(int sig) {
  // Only async-signal-safe calls in here.
  RemoveTrackedTempFiles();
  // Set and cleared by the progress callback in main; it is a volatile sig_atomic_t so that it can
  // be read here.
  if (gProgressShown) {
    static const char kClear[] = "\r\033[K";
    (void)!::write(STDERR_FILENO, kClear, sizeof kClear - 1);
  }
  // sizeof - 1 leaves out the terminating NUL.
  static const char kMessage[] = "jpg2pdf: interrupted; nothing was written\n";
  (void)!::write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
  ::_exit(128 + sig);
}

void InstallStopHandlers() {
  // sa_flags stays 0 and the mask is empty; the handler never returns, because it ends the
  // process.
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old {};
    ::sigaction(sig, nullptr, &old);
    // A run started in the background with interrupts ignored keeps them so.
    if (old.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(sig, &action, nullptr);
  }
}

// ---------------------------------------------------------------- viewer

// Opens the file in the desktop's viewer; false when none could be started.
// The launcher hands the file over and ends at once on most desktops; one
// still running after a few seconds has started the viewer itself.
bool OpenInViewer(const std::string& file) {
  // Started is -1 while unknown, 0 when nothing could be started and 1 when a viewer started.
  struct TState {
    std::mutex Lock;
    std::condition_variable Done;
    int Started = -1;
  };
  // Shared with the callback so that the state outlives this function if ShellOpen reports after
  // the wait has given up.
  auto state = std::make_shared<TState>();
  ShellOpen(file, [state](bool started) {
    std::lock_guard<std::mutex> lock(state->Lock);
    state->Started = started ? 1 : 0;
    state->Done.notify_all();
  });
  std::unique_lock<std::mutex> lock(state->Lock);
  // The predicate covers a callback that ran before the wait and any spurious wake-up. After 3
  // seconds Started may still be -1, and that counts as started.
  state->Done.wait_for(lock, std::chrono::seconds(3), [&] { return state->Started >= 0; });
  return state->Started != 0;
}

} // namespace

int main(int argc, char** argv) {
  TSettings settings;
  std::vector<std::string> inputs;
  // Help, version or a usage error ends the run here with its status.
  if (int rc = ParseArguments(argc, argv, settings, inputs); rc >= 0) return rc;
  if (settings.Output.empty()) return Usage("no output file given (use -o FILE)");
  if (inputs.empty()) return Usage("no pictures given");
  if (const std::string bad = CheckLayout(settings.Job.Layout); !bad.empty()) return Usage(bad);
  // Asked before any work, so that a person at the terminal answers at once.
  if (const TProtectionProblem problem = ResolveProtection(settings.Protection, settings.Job.Protection);
      !problem.Reason.empty()) {
    // Faults in the options exit with 2 and the usage hint; a file that could not be read, or a
    // prompt that failed, exits with 1.
    if (problem.Usage) return Usage(problem.Reason);
    std::cerr << "jpg2pdf: " << (problem.File.empty() ? "" : problem.File + ": ") << problem.Reason << "\n";
    return 1;
  }

  std::vector<std::string> pictures;
  for (const auto& input : inputs) {
    // An empty folder only warns, unless quiet; the run fails only when no picture is left at all.
    if (IsFolder(input)) {
      const std::size_t before = pictures.size();
      FindFiles(input, {".jpg"}, pictures);
      if (pictures.size() == before && !settings.Quiet)
        std::cerr << "jpg2pdf: " << input << ": no .jpg files in this folder\n";
    } else {
      pictures.push_back(input);
    }
  }
  if (pictures.empty()) {
    std::cerr << "jpg2pdf: no pictures to convert\n";
    return 1;
  }

  std::string docTitle = TrimTitle(settings.HaveTitle ? settings.Title : std::string());
  if (docTitle.empty()) docTitle = ExtractFileBaseName(settings.Output);

  // Progress, and the summary below, appear only when standard error is a terminal and --quiet is
  // not given.
  const bool progress = !settings.Quiet && ::isatty(STDERR_FILENO);
  TConvertOptions& job = settings.Job;
  // The viewer is started below, where a failure can be told.
  job.AutoLaunch = false;
  // The command line reports failures on standard error, in its own format.
  job.FailureToStdout = false;
  if (progress) {
    // done counts the pictures finished, so the line shows the one being worked on (done + 1);
    // when done reaches total, the line is cleared.
    job.OnProgress = [](int done, int total, const std::string& file) {
      if (done < total) {
        std::cerr << "\r\033[K" << ProgressLine(done + 1, total, ExtractFileName(file), TerminalWidth()) << std::flush;
        gProgressShown = 1;
      } else {
        std::cerr << "\r\033[K" << std::flush;
        gProgressShown = 0;
      }
      return true;
    };
  }
  // Installed only after the password questions, just before files are written, so the handler
  // finds temporary files to remove.
  InstallStopHandlers();
  TConvertResult result = ConvertToPDF(settings.Output, docTitle, pictures, job);
  if (!result.Success) {
    // Clears any progress line so that the error starts on a clean line.
    if (progress) std::cerr << "\r\033[K";
    std::cerr << "jpg2pdf: " << result.File << ": " << result.Message << "\n";
    return 1;
  }
  if (progress)
    std::cerr << "jpg2pdf: wrote " << settings.Output << " (" << result.Pages << " page"
              << (result.Pages == 1 ? "" : "s") << ")\n";
  if (settings.Open) {
    // A viewer that cannot be started only warns; the exit status stays 0 because the file was
    // written.
    if (!OpenInViewer(settings.Output))
      std::cerr << "jpg2pdf: " << settings.Output << ": no PDF viewer could be started\n";
  }
  return 0;
}
