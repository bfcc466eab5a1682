// The progress line of long work, seen from a terminal: velnaro runs with
// its standard error on a pseudo-terminal, as a person watching would have
// it, and its standard output in a file. The line comes, changes in place
// and goes again before the command ends; into a pipe, with --json or
// beside -v nothing of it is written.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/program_runner.h"
#include "tests/support/temp_prefix.h"
#include "tests/support/test_machine.h"

namespace velnaro {
namespace {

using test::TempPrefix;
using ::testing::HasSubstr;

struct TerminalRun {
  int exitCode = -1;
  std::string terminal;  // what standard error wrote (to the terminal or the pipe)
  std::string out;       // standard output
};

// Runs the program with `args`, its standard error on a new pseudo-terminal
// (which is also its controlling terminal) or, without `terminal`, into a
// pipe; standard output into `outFile`, nothing on standard input; the
// environment as RunProgram makes it. The program is started directly, not
// through a shell, whose command line would not hold thousands of names.
// Gives up (exit code -1) after two minutes.
TerminalRun RunWithStandardError(bool terminal, const std::vector<std::string>& args,
                                 const std::string& stateDir, const std::string& outFile) {
  TerminalRun run;
  int master = -1;
  std::string slave;
  int pipeEnds[2] = {-1, -1};
  if (terminal) {
    master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return run;
    slave = ::ptsname(master);
  } else {
    if (::pipe(pipeEnds) != 0) return run;
    master = pipeEnds[0];
  }
  std::vector<std::string> env = {"XDG_STATE_HOME=" + stateDir + "/state",
                                  "HOME=" + stateDir + "/home", "PATH=/usr/bin:/bin", "TERM=dumb"};
  const std::string program = test::VelnaroProgram();
  const pid_t child = ::fork();
  if (child == 0) {
    ::setsid();
    const int err = terminal ? ::open(slave.c_str(), O_RDWR) : pipeEnds[1];
    const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int in = ::open("/dev/null", O_RDONLY);
    if (err < 0 || out < 0 || in < 0) ::_exit(126);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::close(master);
    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  if (!terminal) ::close(pipeEnds[1]);
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  char buffer[4096];
  for (;;) {
    pollfd wait = {master, POLLIN, 0};
    if (::poll(&wait, 1, 100) > 0) {
      const ssize_t got = ::read(master, buffer, sizeof buffer);
      // The other side closed (the end of the pipe, or of the terminal):
      // the program is gone.
      if (got <= 0) break;
      run.terminal.append(buffer, static_cast<std::size_t>(got));
    }
    if (std::chrono::steady_clock::now() > giveUp) {
      ::kill(child, SIGKILL);
      break;
    }
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(master);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = test::ReadWhole(outFile);
  return run;
}

class ProgressLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::MakeMachine(machine_);
    // A machine.ini of its own: no note about the defaults on standard error.
    machine_.WriteMachineIni("[System]\r\nCodePage=1252\r\n");
  }
  TerminalRun OnTerminal(const std::vector<std::string>& args) {
    return RunWithStandardError(true, args, scratch_.root() + "/run",
                                scratch_.root() + "/stdout.txt");
  }
  TerminalRun InPipes(const std::vector<std::string>& args) {
    return RunWithStandardError(false, args, scratch_.root() + "/run",
                                scratch_.root() + "/stdout.txt");
  }

  TempPrefix scratch_;
  TempPrefix machine_;
};

// Thousands of names, each tried with its extensions in two folders: long
// enough for the line to come (a few hundred milliseconds here, longer on
// a busy machine). Given as several arguments, since one argument may not
// be that long.
std::vector<std::string> ManyDriverNames() {
  std::vector<std::string> args;
  for (int part = 0; part < 10; ++part) {
    std::string list;
    for (int i = 0; i < 2000; ++i) {
      list += (list.empty() ? "" : ",") + std::string("vlnr") + std::to_string(part * 2000 + i);
    }
    args.push_back(list);
  }
  return args;
}

// What the terminal shows of a line written over in place: each piece
// between carriage returns, the blanks that clear it left out.
std::vector<std::string> Pieces(const std::string& terminal) {
  std::vector<std::string> pieces;
  std::size_t at = 0;
  while (at < terminal.size()) {
    const std::size_t end = std::min(terminal.find('\r', at), terminal.size());
    const std::string piece = terminal.substr(at, end - at);
    if (piece.find_first_not_of(' ') != std::string::npos) pieces.push_back(piece);
    at = end + 1;
  }
  return pieces;
}

TEST_F(ProgressLineTest, DriversShowTheEntriesLookedAtAndClearTheLine) {
  std::vector<std::string> args = {"--prefix", machine_.root(), "drivers"};
  for (const std::string& list : ManyDriverNames()) args.push_back(list);
  const TerminalRun run = OnTerminal(args);
  ASSERT_EQ(run.exitCode, 0) << run.terminal;
  // Every piece is the line, each count larger than the one before, the
  // last one cleared away: the terminal ends on blanks after a CR.
  const std::vector<std::string> pieces = Pieces(run.terminal);
  ASSERT_FALSE(pieces.empty()) << "no progress line: " << run.terminal;
  long last = 0;
  for (const std::string& piece : pieces) {
    ASSERT_THAT(piece, ::testing::MatchesRegex("velnaro: drivers: [0-9]+ entries looked at"));
    const long count = std::atol(piece.c_str() + std::string("velnaro: drivers: ").size());
    EXPECT_GT(count, last);
    EXPECT_LE(count, 20000);
    last = count;
  }
  const std::size_t end = run.terminal.find_last_not_of(' ');
  ASSERT_NE(end, std::string::npos);
  EXPECT_EQ(run.terminal[end], '\r');
  EXPECT_EQ(run.terminal.back(), '\r');
  // Standard output is what it always is: the listing alone.
  const TerminalRun piped = InPipes(args);
  EXPECT_EQ(piped.exitCode, 0);
  EXPECT_EQ(piped.out, run.out);
}

// Into a pipe, as JSON, beside -v's log: no line.
TEST_F(ProgressLineTest, NothingOfItIntoAPipeWithJsonOrBesideTheLog) {
  std::vector<std::string> names = ManyDriverNames();
  std::vector<std::string> piped = {"--prefix", machine_.root(), "drivers"};
  piped.insert(piped.end(), names.begin(), names.end());
  const TerminalRun pipe = InPipes(piped);
  EXPECT_EQ(pipe.exitCode, 0);
  EXPECT_EQ(pipe.terminal, "");
  std::vector<std::string> json = piped;
  json.push_back("--json");
  const TerminalRun asJson = OnTerminal(json);
  EXPECT_EQ(asJson.exitCode, 0);
  EXPECT_EQ(asJson.terminal, "");
  EXPECT_THAT(asJson.out, ::testing::StartsWith("{\"name\":\"Drivers\""));
  std::vector<std::string> verbose = piped;
  verbose.push_back("-v");
  const TerminalRun withLog = OnTerminal(verbose);
  EXPECT_EQ(withLog.exitCode, 0);
  EXPECT_THAT(withLog.terminal, ::testing::Not(HasSubstr("entries looked at")));
}

// A registry tree of tens of thousands of keys, copied and deleted.
TEST_F(ProgressLineTest, RegtreeShowsTheKeysCopiedAndDeleted) {
  std::string registry = test::kCoreListsVelnaro;
  // Tens of thousands of keys: long enough to copy for the line to come.
  for (int i = 0; i < 60000; ++i) {
    registry += "[HKEY_LOCAL_MACHINE\\Software\\Orvanta\\Big\\K" + std::to_string(i / 100) + "\\" +
                std::to_string(i) + "]\r\n\"v\"=\"x\"\r\n\r\n";
  }
  machine_.WriteRegistry(registry);
  struct Case {
    std::vector<std::string> words;
    const char* unit;
  };
  const Case cases[] = {
      {{"copy", "HKLM\\Software\\Orvanta\\Big", "HKLM\\Software\\Orvanta\\Copy"}, "keys copied"},
      {{"delete", "HKLM\\Software\\Orvanta\\Copy"}, "keys deleted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words[0]);
    std::vector<std::string> args = {"--prefix", machine_.root(), "regtree"};
    args.insert(args.end(), c.words.begin(), c.words.end());
    const TerminalRun run = OnTerminal(args);
    ASSERT_EQ(run.exitCode, 0) << run.terminal;
    const std::vector<std::string> pieces = Pieces(run.terminal);
    ASSERT_FALSE(pieces.empty()) << "no progress line";
    for (const std::string& piece : pieces) {
      EXPECT_THAT(piece,
                  ::testing::MatchesRegex(std::string("velnaro: regtree: [0-9]+ ") + c.unit));
    }
    EXPECT_EQ(run.terminal.back(), '\r');
    EXPECT_THAT(run.out, ::testing::EndsWith(" HKLM\\Software\\Orvanta\\Copy\n"));
  }
}

}  // namespace
}  // namespace velnaro
