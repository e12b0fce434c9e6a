// jpg2pdf's password protection: the four methods and the permissions as
// qpdf reports them, pages that poppler and MuPDF render as in the plain
// file, passwords from files or from a terminal (no echo, asked again on a
// mismatch), and no password in the arguments, the messages or the file.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/TestSupport.h"

using namespace velmora::test;

namespace {

const std::string kJpg2pdf = VELMORA_JPG2PDF;

class Jpg2pdfEncrypt : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char* tool : {"qpdf", "pdftoppm", "mutool"})
      if (!HaveProgram(tool)) GTEST_SKIP() << tool << " is not installed";
    // Two pictures, 40 x 30 and 48 x 30, end every Convert command, so each output has the two
    // pages that Render expects.
    for (int i = 0; i < 2; ++i) {
      pictures += " " + Quote(dir / ("p" + std::to_string(i) + ".jpg"));
      WriteFile(dir / ("p" + std::to_string(i) + ".jpg"), MakeJpeg(40 + 8 * i, 30));
    }
  }
  // Never a terminal on standard input: nobody can be asked.
  RunResult Convert(const std::string& args) {
    // Standard input comes from /dev/null, so the program can never prompt.
    return velmora::test::Run(Quote(kJpg2pdf) + " -q " + args + pictures + " < /dev/null");
  }
  std::string PasswordFile(const std::string& name, const std::string& line) {
    WriteFile(dir / name, line);
    // Returns the quoted path, ready to append to a command line.
    return Quote(dir / name);
  }
  TempDir dir;
  std::string pictures;
};

// The terminal session of one run: what it printed, and how it ended.
struct TerminalRun {
  std::string Output;
  // Stays -1 until the child is waited for, and also when forkpty fails.
  int ExitCode = -1;
};

// Runs jpg2pdf on a pseudo-terminal and answers each prompt (a text the
// output ends with) in turn.
TerminalRun RunOnTerminal(const std::vector<std::string>& args,
                          const std::vector<std::pair<std::string, std::string>>& answers) {
  TerminalRun run;
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    // On the child side the pseudo-terminal is standard input and output, and exit code 127
    // reports that execv failed.
    std::vector<char*> argv{const_cast<char*>(kJpg2pdf.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(kJpg2pdf.c_str(), argv.data());
    ::_exit(127);
  }
  if (pid < 0) return run;
  // next indexes the awaited answer, and seen is where the search for its prompt starts. A
  // repeated prompt such as "Repeat it: " therefore matches its next appearance, not one already
  // answered.
  std::size_t next = 0, seen = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (std::chrono::steady_clock::now() > deadline) break;
    // Polls in 200 ms steps, so the 60-second deadline is checked even while the program prints
    // nothing.
    if (::poll(&p, 1, 200) <= 0) continue;
    char buffer[512];
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) break; // the program closed the terminal
    run.Output.append(buffer, static_cast<std::size_t>(n));
    // Several prompts can arrive in one read, so each is answered in turn before reading again.
    while (next < answers.size()) {
      const auto at = run.Output.find(answers[next].first, seen);
      if (at == std::string::npos) break;
      seen = at + answers[next].first.size();
      const std::string line = answers[next].second + "\n";
      (void)!::write(master, line.data(), line.size());
      ++next;
    }
  }
  int status = 0;
  // Only a run past the deadline is killed, and waitpid reaps the child either way.
  if (std::chrono::steady_clock::now() > deadline) ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  ::close(master);
  // A killed child reports 128 plus the signal number, as a shell does.
  run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

// Renders every page with poppler and MuPDF; the concatenated pictures.
std::string Render(const std::string& pdf, const std::string& password, const std::string& prefix) {
  // Each renderer takes the password through its own option, and none is passed for the plain
  // file.
  const std::string upw = password.empty() ? "" : " -upw " + Quote(password);
  const std::string mpw = password.empty() ? "" : " -p " + Quote(password);
  EXPECT_EQ(velmora::test::Run("pdftoppm -r 30" + upw + " " + Quote(pdf) + " " + Quote(prefix)).ExitCode, 0);
  EXPECT_EQ(velmora::test::Run("mutool draw -q -r 30" + mpw + " -o " + Quote(prefix + "-m%d.ppm") + " " + Quote(pdf))
                .ExitCode,
            0);
  std::string all;
  // pdftoppm names its pages -1 and -2, and mutool writes -m1 and -m2 from the pattern. Joining
  // all four lets one string comparison cover both renderers and both pages.
  for (const char* page : {"-1.ppm", "-2.ppm", "-m1.ppm", "-m2.ppm"}) {
    const std::string bytes = ReadFile(prefix + page);
    EXPECT_FALSE(bytes.empty()) << prefix << page;
    all += bytes;
  }
  return all;
}

} // namespace

TEST_F(Jpg2pdfEncrypt, EachMethodLocksTheFileAndKeepsThePages) {
  ASSERT_EQ(Convert("-o " + Quote(dir / "plain.pdf")).ExitCode, 0);
  const std::string plainPages = Render(dir / "plain.pdf", "", dir / "plain");
  const std::string user = "sommer 2026", owner = "schl\xC3\xBCssel"; // the owner password is Latin-1 text
  const std::string userFile = PasswordFile("user.txt", user + "\n");
  // The two files use different line endings, and both endings must be stripped from the password.
  const std::string ownerFile = PasswordFile("owner.txt", owner + "\r\n");
  const struct {
    const char* option; // none: the default
    const char* revision;
    const char* forbid;
    const char* permissions[2]; // as qpdf words them
  } cases[] = {
      {nullptr, "R = 6", "print,copy", {"print low resolution: not allowed", "extract for any purpose: not allowed"}},
      {"aes256", "R = 6", "modify,annotate", {"modify other: not allowed", "modify annotations: not allowed"}},
      {"aes128", "R = 4", "print", {"print high resolution: not allowed", "extract for any purpose: allowed"}},
      {"rc4-128", "R = 3", "copy", {"extract for any purpose: not allowed", "print high resolution: allowed"}},
      {"rc4-40", "R = 2", "annotate", {"modify annotations: not allowed", "print low resolution: allowed"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option ? c.option : "default");
    const std::string out = dir / "locked.pdf";
    // Without an option the default method applies, which the table expects to be revision 6, as
    // with aes256.
    const std::string method = c.option ? std::string(" --encrypt ") + c.option : "";
    const RunResult r = Convert("-o " + Quote(out) + method + " --user-password-file " + userFile +
                                " --owner-password-file " + ownerFile + " --forbid " + c.forbid);
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    // RC4 takes Latin-1 bytes, AES-256 UTF-8.
    const bool utf8 = c.revision == std::string("R = 6");
    const std::string ownerTyped = utf8 ? owner : "schl\xFCssel";
    const RunResult asUser =
        velmora::test::Run("qpdf --password-mode=bytes --show-encryption --password=" + Quote(user) + " " + Quote(out));
    ASSERT_EQ(asUser.ExitCode, 0) << asUser.Err;
    EXPECT_NE(asUser.Out.find(c.revision), std::string::npos) << asUser.Out;
    EXPECT_NE(asUser.Out.find("Supplied password is user password"), std::string::npos) << asUser.Out;
    for (const char* p : c.permissions) EXPECT_NE(asUser.Out.find(p), std::string::npos) << p << "\n" << asUser.Out;
    const RunResult asOwner = velmora::test::Run("qpdf --password-mode=bytes --show-encryption --password=" +
                                                 Quote(ownerTyped) + " " + Quote(out));
    EXPECT_NE(asOwner.Out.find("Supplied password is owner password"), std::string::npos) << asOwner.Out;
    // Without a password qpdf must fail on the file. With the user password it must pass.
    EXPECT_NE(velmora::test::Run("qpdf --check " + Quote(out)).ExitCode, 0) << "opens without a password";
    EXPECT_EQ(velmora::test::Run("qpdf --check --password=" + Quote(user) + " " + Quote(out)).ExitCode, 0);
    EXPECT_TRUE(Render(out, user, dir / "locked") == plainPages) << "pages differ from the plain file";
    const std::string bytes = ReadFile(out);
    // The file must hold neither password in either encoding, nor the first word of the user
    // password alone.
    for (const std::string& secret : {user, owner, ownerTyped, std::string("sommer")})
      EXPECT_EQ(bytes.find(secret), std::string::npos) << "password in the file";
  }
}

TEST_F(Jpg2pdfEncrypt, PasswordsNeverComeFromTheCommandLine) {
  const std::string out = dir / "out.pdf";
  // Each of these options must be refused as a usage error with exit code 2, and the value must
  // not be repeated.
  for (const char* option : {"--user-password=hunter2", "--password=hunter2", "--owner-password=hunter2"}) {
    const RunResult r = Convert("-o " + Quote(out) + " " + option);
    EXPECT_EQ(r.ExitCode, 2) << option;
    EXPECT_EQ((r.Out + r.Err).find("hunter2"), std::string::npos) << r.Err;
  }
  // Nobody to ask and no file: a usage error, and no file.
  const RunResult r = Convert("-o " + Quote(out) + " --encrypt aes256");
  EXPECT_EQ(r.ExitCode, 2);
  EXPECT_NE(r.Err.find("--user-password-file"), std::string::npos) << r.Err;
  EXPECT_FALSE(std::filesystem::exists(out));
  const RunResult help = velmora::test::Run(Quote(kJpg2pdf) + " --help");
  for (const char* option : {"--encrypt", "--user-password-file", "--owner-password-file", "--forbid"})
    EXPECT_NE(help.Out.find(option), std::string::npos) << option;
}

TEST_F(Jpg2pdfEncrypt, BadOptionsAndPasswordsAreRefusedWithoutTelling) {
  const std::string out = dir / "out.pdf";
  // Exit code 2 is for an unknown option value. Exit code 1 is for a password file that cannot be
  // read or whose text the method cannot take. No message may quote the password text.
  const struct {
    std::string args;
    int exitCode;
    std::string says; // part of the message
  } cases[] = {
      {"--encrypt des", 2, "unknown encryption method 'des'"},
      {"--forbid print,save --user-password-file " + PasswordFile("a", "x"), 2, "unknown permission 'save'"},
      {"--encrypt rc4-128 --user-password-file " + PasswordFile("euro", "price\xE2\x82\xAC"), 1, "outside Latin-1"},
      {"--user-password-file " + PasswordFile("bell", "ring\x07"), 1, "cannot hold"},
      {"--user-password-file " + Quote(dir / "missing"), 1, "missing"},
  };
  for (const auto& c : cases) {
    const RunResult r = Convert("-o " + Quote(out) + " " + c.args);
    EXPECT_EQ(r.ExitCode, c.exitCode) << c.args << "\n" << r.Err;
    EXPECT_NE(r.Err.find(c.says), std::string::npos) << c.args << "\n" << r.Err;
    for (const char* secret : {"price", "ring"}) EXPECT_EQ(r.Err.find(secret), std::string::npos) << r.Err;
    EXPECT_FALSE(std::filesystem::exists(out)) << c.args;
  }
}

TEST_F(Jpg2pdfEncrypt, TerminalAsksTwiceWithoutEchoAndAgainOnAMismatch) {
  const std::string out = dir / "asked.pdf";
  std::vector<std::string> args{"-q", "-o", out, "--forbid", "print"};
  for (int i = 0; i < 2; ++i) args.push_back(dir / ("p" + std::to_string(i) + ".jpg"));
  // The first pair differs, so the program must ask again. The owner prompt is matched by its
  // ending only.
  const TerminalRun run = RunOnTerminal(
      args, {{"Password to open the PDF (empty for none): ", "first-try"},
             {"Repeat it: ", "first-trx"},
             {"Password to open the PDF (empty for none): ", "zweiter Versuch"},
             {"Repeat it: ", "zweiter Versuch"},
             {"to lift the restrictions (empty for one nobody knows): ", "owner-word"},
             {"Repeat it: ", "owner-word"}});
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  EXPECT_NE(run.Output.find("The two passwords differ; try again."), std::string::npos) << run.Output;
  // The terminal must not echo any typed text, the rejected pair included.
  for (const char* typed : {"first-try", "first-trx", "zweiter", "owner-word"})
    EXPECT_EQ(run.Output.find(typed), std::string::npos) << "echoed: " << typed << "\n" << run.Output;
  // The accepted user password opens the file, which has the default revision 6 and the print
  // restriction.
  const RunResult shown =
      velmora::test::Run("qpdf --show-encryption --password='zweiter Versuch' " + Quote(out));
  EXPECT_EQ(shown.ExitCode, 0) << shown.Err;
  EXPECT_NE(shown.Out.find("R = 6"), std::string::npos) << shown.Out;
  EXPECT_NE(shown.Out.find("print low resolution: not allowed"), std::string::npos) << shown.Out;
  EXPECT_NE(velmora::test::Run("qpdf --show-encryption --password=owner-word " + Quote(out))
                .Out.find("Supplied password is owner password"),
            std::string::npos);
}
