// Byte files: DOS failure codes and the case-blind lookup of names.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "dos/dos.h"
#include "dos/spool.h"
#include "tests/kit/test_support.h"

namespace {

using kit::Bytes;
using kit::ReadFile;
using kit::RunScripted;
using kit::TempFolder;
using kit::WriteFile;

int OpenCode(const std::string& name) {
  host::ScriptedHost host;
  int code = -1;
  RunScripted(host, [&] {
    dos::BinFile file;
    dos::BinOpen(file, name);
    code = dos::IoError();
  });
  return code;
}

TEST(Files, OpenFailureCodes) {
  TempFolder folder;
  WriteFile("SAVE0.ITD", Bytes(4, 1));
  std::filesystem::create_directory("FOLDER");
  EXPECT_EQ(OpenCode("SAVE0.ITD"), 0);
  EXPECT_EQ(OpenCode("SAVE1.ITD"), dos::kFileNotFound);
  EXPECT_EQ(OpenCode("NOWHERE/SAVE0.ITD"), dos::kPathNotFound);
  EXPECT_EQ(OpenCode("SAVE0.ITD/X"), dos::kPathNotFound);
  EXPECT_EQ(OpenCode("FOLDER"), dos::kAccessDenied);
  if (geteuid() != 0) {  // root may write a read-only file
    WriteFile("READONLY.DAT", Bytes(4, 1));
    std::filesystem::permissions("READONLY.DAT", std::filesystem::perms::owner_read);
    EXPECT_EQ(OpenCode("READONLY.DAT"), dos::kAccessDenied);
  }
}

TEST(Files, NamesAreFoundCaseBlindWhenOneFileMatches) {
  TempFolder folder;
  WriteFile("save3.itd", Bytes(4, 1));
  std::filesystem::create_directory("pics");
  WriteFile("pics/Slon.bmx", Bytes(4, 1));
  EXPECT_EQ(OpenCode("SAVE3.ITD"), 0);
  EXPECT_EQ(OpenCode("pics/SLON.BMX"), 0);
  EXPECT_EQ(OpenCode("PICS/SLON.BMX"), dos::kPathNotFound);  // folders are taken as given
  WriteFile("kb2.dat", Bytes(4, 1));
  WriteFile("KB2.dat", Bytes(4, 1));
  EXPECT_EQ(OpenCode("KB2.DAT"), dos::kFileNotFound);  // two candidates: neither is guessed
}

TEST(Files, ReadWriteSeekSizeAndTheirFailures) {
  TempFolder folder;
  host::ScriptedHost not_open;
  EXPECT_EQ(RunScripted(not_open,
                        [] {
                          dos::BinFile file;
                          dos::BinWrite(file, Bytes{1});
                          dos::IoCheck();
                        }),
            dos::kFileNotOpen);

  std::vector<int> codes;
  Bytes read_back(3);
  host::ScriptedHost second;
  const int exit_code = RunScripted(second, [&] {
    dos::BinFile file;
    dos::BinCreate(file, "OUT.BIN");
    dos::IoCheck();
    dos::BinWrite(file, Bytes{1, 2});
    dos::BinWrite(file, Bytes{3, 4, 5});
    dos::IoCheck();
    dos::BinSeek(file, 1);
    dos::BinWrite(file, Bytes{9});
    dos::BinSeek(file, 7);  // past the end: the next write extends the file
    dos::BinWrite(file, Bytes{7});
    codes.push_back(static_cast<int>(dos::BinSize(file)));
    dos::BinSeek(file, 2);
    dos::BinRead(file, read_back);
    codes.push_back(dos::IoError());
    dos::BinSeek(file, 6);
    Bytes too_many(5);
    dos::BinRead(file, too_many);
    dos::IoCheck();  // short read: 100
  });
  EXPECT_EQ(exit_code, dos::kDiskReadError);
  EXPECT_EQ(codes, (std::vector<int>{8, 0}));
  EXPECT_EQ(read_back, (Bytes{3, 4, 5}));
  EXPECT_EQ(ReadFile("OUT.BIN"), (Bytes{1, 9, 3, 4, 5, 0, 0, 7}));
}

// Writes of many buffers' worth, some made in place, are handed on to be
// written in the background; whatever the program does next (measure,
// read, wait for a key, close) finds all of them in the file, in order.
TEST(Files, LongStreamsOfWritesAreWhollyInTheFileAtEachStep) {
  TempFolder folder;
  Bytes written;
  const auto write_rows = [&](dos::BinFile& file, int rows, std::size_t length = 7001) {
    for (int i = 0; i < rows; ++i) {
      Bytes row(length);
      for (std::size_t j = 0; j < row.size(); ++j) {
        row[j] = static_cast<std::uint8_t>(written.size() + j * 7 + j / 251);
      }
      if (i % 2 == 0) {
        dos::BinWrite(file, row);
      } else {
        // Made in place, in room larger than the row, as the converters do.
        const std::span<std::uint8_t> room = dos::BinWriteRoom(file, row.size() + 40);
        dos::IoCheck();
        std::copy(row.begin(), row.end(), room.begin());
        dos::BinWriteFilled(file, row.size());
      }
      dos::IoCheck();
      written.insert(written.end(), row.begin(), row.end());
    }
  };
  host::ScriptedHost host;
  Bytes on_disk_at_key_wait, read_back(100000);
  std::uintmax_t size_at_key_wait = 0;
  std::uint32_t size = 0;
  const int exit_code = RunScripted(host, [&] {
    dos::BinFile file;
    dos::BinCreate(file, "LONG.BIN");
    dos::IoCheck();
    write_rows(file, 150);  // four buffers and some
    size = dos::BinSize(file);
    write_rows(file, 1, 8 << 20);  // handed on whole, and still being written
    dos::KeyWaiting();
    size_at_key_wait = std::filesystem::file_size("LONG.BIN");
    on_disk_at_key_wait = ReadFile("LONG.BIN");
    write_rows(file, 75);
    dos::BinSeek(file, 250000);  // across a buffer's end
    dos::BinRead(file, read_back);
    dos::IoCheck();
    dos::BinSeek(file, static_cast<std::uint32_t>(written.size()));
    write_rows(file, 3);
    dos::BinClose(file);
    dos::IoCheck();
  });
  ASSERT_EQ(exit_code, 0);
  EXPECT_EQ(size, 150u * 7001);
  const std::size_t before_key_wait = 150 * 7001 + (8 << 20);
  EXPECT_EQ(size_at_key_wait, before_key_wait);
  EXPECT_EQ(on_disk_at_key_wait, Bytes(written.begin(), written.begin() + before_key_wait));
  EXPECT_EQ(read_back, Bytes(written.begin() + 250000, written.begin() + 350000));
  EXPECT_EQ(ReadFile("LONG.BIN"), written);
}

// A name's contents after a program wrote many buffers' worth to it and
// ended as `end` says. What stands in the folder is the name alone: no
// temporary file is left over.
enum class End { kClosed, kEndedEarly, kFailedAtTheLastWrite };

Bytes Written() {
  Bytes bytes(3 * dos::kBinBufferBytes + 1000);
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 509);
  return bytes;
}

std::vector<std::string> FolderNames() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

// An old file keeps its contents, mode and attributes until the new bytes
// are whole; a new name keeps what was written, whatever happens.
TEST(Files, AnOldFileKeepsItsContentsUntilItsReplacementIsWhole) {
  const Bytes written = Written(), old(1000, 0xEE);
  constexpr std::size_t kLimit = 2 * dos::kBinBufferBytes + 512;
  const struct {
    bool old_file;
    End end;
    int exit_code;
    Bytes expected;
  } cases[] = {
      {true, End::kClosed, 0, written},
      {true, End::kEndedEarly, 7, old},
      {true, End::kFailedAtTheLastWrite, dos::kDiskWriteError, old},
      {false, End::kClosed, 0, written},
      {false, End::kEndedEarly, 7, written},
      {false, End::kFailedAtTheLastWrite, dos::kDiskWriteError,
       Bytes(written.begin(), written.begin() + kLimit)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.old_file) + " " + std::to_string(static_cast<int>(c.end)));
    TempFolder folder;
    bool has_attribute = false;
    if (c.old_file) {
      WriteFile("OUT.BMN", old);
      std::filesystem::permissions("OUT.BMN", std::filesystem::perms(0640));
      has_attribute = setxattr("OUT.BMN", "user.note", "kept", 4, 0) == 0;
    }
    // A file-size limit fails the write that passes it, as a full disk would.
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    if (c.end == End::kFailedAtTheLastWrite) {
      signal(SIGXFSZ, SIG_IGN);
      rlimit limited = before;
      limited.rlim_cur = kLimit;
      setrlimit(RLIMIT_FSIZE, &limited);
    }
    host::ScriptedHost host;
    const int exit_code = RunScripted(host, [&] {
      dos::BinFile file;
      dos::BinCreate(file, "out.bmn");  // the old file, found case-blind
      dos::IoCheck();
      dos::BinWrite(file, written);
      dos::IoCheck();
      if (c.end == End::kEndedEarly) dos::ExitProgram(7);
      dos::BinClose(file);
      dos::IoCheck();
    });
    setrlimit(RLIMIT_FSIZE, &before);
    EXPECT_EQ(exit_code, c.exit_code);
    const std::string name = c.old_file ? "OUT.BMN" : "out.bmn";
    EXPECT_EQ(ReadFile(name), c.expected);
    EXPECT_EQ(FolderNames(), std::vector<std::string>{name});
    if (c.old_file) {
      EXPECT_EQ(std::filesystem::status(name).permissions(), std::filesystem::perms(0640));
      char value[8] = {};
      if (has_attribute) {
        EXPECT_EQ(getxattr(name.c_str(), "user.note", value, sizeof value), 4);
      }
    }
  }
}

// Killed halfway (the bytes handed to the system, the name not yet taken),
// the program leaves the old file as it was and no other. Its own test:
// the killed program is a fork of this one, made before any file thread.
TEST(FilesDeathTest, AKilledWriterLeavesTheOldFileAsItWas) {
  TempFolder folder;
  const Bytes old(1000, 0xEE);
  WriteFile("OUT.BMN", old);
  EXPECT_EXIT(
      {
        host::ScriptedHost host;
        RunScripted(host, [&] {
          dos::BinFile file;
          dos::BinCreate(file, "OUT.BMN");
          dos::BinWrite(file, Written());
          dos::BinSize(file);  // everything written, and waited for
          raise(SIGKILL);
        });
      },
      testing::KilledBySignal(SIGKILL), "");
  EXPECT_EQ(ReadFile("OUT.BMN"), old);
  EXPECT_EQ(FolderNames(), std::vector<std::string>{"OUT.BMN"});
}

// A read started early is what the BinRead of the same memory at the same
// place gets; any other read, or closing the file, first lets it finish
// (it writes into the program's memory). Each case opens the file afresh.
TEST(Files, AReadStartedEarlyIsTheReadThatFollowsItOrDoneWith) {
  TempFolder folder;
  Bytes file(3 << 20);
  for (std::size_t i = 0; i < file.size(); ++i) {
    file[i] = static_cast<std::uint8_t>(i * 13 + i / 4099);
  }
  WriteFile("BIG.BIN", file);
  const auto stretch = [&](std::size_t from, std::size_t length) {
    return Bytes(file.begin() + static_cast<std::ptrdiff_t>(from),
                 file.begin() + static_cast<std::ptrdiff_t>(from + length));
  };
  host::ScriptedHost host;
  Bytes same(400000), early(400000), other(300000), small(10), before_small(300000),
      before_close(300000);
  const int exit_code = RunScripted(host, [&] {
    dos::BinFile input;
    dos::BinOpenForReading(input, "BIG.BIN");
    dos::BinReadAhead(input, 1000, same);
    dos::BinSeek(input, 1000);
    dos::BinRead(input, same);  // the very read: it only waits
    dos::IoCheck();

    dos::BinOpenForReading(input, "BIG.BIN");
    dos::BinReadAhead(input, 500000, early);
    dos::BinSeek(input, 2000000);
    dos::BinRead(input, other);
    dos::IoCheck();

    dos::BinOpenForReading(input, "BIG.BIN");
    dos::BinReadAhead(input, 0, before_small);
    dos::BinSeek(input, 7);
    dos::BinRead(input, small);  // through the file's own buffer
    dos::IoCheck();

    dos::BinOpenForReading(input, "BIG.BIN");
    dos::BinReadAhead(input, 2500000, before_close);
    dos::BinClose(input);
    dos::IoCheck();
  });
  ASSERT_EQ(exit_code, 0);
  EXPECT_EQ(same, stretch(1000, same.size()));
  EXPECT_EQ(early, stretch(500000, early.size()));
  EXPECT_EQ(other, stretch(2000000, other.size()));
  EXPECT_EQ(before_small, stretch(0, before_small.size()));
  EXPECT_EQ(small, stretch(7, small.size()));
  EXPECT_EQ(before_close, stretch(2500000, before_close.size()));
}

}  // namespace

namespace {

// The bytes of a spooled copy, or nothing when the spool refused.
std::optional<std::vector<std::uint8_t>> Spooled(std::size_t given, dos::files::SpoolLimit limit,
                                                 std::span<const std::uint8_t> first = {}) {
  int ends[2];
  EXPECT_EQ(pipe(ends), 0);
  std::thread writer([&, write_end = ends[1]] {
    const std::vector<std::uint8_t> bytes(given, 7);
    for (std::size_t done = 0; done < bytes.size();) {
      const ssize_t put = write(write_end, bytes.data() + done, bytes.size() - done);
      if (put <= 0) break;  // the reader stopped: the rest is not wanted
      done += static_cast<std::size_t>(put);
    }
    close(write_end);
  });
  const int copy = dos::files::SpoolPipe(ends[0], {}, limit, first);
  const int error = errno;
  writer.join();
  if (copy < 0) {
    EXPECT_EQ(error, EFBIG);
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes(given + first.size() + 1);
  const ssize_t got = pread(copy, bytes.data(), bytes.size(), 0);
  close(copy);
  bytes.resize(static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
  return bytes;
}

}  // namespace

// A pipe is kept only up to its limit: one byte more refuses it (or, asked
// so, cuts the copy there); the bytes already taken from it come first.
TEST(Spool, APipeIsKeptUpToItsLimitAndNoFurther) {
  signal(SIGPIPE, SIG_IGN);
  const std::vector<std::uint8_t> first = {1, 2, 3};
  EXPECT_EQ(Spooled(1'000'000, {}, first)->size(), 1'000'003u);
  EXPECT_EQ(Spooled(997, {1000}, first)->size(), 1000u);
  EXPECT_EQ(Spooled(998, {1000}, first), std::nullopt);
  EXPECT_EQ(Spooled(50'000'000, {1 << 20}), std::nullopt);
  const auto kept = Spooled(50'000'000, {1 << 20, true}, first);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->size(), std::size_t{1} << 20);
  EXPECT_EQ((*kept)[0], 1);
  EXPECT_EQ((*kept)[3], 7);
}
