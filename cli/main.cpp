// jpg2pdf: JPEG pictures into one PDF, one picture per page.
#include <cstring>
#include <iostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "app/ConvertJob.h"
#include "app/FileFolderUtils.h"
#include "platform/FileUtils.h"

using namespace velmora;

namespace {

const char* const kVersion = "1.1 (build 1.1.2.6)";

void PrintHelp() {
  std::cout <<
      R"(Usage: jpg2pdf -o OUTPUT.pdf [options] PICTURE|FOLDER...

Writes the JPEG pictures into one PDF file, one picture per page, in the order
given. Each page is 310 x 310 points with the picture stretched into the
300 x 300 square in its middle; the JPEG data is copied into the file
unchanged. A folder adds its .jpg files (any letter case; not .jpeg): the
files of a folder in name order, then its sub-folders, depth first; hidden
entries and links to folders are skipped.

Options:
  -o, --output FILE   the PDF file to write (required); an existing file is
                      replaced only when the new one is complete
  -t, --title TEXT    the document's title and subject
                      (default: the output's file name without extension)
      --open          open the finished file in the desktop's PDF viewer
  -q, --quiet         no progress and no summary on standard error
  -h, --help          show this help and exit
      --version       show the version and exit

Exit status: 0 when the file was written, 1 when the conversion failed,
2 on a usage error. Errors are reported as "jpg2pdf: FILE: reason".
)";
}

int Usage(const std::string& message) {
  std::cerr << "jpg2pdf: " << message << "\nTry 'jpg2pdf --help' for more information.\n";
  return 2;
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

int main(int argc, char** argv) {
  std::string output, title;
  bool haveTitle = false, open = false, quiet = false;
  std::vector<std::string> inputs;
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&](const std::string& name) -> const char* {
      if (i + 1 >= argc) return nullptr;
      (void)name;
      return argv[++i];
    };
    if (options && arg == "--") {
      options = false;
    } else if (options && (arg == "-h" || arg == "--help")) {
      PrintHelp();
      return 0;
    } else if (options && arg == "--version") {
      std::cout << "jpg2pdf " << kVersion << "\n";
      return 0;
    } else if (options && (arg == "-o" || arg == "--output")) {
      const char* v = value(arg);
      if (v == nullptr) return Usage("option '" + arg + "' needs a file name");
      output = v;
    } else if (options && arg.rfind("--output=", 0) == 0) {
      output = arg.substr(9);
    } else if (options && (arg == "-t" || arg == "--title")) {
      const char* v = value(arg);
      if (v == nullptr) return Usage("option '" + arg + "' needs a text");
      title = v;
      haveTitle = true;
    } else if (options && arg.rfind("--title=", 0) == 0) {
      title = arg.substr(8);
      haveTitle = true;
    } else if (options && arg == "--open") {
      open = true;
    } else if (options && (arg == "-q" || arg == "--quiet")) {
      quiet = true;
    } else if (options && arg.size() > 1 && arg[0] == '-') {
      return Usage("unknown option '" + arg + "'");
    } else {
      inputs.push_back(arg);
    }
  }
  if (output.empty()) return Usage("no output file given (use -o FILE)");
  if (inputs.empty()) return Usage("no pictures given");

  std::vector<std::string> pictures;
  for (const auto& input : inputs) {
    if (IsFolder(input)) {
      const std::size_t before = pictures.size();
      FindFiles(input, {".jpg"}, pictures);
      if (pictures.size() == before && !quiet) std::cerr << "jpg2pdf: " << input << ": no .jpg files in this folder\n";
    } else {
      pictures.push_back(input);
    }
  }
  if (pictures.empty()) {
    std::cerr << "jpg2pdf: no pictures to convert\n";
    return 1;
  }

  std::string docTitle = TrimTitle(haveTitle ? title : std::string());
  if (docTitle.empty()) docTitle = ExtractFileBaseName(output);

  const bool progress = !quiet && ::isatty(STDERR_FILENO);
  TConvertOptions jobOptions;
  jobOptions.AutoLaunch = open;
  // The command line reports failures on standard error, in its own format.
  jobOptions.FailureToStdout = false;
  if (progress) {
    jobOptions.OnProgress = [](int done, int total, const std::string& file) {
      if (done < total)
        std::cerr << "\r\033[K[" << done + 1 << "/" << total << "] " << ExtractFileName(file) << std::flush;
      else
        std::cerr << "\r\033[K" << std::flush;
      return true;
    };
  }
  TConvertResult result = ConvertToPDF(output, docTitle, pictures, jobOptions);
  if (!result.Success) {
    if (progress) std::cerr << "\r\033[K";
    std::cerr << "jpg2pdf: " << result.File << ": " << result.Message << "\n";
    return 1;
  }
  if (progress) std::cerr << "jpg2pdf: wrote " << output << " (" << result.Pages << " page" << (result.Pages == 1 ? "" : "s") << ")\n";
  return 0;
}
