// The programs as a shell user drives them: answers through a pipe, closed
// descriptors, a file-size limit, a signal at a question, output through tee.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <tuple>
#include <vector>

#include "formats/row_rle.h"
#include "patchers/doom_blocks.h"
#include "programs/table.h"
#include "tests/kit/e2e_support.h"
#include "tests/kit/fixtures.h"
#include "tests/kit/servers.h"
#include "tests/kit/test_support.h"

namespace {

using namespace std::chrono_literals;
using kit::Bytes;
using kit::ReadFile;
using kit::TempFolder;
using kit::WriteFile;

using kit::Shell;
using kit::ShellRun;

using kit::Lopsided;

TEST(Shell, AnswersThroughAPipeAreAnswersNotTypedAhead) {
  TempFolder folder;
  WriteFile(folder.path() / "PIC.BMP", kit::BmpFile(5, 3, 1, Lopsided));
  // Pixels at byte 119, 5 x 3 with one hole, no cut-off colour: the drains
  // before each question drop none of it.
  const ShellRun pereliva =
      Shell(folder.path(), "printf '1\\n5\\n3\\n1\\n1\\n' | PERELIVA PIC.BMP");
  EXPECT_EQ(pereliva.status, 0) << pereliva.out;
  EXPECT_EQ(ReadFile(folder.path() / "PIC.BMN"), kit::ExpectedRle(5, 3, Lopsided));

  for (char digit = '0'; digit <= '5'; ++digit) {
    WriteFile(folder.path() / (std::string("doomsav") + digit + ".dsg"), Bytes(240, 0));
  }
  const ShellRun quick = Shell(folder.path(), "echo 3 | DSGQUICK");
  EXPECT_EQ(quick.status, 0) << quick.out;
  Bytes patched(240, 0);
  std::copy(patchers::kQuickBlock.begin(), patchers::kQuickBlock.end(), patched.begin() + 81);
  EXPECT_EQ(ReadFile(folder.path() / "doomsav3.dsg"), patched);

  const ShellRun wrong = Shell(folder.path(), "printf '8\\n' | DSGQUICK");
  EXPECT_EQ(wrong.status, 1);
  EXPECT_NE(wrong.out.find("ЧИСЛО ВВЕДЕНО НЕПРАВИЛЬНО"), std::string::npos) << wrong.out;
}

TEST(Shell, ClosedStandardDescriptorsNeitherHangNorMixUp) {
  TempFolder folder;
  WriteFile(folder.path() / "KB2.DAT", Bytes(30000, 0));
  // No keyboard at all: the question ends as after Ctrl-Break, at once.
  const ShellRun closed_input = Shell(folder.path(), "KB2PATCH <&-", 20s);
  EXPECT_EQ(closed_input.status, 255);
  EXPECT_LT(closed_input.took, 5s);
  EXPECT_NE(closed_input.out.find("НАЖМИ  1"), std::string::npos);
  // Output and errors closed: the program still does its work (patch C is
  // written after the answer).
  const ShellRun closed_output = Shell(folder.path(), "printf 1 | KB2PATCH >&- 2>&-");
  EXPECT_EQ(closed_output.status, 0);
  EXPECT_EQ(ReadFile(folder.path() / "KB2.DAT")[27691], 0xFF);
}

TEST(Shell, ALineTypedBeforeThePromptIsRead) {
  TempFolder folder;
  for (char digit = '0'; digit <= '5'; ++digit) {
    WriteFile(folder.path() / (std::string("doomsav") + digit + ".dsg"), Bytes(240, 0));
  }
  kit::Process quick("DSGQUICK", kit::InFolder(folder.path()));
  quick.Type("3\r");
  EXPECT_EQ(quick.Wait(10s), 0) << quick.output();
  EXPECT_EQ(ReadFile(folder.path() / "doomsav3.dsg")[81], patchers::kQuickBlock[0]);
}

TEST(Shell, AFileSizeLimitIsAFullDisk) {
  TempFolder folder;
  WriteFile(folder.path() / "BIG.BMP", kit::BmpFile(1000, 400, 0, Lopsided));
  const ShellRun limited =
      Shell(folder.path(), "ulimit -f 16; printf '1\\n1000\\n400\\n0\\n1\\n' | PERELIVA BIG.BMP");
  EXPECT_EQ(limited.status, 101) << limited.out;
  EXPECT_NE(limited.out.find("Runtime error 101 at "), std::string::npos);
}

TEST(Shell, AReadOnlyPictureIsConverted) {
  TempFolder folder;
  const auto picture = folder.path() / "SLON.BMP";
  WriteFile(picture, kit::BmpFile(256, 400, 0, Lopsided));
  std::filesystem::permissions(picture, std::filesystem::perms::owner_read |
                                            std::filesystem::perms::group_read |
                                            std::filesystem::perms::others_read);
  std::string run_as = "";
  if (geteuid() == 0) {
    // Root may write any file: the user nobody may not.
    std::filesystem::permissions(folder.path(), std::filesystem::perms::all);
    std::filesystem::copy_file(kit::BinPath("RASTRON1"), folder.path() / "RASTRON1");
    run_as = "ASAN_OPTIONS=detect_leaks=0 setpriv --reuid=65534 --regid=65534 --clear-groups ";
  }
  const ShellRun rastron = Shell(folder.path(), "LSAN_OPTIONS= " + run_as + "./RASTRON1 SLON.BMP");
  EXPECT_EQ(rastron.status, 0) << rastron.out << rastron.err;
  EXPECT_TRUE(std::filesystem::exists(folder.path() / "SLON.BMX"));
}

// KB2PATCH writes patches A and B, then asks; a signal there keeps both.
TEST(Shell, ASignalAtAQuestionKeepsWhatWasWritten) {
  for (const int signal_number : {SIGHUP, SIGTERM}) {
    SCOPED_TRACE(signal_number);
    TempFolder folder;
    WriteFile(folder.path() / "KB2.DAT", Bytes(30000, 0x5A));
    kit::Process patcher("KB2PATCH", kit::InFolder(folder.path()));
    ASSERT_TRUE(patcher.WaitForOutput("НАЖМИ  1", 10s)) << patcher.output();
    std::this_thread::sleep_for(100ms);
    kill(patcher.pid(), signal_number);
    EXPECT_EQ(patcher.Wait(10s), 128 + signal_number);
    Bytes expected(30000, 0x5A);
    std::fill_n(expected.begin() + 27677, 14, 253);
    expected[27701] = expected[27702] = 0xF0;
    EXPECT_EQ(ReadFile(folder.path() / "KB2.DAT"), expected);
  }
}

// Every signal that ends a process by default ends the program as it would,
// with the terminal given back as the shell left it.
TEST(Shell, AFatalSignalAtAQuestionGivesTheTerminalBack) {
  for (const int signal_number :
       {SIGQUIT, SIGILL, SIGTRAP, SIGSYS, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
        SIGSTKFLT, SIGPWR, SIGIO, SIGRTMIN + 2}) {
    SCOPED_TRACE(strsignal(signal_number));
    TempFolder folder;
    WriteFile(folder.path() / "KB2.DAT", Bytes(30000, 0x5A));
    kit::Process patcher("KB2PATCH", kit::InFolder(folder.path()));
    ASSERT_TRUE(patcher.WaitForOutput("НАЖМИ  1", 10s)) << patcher.output();
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(patcher.TerminalCooked());
    kill(patcher.pid(), signal_number);
    EXPECT_EQ(patcher.Wait(10s), 128 + signal_number);
    EXPECT_TRUE(patcher.TerminalCooked());
  }
}

// A FIFO opened as a picture waits for its writer; Ctrl-C there is
// Ctrl-Break and SIGTERM ends the program, as at any other wait.
TEST(Shell, AFifoWithNoWriterEndsOnCtrlCOrSigterm) {
  TempFolder folder;
  ASSERT_EQ(mkfifo((folder.path() / "PIPE.BMP").c_str(), 0600), 0);
  {
    kit::Process rastron("RASTRON1", kit::InFolder(folder.path(), {"PIPE.BMP"}));
    std::this_thread::sleep_for(500ms);
    rastron.Type("\x03");
    EXPECT_EQ(rastron.Wait(5s), 255);
    EXPECT_NE(rastron.output().find("^C"), std::string::npos) << rastron.output();
    EXPECT_EQ(rastron.output().find("Runtime error"), std::string::npos) << rastron.output();
  }
  kit::Process rastron("RASTRON1", kit::InFolder(folder.path(), {"PIPE.BMP"}));
  std::this_thread::sleep_for(500ms);
  kill(rastron.pid(), SIGTERM);
  EXPECT_EQ(rastron.Wait(5s), 128 + SIGTERM);
  EXPECT_EQ(rastron.output().find("Runtime error"), std::string::npos) << rastron.output();
}

// A sound server that is there but frozen (a hung desktop): the program
// goes on in silence after a bounded wait, and SIGTERM acts at once.
TEST(Shell, AFrozenSoundServerHoldsNothingUp) {
  if (std::system("command -v pulseaudio >/dev/null") != 0) GTEST_SKIP() << "needs pulseaudio";
  TempFolder folder;
  kit::SoundServer server(folder.path());
  ASSERT_TRUE(server.started());
  kill(server.pid(), SIGSTOP);
  // Its usage text sounds a tone of 5 s.
  const ShellRun usage =
      Shell(folder.path(), "PULSE_SERVER=" + server.address() + " PERELIVA", 15s);
  EXPECT_EQ(usage.status, 0);
  EXPECT_NE(usage.out.find("ПЕРЕЛИВА"), std::string::npos) << usage.out;
  kit::Options options = kit::InFolder(folder.path());
  options.environment.push_back("PULSE_SERVER=" + server.address());
  kit::Process pereliva("PERELIVA", options);
  ASSERT_TRUE(pereliva.WaitForOutput("BMN", 5s)) << pereliva.output();
  kill(pereliva.pid(), SIGTERM);
  EXPECT_EQ(pereliva.Wait(1s), 128 + SIGTERM);
}

// Over SSH the speaker is silent, its sound server being the machine's,
// not the user's: no stream reaches it, unless BMN_SOUND=on asks for one.
TEST(Shell, OverSshTheSpeakerSoundsOnlyWhenAskedFor) {
  if (std::system("command -v pulseaudio >/dev/null && command -v pactl >/dev/null") != 0) {
    GTEST_SKIP() << "needs pulseaudio and pactl";
  }
  TempFolder folder;
  kit::SoundServer server(folder.path());
  ASSERT_TRUE(server.started());
  const std::filesystem::path count_file = folder.path() / "streams.txt";
  const std::string streams = "pactl --server=" + server.address() +
                              " list short sink-inputs 2>/dev/null | grep -c . > '" +
                              count_file.string() + "'";
  const auto streams_while_it_sounds = [&](const std::vector<std::string>& environment) {
    kit::Options options = kit::InFolder(folder.path());
    for (const std::string& variable : environment) options.environment.push_back(variable);
    options.environment.push_back("PULSE_SERVER=" + server.address());
    options.environment.push_back("SSH_CONNECTION=192.0.2.1 50000 192.0.2.2 22");
    kit::Process pereliva("PERELIVA", options);  // its usage text sounds a tone of 5 s
    EXPECT_TRUE(pereliva.WaitForOutput("BMN", 5s));
    int most = 0;
    for (int i = 0; i < 20; ++i) {
      std::this_thread::sleep_for(100ms);
      if (std::system(streams.c_str()) >= 0) {
        const kit::Bytes count = kit::ReadFile(count_file);
        most = std::max(most, std::atoi(std::string(count.begin(), count.end()).c_str()));
      }
    }
    kill(pereliva.pid(), SIGTERM);
    pereliva.Wait(5s);
    return most;
  };
  EXPECT_EQ(streams_while_it_sounds({}), 0);
  EXPECT_EQ(streams_while_it_sounds({"BMN_SOUND=on"}), 1);
}

// Rows past 4 GB are read from where the answers put them: 65535 pixels
// (32768 bytes) a row with 65535 bytes of holes puts row 43,699 past 4 GB,
// and a read position that wrapped would read it from a hole near the start.
TEST(Shell, RowsPast4GbAreReadWhereTheyAre) {
  TempFolder folder;
  constexpr std::uint64_t kStride = 32768 + 65535, kRow = 43699;
  constexpr std::uint64_t kPlace = 118 + kRow * kStride, kWrapped = kPlace - (1ull << 32);
  const auto sparse = [&](const std::string& name,
                          std::vector<std::pair<std::uint64_t, char>> bytes) {
    std::ofstream file(folder.path() / name, std::ios::binary);
    for (const auto& [at, value] : bytes) {
      file.seekp(static_cast<std::streamoff>(at));
      file.put(value);
    }
    file.seekp(static_cast<std::streamoff>(kPlace + kStride));
    file.put(0);
  };
  sparse("ZERO.BMP", {});
  sparse("ROW.BMP", {{kPlace, 0x35}});
  sparse("BOTH.BMP", {{kPlace, 0x35}, {kWrapped, 0x7A}});
  for (const char* name : {"ZERO", "ROW", "BOTH"}) {
    const ShellRun run = Shell(
        folder.path(),
        std::string("printf '1\\n65535\\n43700\\n65535\\n1\\n' | PERELIVA ") + name + ".BMP", 60s);
    EXPECT_EQ(run.status, 0) << name << run.out;
  }
  const Bytes row = ReadFile(folder.path() / "ROW.BMN");
  EXPECT_EQ(ReadFile(folder.path() / "BOTH.BMN"), row);
  EXPECT_NE(ReadFile(folder.path() / "ZERO.BMN"), row);
}

TEST(Shell, ACyrillicNameIsCutAtEightLetters) {
  TempFolder folder;
  WriteFile(folder.path() / "aкартинка.bmp", kit::BmpFile(256, 400, 0, Lopsided));
  EXPECT_EQ(Shell(folder.path(), "RASTRON1 aкартинка.bmp").status, 0);
  EXPECT_TRUE(std::filesystem::exists(folder.path() / "aкартинк.BMX"));
}

TEST(Shell, OutputThroughTeeKeepsItsLineEndsOnTheTerminal) {
  TempFolder folder;
  kit::Options options = kit::InFolder(folder.path());
  options.wrapper = {"sh", "-c", "\"$0\" | cat"};
  kit::Process patcher("KB2PATCH", options);  // no KB2.DAT here: its intro, then error 2
  ASSERT_TRUE(patcher.Wait(20s).has_value());
  const std::string& shown = patcher.output();
  ASSERT_NE(shown.find("KING BOUNTI 2"), std::string::npos) << shown;
  for (std::size_t at = shown.find('\n'); at != std::string::npos; at = shown.find('\n', at + 1)) {
    ASSERT_TRUE(at > 0 && shown[at - 1] == '\r') << kit::Escaped(shown);
  }
}

TEST(Shell, EveryProgramAnswersHelpAndVersionAndAFileNamedSo) {
  TempFolder folder;
  std::vector<std::string> names = {"bmn2png", "img2bmn"};
  for (const programs::Program& program : programs::kPrograms) names.emplace_back(program.name);
  for (const std::string& program : names) {
    SCOPED_TRACE(program);
    const ShellRun help = Shell(folder.path(), std::string(program) + " --help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind(std::string("Usage: ") + program, 0), 0u) << help.out;
    EXPECT_NE(help.out.find("Report bugs to: <"), std::string::npos) << help.out;
    // The GNU lines: name and version, copyright, licence, no warranty.
    const ShellRun version = Shell(folder.path(), std::string(program) + " --version");
    EXPECT_EQ(version.out.rfind(std::string(program) + " (bmn-tools) ", 0), 0u) << version.out;
    for (const char* line : {"\nCopyright (C) ", "\nLicense MIT", "There is NO WARRANTY"}) {
      EXPECT_NE(version.out.find(line), std::string::npos) << version.out;
    }
  }
  // A picture really named --help is still a picture.
  WriteFile(folder.path() / "--help", kit::BmpFile(256, 400, 0, Lopsided));
  EXPECT_EQ(Shell(folder.path(), "RASTRON1 ./--help").status, 0);
  EXPECT_TRUE(std::filesystem::exists(folder.path() / "--help.BMX"));
}

}  // namespace
