// Every program that writes an output, over an old one, as users of a
// shared machine meet it: what the old file carries is kept, a symlink is
// written through as the shell's ">" writes it, a failure leaves the old
// output whole, two writers end with one whole result, and what cannot be
// replaced is written in place. The cases of other users run as those users
// (setpriv) when the tests run as root.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/kit/e2e_support.h"
#include "tests/kit/fixtures.h"
#include "tests/kit/test_support.h"

namespace {

namespace fs = std::filesystem;
using kit::Bytes;
using kit::ReadFile;
using kit::Shell;
using kit::TempFolder;
using kit::WriteFile;

constexpr uid_t kUser = 4000, kOtherUser = 4001;
constexpr gid_t kGroup = 5000;

using kit::Lopsided;

// A program that writes an output, with the inputs it reads.
struct Writer {
  std::string name;
  std::string command;  // run in the folder; "./" names the programs' copies there
  std::string output;
  int failure_status;  // when its output cannot be written
};

const std::vector<Writer>& Writers() {
  static const std::vector<Writer> writers = {
      {"RASTRON1", "./RASTRON1 SLON.BMP", "SLON.BMX", 101},
      {"PERELIVA", "printf '1\\n1000\\n400\\n0\\n1\\n' | ./PERELIVA WIDE.BMP", "WIDE.BMN", 101},
      {"bmn2png", "./bmn2png PIC.BMX out.png", "out.png", 1},
      {"img2bmn", "./img2bmn -o out.BMN PIC.png", "out.BMN", 1},
  };
  return writers;
}

// A folder that every user may enter, with the programs and the inputs of
// Writers(), and what each writes into a new name.
struct Workshop {
  TempFolder folder;
  std::vector<Bytes> expected;

  Workshop() {
    fs::permissions(folder.path(), fs::perms(0755));
    for (const char* program : {"RASTRON1", "PERELIVA", "bmn2png", "img2bmn"}) {
      fs::copy_file(kit::BinPath(program), folder.path() / program);
    }
    WriteFile(folder.path() / "SLON.BMP", kit::BmpFile(256, 400, 0, Lopsided));
    WriteFile(folder.path() / "WIDE.BMP", kit::BmpFile(1000, 400, 0, Lopsided));
    WriteFile(folder.path() / "PIC.BMX", kit::PictureFile());
    EXPECT_EQ(Run("./bmn2png --crop PIC.BMX PIC.png"), 0);
    for (const Writer& writer : Writers()) {
      EXPECT_EQ(Run(writer.command), 0) << writer.name;
      expected.push_back(ReadFile(Path(writer.output)));
      fs::remove(Path(writer.output));
    }
  }
  fs::path Path(const std::string& name) const { return folder.path() / name; }
  int Run(const std::string& command) const { return Shell(folder.path(), command).status; }
  // The same, as another user, with the sanitizers' options that user can reach.
  int RunAs(uid_t user, const std::string& command, const std::string& groups = "") const {
    const std::string id = std::to_string(user);
    return Run("LSAN_OPTIONS= ASAN_OPTIONS=detect_leaks=0 setpriv --reuid=" + id +
               " --regid=" + id + (groups.empty() ? " --clear-groups" : " --groups=" + groups) +
               " sh -c \"" + command + "\"");
  }
  // The names in the folder that are neither the programs, the inputs nor
  // the shell's own: what a program left behind besides its output.
  std::vector<std::string> Leftovers(const std::string& output) const {
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder.path())) {
      const std::string name = entry.path().filename().string();
      static const std::vector<std::string> known = {"RASTRON1", "PERELIVA", "bmn2png", "img2bmn",
                                                     "SLON.BMP", "WIDE.BMP", "PIC.BMX", "PIC.png",
                                                     ".out",     ".err",     "real"};
      if (name != output && std::find(known.begin(), known.end(), name) == known.end()) {
        left.push_back(name);
      }
    }
    return left;
  }
};

std::optional<Bytes> Attribute(const fs::path& file, const char* name) {
  Bytes value(256);
  const ssize_t length = getxattr(file.c_str(), name, value.data(), value.size());
  if (length < 0) return std::nullopt;
  value.resize(static_cast<std::size_t>(length));
  return value;
}

// An ACL as the kernel keeps it: user::rw-, user:4343:---, group::r--,
// mask::r--, other::---.
Bytes AclKeepingOneUserOut() {
  Bytes acl = {2, 0, 0, 0};
  const auto entry = [&](int tag, int permissions, std::uint32_t id) {
    acl.insert(acl.end(), {static_cast<std::uint8_t>(tag), static_cast<std::uint8_t>(tag >> 8),
                           static_cast<std::uint8_t>(permissions), 0, static_cast<std::uint8_t>(id),
                           static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id >> 16),
                           static_cast<std::uint8_t>(id >> 24)});
  };
  entry(0x01, 6, 0xFFFFFFFF);
  entry(0x02, 0, 4343);
  entry(0x04, 4, 0xFFFFFFFF);
  entry(0x10, 4, 0xFFFFFFFF);
  entry(0x20, 0, 0xFFFFFFFF);
  return acl;
}

TEST(Outputs, AnOldOutputKeepsItsModeOwnerAclAndAttributes) {
  const Workshop shop;
  const Bytes acl = AclKeepingOneUserOut();
  for (std::size_t i = 0; i < Writers().size(); ++i) {
    const Writer& writer = Writers()[i];
    SCOPED_TRACE(writer.name);
    const fs::path output = shop.Path(writer.output);
    WriteFile(output, Bytes(1000, 0xEE));
    const bool attributes =
        setxattr(output.c_str(), "user.note", "kept", 4, 0) == 0 &&
        setxattr(output.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
    fs::permissions(output, fs::perms(0640));
    if (geteuid() == 0) {
      ASSERT_EQ(chown(output.c_str(), 1234, 2345), 0);
    }
    struct stat before {};
    stat(output.c_str(), &before);

    ASSERT_EQ(shop.Run(writer.command), 0);
    EXPECT_EQ(ReadFile(output), shop.expected[i]);
    struct stat after {};
    stat(output.c_str(), &after);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    if (attributes) {
      EXPECT_EQ(Attribute(output, "user.note"), (Bytes{'k', 'e', 'p', 't'}));
      EXPECT_EQ(Attribute(output, "system.posix_acl_access"), acl);
    }
    EXPECT_EQ(shop.Leftovers(writer.output), std::vector<std::string>{});
    fs::remove(output);
  }
  if (geteuid() != 0) GTEST_SKIP() << "an ordinary user's set-ID bits need another user";
  // An ordinary user's write clears a file's set-user-ID and set-group-ID
  // bits; they are given back, whether the file is replaced (the user may
  // change the folder) or written in place (the user may not).
  for (const uid_t folder_owner : {kUser, uid_t{0}}) {
    ASSERT_EQ(chown(shop.folder.path().c_str(), folder_owner, folder_owner), 0);
    for (std::size_t i = 0; i < Writers().size(); ++i) {
      const Writer& writer = Writers()[i];
      SCOPED_TRACE(writer.name + (folder_owner == kUser ? " replaced" : " in place"));
      const fs::path output = shop.Path(writer.output);
      WriteFile(output, Bytes(1000, 0xEE));
      ASSERT_EQ(chown(output.c_str(), kUser, kUser), 0);
      ASSERT_EQ(chmod(output.c_str(), 06755), 0);
      ASSERT_EQ(shop.RunAs(kUser, writer.command), 0);
      EXPECT_EQ(ReadFile(output), shop.expected[i]);
      struct stat after {};
      stat(output.c_str(), &after);
      EXPECT_EQ(after.st_mode & 07777, 06755u);
      fs::remove(output);
    }
  }
  ASSERT_EQ(chown(shop.folder.path().c_str(), 0, 0), 0);
}

// The link stays a link and its target gets the bytes, through the kernel.
// Another user's link in a sticky folder is refused as the kernel's guard
// refuses it, whether or not this machine has the guard on.
TEST(Outputs, ASymlinkIsWrittenThroughAsTheShellWritesIt) {
  const Workshop shop;
  fs::create_directory(shop.Path("real"));
  for (std::size_t i = 0; i < Writers().size(); ++i) {
    const Writer& writer = Writers()[i];
    SCOPED_TRACE(writer.name);
    WriteFile(shop.Path("real") / "target", Bytes(1000, 0xEE));
    fs::create_symlink("real/target", shop.Path(writer.output));
    struct stat before {
    }, after{};
    stat(shop.Path("real/target").c_str(), &before);
    ASSERT_EQ(shop.Run(writer.command), 0);
    EXPECT_TRUE(fs::is_symlink(shop.Path(writer.output)));
    EXPECT_EQ(ReadFile(shop.Path("real") / "target"), shop.expected[i]);
    // Opened through the link and written, not found by hand and replaced.
    stat(shop.Path("real/target").c_str(), &after);
    EXPECT_EQ(after.st_ino, before.st_ino);
    fs::remove(shop.Path(writer.output));
  }
  if (geteuid() != 0) GTEST_SKIP() << "the other users' cases need root";

  // In a sticky folder everyone may write, another user plants a link to
  // the user's own file, which the user may write.
  fs::permissions(shop.folder.path(), fs::perms(01777));
  const fs::path home = shop.Path("real") / "home";
  fs::create_directory(home);
  ASSERT_EQ(chown(home.c_str(), kUser, kUser), 0);
  const Bytes precious = {'p', 'r', 'e', 'c', 'i', 'o', 'u', 's'};
  for (std::size_t i = 0; i < Writers().size(); ++i) {
    const Writer& writer = Writers()[i];
    SCOPED_TRACE(writer.name);
    WriteFile(home / "precious.txt", precious);
    ASSERT_EQ(chown((home / "precious.txt").c_str(), kUser, kUser), 0);
    ASSERT_EQ(
        shop.RunAs(kOtherUser, "ln -s '" + (home / "precious.txt").string() + "' " + writer.output),
        0);
    const int status = shop.RunAs(kUser, writer.command);
    EXPECT_TRUE(fs::is_symlink(shop.Path(writer.output)));
    EXPECT_EQ(status, writer.name == "RASTRON1" || writer.name == "PERELIVA" ? 5 : 1);
    EXPECT_EQ(ReadFile(home / "precious.txt"), precious);
    fs::remove(shop.Path(writer.output));
  }
  // The user's own link there, or the folder owner's, is followed.
  WriteFile(home / "precious.txt", precious);
  ASSERT_EQ(shop.RunAs(kUser, "ln -s '" + (home / "precious.txt").string() + "' out.png"), 0);
  EXPECT_EQ(shop.RunAs(kUser, "./bmn2png PIC.BMX out.png"), 0);
  EXPECT_EQ(ReadFile(home / "precious.txt"), shop.expected[2]);
  fs::remove(shop.Path("out.png"));
  // A patcher's save is written as an output: not through such a link.
  WriteFile(home / "precious.txt", precious);
  ASSERT_EQ(shop.RunAs(kOtherUser, "ln -s '" + (home / "precious.txt").string() + "' KB2.DAT"), 0);
  fs::copy_file(kit::BinPath("KB2PATCH"), shop.Path("KB2PATCH"));
  EXPECT_EQ(shop.RunAs(kUser, "printf 1 | ./KB2PATCH"), 5);
  EXPECT_EQ(ReadFile(home / "precious.txt"), precious);
  fs::remove(shop.Path("KB2.DAT"));
  fs::remove(shop.Path("KB2PATCH"));

  // A link to a file the user may not write: refused by the kernel, the
  // file untouched.
  WriteFile(home / "theirs.txt", precious);
  ASSERT_EQ(chown((home / "theirs.txt").c_str(), kOtherUser, kOtherUser), 0);
  fs::permissions(home / "theirs.txt", fs::perms(0644));
  ASSERT_EQ(shop.RunAs(kUser, "ln -s '" + (home / "theirs.txt").string() + "' SLON.BMX"), 0);
  EXPECT_EQ(shop.RunAs(kUser, "./RASTRON1 SLON.BMP"), 5);
  EXPECT_EQ(ReadFile(home / "theirs.txt"), precious);
}

// A failure at the last write (a file-size limit just short of the whole
// output), or a short read of PERELIVA's picture, leaves the old output as
// it was, with the failure's own code, and nothing beside it.
TEST(Outputs, AFailureLeavesTheOldOutputAsItWas) {
  const Workshop shop;
  const Bytes old(1000, 0xEE);
  for (std::size_t i = 0; i < Writers().size(); ++i) {
    const Writer& writer = Writers()[i];
    SCOPED_TRACE(writer.name);
    WriteFile(shop.Path(writer.output), old);
    const std::size_t blocks = (shop.expected[i].size() - 1) / 512;
    ASSERT_GT(blocks, 0u);
    EXPECT_EQ(shop.Run("ulimit -f " + std::to_string(blocks) + "; " + writer.command),
              writer.failure_status);
    EXPECT_EQ(ReadFile(shop.Path(writer.output)), old);
    EXPECT_EQ(shop.Leftovers(writer.output), std::vector<std::string>{});
    fs::remove(shop.Path(writer.output));
  }
  // Asked for 500 rows of a 400-row picture.
  WriteFile(shop.Path("WIDE.BMN"), old);
  EXPECT_EQ(shop.Run("printf '1\\n1000\\n500\\n0\\n1\\n' | ./PERELIVA WIDE.BMP"), 100);
  EXPECT_EQ(ReadFile(shop.Path("WIDE.BMN")), old);
}

// RASTRON1 A.BMP, A.X.BMP, A.Y.BMP and A.Z.BMP all write A.BMX: however the
// four runs meet, all succeed and A.BMX is one of the four pictures, whole.
// So with no old file, with one, and with one of two hard links (written in
// place, the writers taking turns).
TEST(Outputs, WritersOfOneNameEndWithOneWholeResult) {
  TempFolder folder;
  const std::vector<std::string> inputs = {"A", "A.X", "A.Y", "A.Z"};
  std::vector<Bytes> pictures;
  std::string together = "";
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    WriteFile(folder.path() / (inputs[i] + ".BMP"), kit::BmpFile(256, 400, 0, [i](int x, int row) {
                return static_cast<int>((x / (i + 1) + row * i) % 16);
              }));
    ASSERT_EQ(Shell(folder.path(), "RASTRON1 " + inputs[i] + ".BMP").status, 0);
    pictures.push_back(ReadFile(folder.path() / "A.BMX"));
    together += "RASTRON1 " + inputs[i] + ".BMP >/dev/null & p" + std::to_string(i) + "=$!; ";
  }
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    together += "wait $p" + std::to_string(i) + " || exit " + std::to_string(i + 1) + "; ";
  }
  for (const char* old : {"", "echo old > A.BMX; ", "echo old > A.BMX; ln -f A.BMX LINK; "}) {
    for (int round = 0; round < 5; ++round) {
      SCOPED_TRACE(std::string(old) + std::to_string(round));
      Shell(folder.path(), std::string("rm -f A.BMX LINK; ") + old);
      const auto run = Shell(folder.path(), together);
      EXPECT_EQ(run.status, 0) << run.out;
      const Bytes result = ReadFile(folder.path() / "A.BMX");
      EXPECT_NE(std::find(pictures.begin(), pictures.end(), result), pictures.end())
          << result.size() << " bytes";
      if (fs::exists(folder.path() / "LINK")) {
        EXPECT_EQ(ReadFile(folder.path() / "LINK"), result);
      }
    }
  }
}

// Where the old file cannot be replaced with all it carries (another
// user's file in a folder of the user's group, a folder the user may not
// change), it is written in place: its owner, and a user's write, work as
// before.
TEST(Outputs, WhatCannotBeReplacedIsWrittenInPlace) {
  if (geteuid() != 0) GTEST_SKIP() << "needs other users";
  const Workshop shop;
  const fs::path group = shop.Path("real");
  fs::create_directory(group);
  ASSERT_EQ(chown(group.c_str(), kOtherUser, kGroup), 0);
  fs::permissions(group, fs::perms(02775));
  fs::copy_file(shop.Path("SLON.BMP"), group / "SLON.BMP");
  WriteFile(group / "SLON.BMX", Bytes(1000, 0xEE));
  ASSERT_EQ(chown((group / "SLON.BMX").c_str(), kOtherUser, kGroup), 0);
  fs::permissions(group / "SLON.BMX", fs::perms(0664));
  struct stat before {
  }, after{};
  stat((group / "SLON.BMX").c_str(), &before);
  ASSERT_EQ(shop.RunAs(kUser, "cd real && ../RASTRON1 SLON.BMP", std::to_string(kGroup)), 0);
  stat((group / "SLON.BMX").c_str(), &after);
  EXPECT_EQ(ReadFile(group / "SLON.BMX"), shop.expected[0]);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_uid, kOtherUser);
  EXPECT_EQ(after.st_mode, before.st_mode);

  // A folder the user may not change, with outputs the user may write.
  fs::remove_all(group);
  fs::create_directory(group);
  fs::copy_file(shop.Path("SLON.BMP"), group / "SLON.BMP");
  fs::copy_file(shop.Path("PIC.BMX"), group / "PIC.BMX");
  for (const char* output : {"SLON.BMX", "out.png"}) {
    WriteFile(group / output, Bytes(1000, 0xEE));
    ASSERT_EQ(chown((group / output).c_str(), kUser, kUser), 0);
  }
  fs::permissions(group, fs::perms(0555));
  EXPECT_EQ(shop.RunAs(kUser, "cd real && ../RASTRON1 SLON.BMP && ../bmn2png PIC.BMX out.png"), 0);
  EXPECT_EQ(ReadFile(group / "SLON.BMX"), shop.expected[0]);
  EXPECT_EQ(ReadFile(group / "out.png"), shop.expected[2]);

  // An output the user may not write fails as ever, untouched, though the
  // folder is the user's to change.
  ASSERT_EQ(chown(group.c_str(), kUser, kUser), 0);
  fs::permissions(group, fs::perms(0755));
  fs::permissions(group / "SLON.BMX", fs::perms(0444));
  EXPECT_EQ(shop.RunAs(kUser, "cd real && ../RASTRON1 SLON.BMP"), 5);
  EXPECT_EQ(ReadFile(group / "SLON.BMX"), shop.expected[0]);
}

// bmn2png --bmp writes as it reads: a 76 KB picture whose BMP takes 200 MB
// is made in a few megabytes, and one whose BMP would pass the format's
// 4 GB is refused in words, with nothing written.
TEST(Bmn2png, ABmpIsWrittenAsItIsReadAndRefusedPastFourGigabytes) {
  TempFolder folder;
  Bytes wide = {0x03, 0xE8};  // 1000 runs of 16 pixels: 16000 wide
  wide.insert(wide.end(), 1000, 0xF9);
  for (int row = 1; row < 25000; ++row) wide.insert(wide.end(), {0x00, 0x01, 0x0C});
  WriteFile(folder.path() / "WIDE.BMN", wide);
  const auto run =
      Shell(folder.path(), "bmn2png --bmp WIDE.BMN - | wc -c", std::chrono::seconds(60));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, std::to_string(118 + 8000 * 25000) + "\n");
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  EXPECT_LT(usage.ru_maxrss, 64 * 1024) << "kilobytes at most";

  // One row 1,048,560 pixels wide and 500,000 empty ones: 262 GB of BMP.
  Bytes crafted = {0xFF, 0xFF};
  crafted.insert(crafted.end(), 65535, 0xF0);
  crafted.resize(crafted.size() + 1'000'000, 0);
  WriteFile(folder.path() / "HUGE.BMN", crafted);
  const auto refused = Shell(folder.path(), "bmn2png --bmp HUGE.BMN huge.bmp");
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err,
            "bmn2png: HUGE.BMN: too large for a BMP: 1048560 x 500001 pixels would pass the "
            "format's 4 GB limit\n");
  EXPECT_FALSE(fs::exists(folder.path() / "huge.bmp"));
}

}  // namespace
