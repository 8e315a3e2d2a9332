// write_wav replaces plumatide.WAV the way opening it for writing would, and
// never leaves a partial file or a temporary one behind: each case runs in a
// child process, as root and as an unprivileged user where the test runs as root.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"
#include "synth/sample_buffers.h"
#include "synth/wav_output.h"

namespace fs = std::filesystem;

namespace {

constexpr uid_t kNobody = 65534;
constexpr const char* kName = "plumatide.WAV";
const std::string kOld = "an earlier plumatide.WAV";

// The image every case writes: a real header and a recognisable sample ramp.
const WavImage& wav_image() {
  static SampleBuffers buffers;
  if (buffers.sample_count() == 0) {
    std::string error;
    if (!buffers.allocate(error)) std::abort();
    fill_wav_header(buffers.wav_image());
    for (int i = 0; i < kSampleCount; ++i)
      buffers.wav_image().samples[i] = static_cast<int16_t>(i * 7);
  }
  return buffers.wav_image();
}

std::string image() {
  return std::string(reinterpret_cast<const char*>(wav_image().header), wav_image().size());
}

enum class Who { kRoot, kUser };

std::vector<Who> everyone() {
  if (::geteuid() == 0) return {Who::kRoot, Who::kUser};
  return {Who::kUser};
}

const char* name_of(Who who) {
  return who == Who::kRoot ? "root" : "user";
}

// Hands the directory and all in it to the unprivileged user.
void give_to_user(const fs::path& dir) {
  if (::geteuid() != 0) return;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    (void)::lchown(e.path().c_str(), kNobody, kNobody);
  (void)::lchown(dir.c_str(), kNobody, kNobody);
}

// Runs write_wav in a child inside dir; its exit status is 0 on success.
int write_in_child(const fs::path& dir, Who who, WavTempFile kind, bool disk_full) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    wav_image();  // made before the child changes directory or user
    if (::chdir(dir.c_str()) != 0) ::_exit(99);
    if (disk_full) {
      std::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{1 << 20, 1 << 20};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (who == Who::kUser && ::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
      ::_exit(98);
    std::string error;
    ::_exit(write_wav(kName, wav_image(), error, kind) ? 0 : (error.empty() ? 97 : 1));
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::set<std::string> entries(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

mode_t mode_of(const fs::path& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

struct Case {
  const char* name;
  // Lays out the directory before the write.
  std::function<void(const fs::path& dir)> setup;
  bool read_only_dir = false;
  bool disk_full = false;
  // Whether the write succeeds, for root and for an unprivileged user.
  bool succeeds_as_root, succeeds_as_user;
  // Where the bytes must end up, relative to the directory.
  const char* written = kName;
  mode_t mode = 0;                   // the mode the written file must have; 0: not checked
  std::set<std::string> after = {};  // the directory's entries afterwards; empty: just kName
  // The directory and the file stay root's, the directory sticky (like /tmp).
  bool roots_sticky_directory = false;
};

TEST(WavWriter, ReplacesTheFileAsOpeningItForWritingWould) {
  const std::string want = image();
  const auto file = [](const char* name, mode_t mode) {
    return [=](const fs::path& dir) {
      write_file(dir / name, kOld);
      ::chmod((dir / name).c_str(), mode);
    };
  };
  const Case cases[] = {
      {"new file", [](const fs::path&) {}, false, false, true, true, kName, 0644},
      {"existing 0444 file: root replaces it keeping its mode, a user may not", file(kName, 0444),
       false, false, true, false, kName, 0444},
      {"existing 0600 file keeps its mode", file(kName, 0600), false, false, true, true, kName,
       0600},
      {"symlink: the target is written, the link stays",
       [](const fs::path& dir) {
         fs::create_directory(dir / "sub");
         write_file(dir / "sub" / "real.wav", kOld);
         ::chmod((dir / "sub" / "real.wav").c_str(), 0640);
         fs::create_symlink("sub/real.wav", dir / kName);
       },
       false,
       false,
       true,
       true,
       "sub/real.wav",
       0640,
       {kName, "sub"}},
      {"dangling symlink: its target is made",
       [](const fs::path& dir) { fs::create_symlink("made.wav", dir / kName); },
       false,
       false,
       true,
       true,
       "made.wav",
       0644,
       {kName, "made.wav"}},
      {"read-only directory, writable file: replaced in place", file(kName, 0640), true, false,
       true, true, kName, 0640},
      {"read-only directory, writable file, full disk", file(kName, 0640), true, true, false,
       false},
      {"read-only directory without the file", [](const fs::path&) {}, true, false, true, false},
      {"full disk", file(kName, 0644), false, true, false, false},
      {"directory in the file's place",
       [](const fs::path& dir) { fs::create_directory(dir / kName); }, false, false, false, false},
      {"sticky directory, root's file writable by all: a user rewrites it in place",
       file(kName, 0666), false, false, true, true, kName, 0666, {}, true},
  };
  ::umask(022);
  for (WavTempFile kind : {WavTempFile::kUnnamed, WavTempFile::kNamed}) {
    for (const Case& c : cases) {
      for (Who who : everyone()) {
        SCOPED_TRACE(std::string(c.name) + " as " + name_of(who) +
                     (kind == WavTempFile::kNamed ? ", named temporary file" : ""));
        TempDir tmp;
        ::chmod(tmp.path().c_str(), 0755);
        const fs::path dir = tmp / "run";
        fs::create_directory(dir);
        c.setup(dir);
        if (c.roots_sticky_directory) {
          if (::geteuid() != 0) continue;  // needs a file of another user
          ::chmod(dir.c_str(), 01777);
        } else if (who == Who::kUser) {
          give_to_user(dir);
        }
        if (c.read_only_dir) ::chmod(dir.c_str(), 0555);
        const bool dir_entry_was_file = fs::is_regular_file(fs::symlink_status(dir / kName));
        const std::string before = fs::is_regular_file(dir / c.written) ? read_file(dir / c.written)
                                                                        : std::string("(none)");

        const int status = write_in_child(dir, who, kind, c.disk_full);
        ::chmod(dir.c_str(), 0755);
        const bool succeeds = who == Who::kRoot ? c.succeeds_as_root : c.succeeds_as_user;
        if (succeeds) {
          EXPECT_EQ(status, 0);
          EXPECT_TRUE(read_file(dir / c.written) == want) << "the new bytes, whole";
          if (c.mode != 0) {
            EXPECT_EQ(mode_of(dir / c.written), c.mode);
          }
        } else {
          EXPECT_EQ(status, 1) << "a failure is reported with a reason";
          const std::string now = fs::exists(dir / c.written) && !fs::is_directory(dir / c.written)
                                      ? read_file(dir / c.written)
                                      : std::string("(none)");
          EXPECT_EQ(now, before) << "the old file stays byte for byte";
        }
        if (std::string(c.written) != kName) {
          EXPECT_TRUE(fs::is_symlink(dir / kName)) << "the link stays a link";
        }
        if (dir_entry_was_file) {
          EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / kName)));
        }
        const std::set<std::string> want_entries =
            c.after.empty() ? std::set<std::string>{kName} : c.after;
        if (succeeds || fs::exists(fs::symlink_status(dir / kName))) {
          EXPECT_EQ(entries(dir), want_entries) << "no temporary file left";
        } else {
          EXPECT_TRUE(entries(dir).empty()) << "no temporary file left";
        }
      }
    }
  }
}

// A user-named path that holds no regular file: a device or a pipe is written
// into and stays what it was; a socket is refused and stays too.
TEST(WavWriter, WritesIntoADeviceOrAPipeAndReplacesNothingElse) {
  const std::string want = image();
  TempDir tmp;
  {
    SCOPED_TRACE("a pipe: its reader gets the file");
    const fs::path fifo = tmp / "pipe.wav";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    std::string got;
    std::thread reader([&] { got = read_file(fifo); });
    std::string error;
    EXPECT_TRUE(write_wav(fifo.c_str(), wav_image(), error)) << error;
    reader.join();
    EXPECT_TRUE(got == want);
    EXPECT_TRUE(fs::is_fifo(fifo));
  }
  {
    SCOPED_TRACE("a character device (a copy of /dev/null)");
    const fs::path null = tmp / "null";
    if (::mknod(null.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
      std::printf("no device node could be made here (%s): that case is not run\n",
                  std::strerror(errno));
    } else {
      std::string error;
      EXPECT_TRUE(write_wav(null.c_str(), wav_image(), error)) << error;
      EXPECT_TRUE(fs::is_character_file(null)) << "still the device";
    }
  }
  {
    SCOPED_TRACE("a socket is refused");
    const fs::path socket_path = tmp / "socket.wav";
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, socket_path.c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
    std::string error;
    EXPECT_FALSE(write_wav(socket_path.c_str(), wav_image(), error));
    EXPECT_EQ(error, "it is not a regular file, a device or a pipe");
    EXPECT_TRUE(fs::is_socket(socket_path));
    ::close(fd);
  }
}

// Links that are not paths to follow: a link planted by another user in a
// sticky directory anyone may write (refused, as the kernel's protection
// refuses it), and /proc's links to open files (written into, nothing made).
TEST(WavWriter, PlantedAndProcLinksAreNotFollowedAsPaths) {
  const std::string want = image();
  TempDir tmp;
  {
    SCOPED_TRACE("a file deleted but still open, named by /proc/self/fd");
    const fs::path dir = tmp / "proc";
    fs::create_directory(dir);
    const int fd = ::open((dir / "gone.wav").c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ::unlink((dir / "gone.wav").c_str());
    std::string error;
    const std::string proc_link = "/proc/self/fd/" + std::to_string(fd);
    EXPECT_TRUE(write_wav(proc_link.c_str(), wav_image(), error)) << error;
    EXPECT_TRUE(entries(dir).empty()) << "no file made under the link's text";
    struct stat st;
    ASSERT_EQ(::fstat(fd, &st), 0);
    EXPECT_EQ(static_cast<size_t>(st.st_size), want.size()) << "the open file got the bytes";
    ::close(fd);
  }
  if (::geteuid() != 0) return;  // planting needs a link of another user
  {
    SCOPED_TRACE("a link planted by another user in a sticky directory");
    const fs::path sticky = tmp / "sticky";
    fs::create_directory(sticky);
    ::chmod(sticky.c_str(), 01777);
    write_file(tmp / "victim.txt", "precious");
    fs::create_symlink(tmp / "victim.txt", sticky / "x.wav");
    ASSERT_EQ(::lchown((sticky / "x.wav").c_str(), kNobody, kNobody), 0);
    std::string error;
    EXPECT_FALSE(write_wav((sticky / "x.wav").c_str(), wav_image(), error));
    EXPECT_EQ(error, std::strerror(EACCES));
    EXPECT_EQ(read_file(tmp / "victim.txt"), "precious");
  }
}

// The temporary name does not grow with the target's, so any name the
// filesystem takes can be replaced.
TEST(WavWriter, ANameNearTheLimitCanBeReplaced) {
  const std::string want = image();
  for (WavTempFile kind : {WavTempFile::kUnnamed, WavTempFile::kNamed}) {
    TempDir tmp;
    const fs::path path = tmp / (std::string(251, 'n') + ".wav");
    write_file(path, kOld);
    std::string error;
    EXPECT_TRUE(write_wav(path.c_str(), wav_image(), error, kind)) << error;
    EXPECT_TRUE(read_file(path) == want);
    EXPECT_EQ(entries(tmp.path()).size(), 1u);
  }
}

TEST(WavWriter, KeepsTheOwnerOfTheFileItReplaces) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  TempDir tmp;
  write_file(tmp / kName, kOld);
  ASSERT_EQ(::chown((tmp / kName).c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(write_in_child(tmp.path(), Who::kRoot, WavTempFile::kUnnamed, false), 0);
  struct stat st;
  ASSERT_EQ(::stat((tmp / kName).c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kNobody);
  EXPECT_EQ(st.st_gid, kNobody);
}

// A writer ended by a signal at a random moment leaves the old file or the
// whole new one, and nothing else: every way of writing, many moments.
TEST(WavWriter, AnEndingSignalLeavesNoTemporaryFileAndNoPartialFile) {
  const std::string want = image();
  struct Way {
    const char* name;
    WavTempFile kind;
    bool in_place;  // read-only directory, writable file, unprivileged writer
  };
  std::vector<Way> ways = {{"unnamed", WavTempFile::kUnnamed, false},
                           {"named", WavTempFile::kNamed, false}};
  if (::geteuid() == 0) ways.push_back({"in place", WavTempFile::kUnnamed, true});
  std::mt19937 random(12345);
  for (const Way& way : ways) {
    for (int round = 0; round < 12; ++round) {
      SCOPED_TRACE(std::string(way.name) + ", round " + std::to_string(round));
      TempDir tmp;
      ::chmod(tmp.path().c_str(), 0755);
      const fs::path dir = tmp / "run";
      fs::create_directory(dir);
      write_file(dir / kName, kOld);
      if (way.in_place) {
        give_to_user(dir);
        ::chmod(dir.c_str(), 0555);
      }
      const int sig = std::vector<int>{SIGTERM, SIGINT, SIGHUP}[round % 3];
      const pid_t pid = ::fork();
      if (pid == 0) {
        wav_image();  // made before the child changes directory or user
        if (::chdir(dir.c_str()) != 0) ::_exit(99);
        if (way.in_place && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(98);
        std::string error;
        for (;;) {
          if (!write_wav(kName, wav_image(), error, way.kind)) ::_exit(1);
        }
      }
      std::this_thread::sleep_for(std::chrono::microseconds(20000 + random() % 30000));
      ::kill(pid, sig);
      int status = 0;
      ::waitpid(pid, &status, 0);
      ::chmod(dir.c_str(), 0755);
      ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
      EXPECT_EQ(WTERMSIG(status), sig);
      EXPECT_EQ(entries(dir), std::set<std::string>{kName});
      const std::string now = read_file(dir / kName);
      EXPECT_TRUE(now == want || now == kOld) << "size " << now.size();
    }
  }
}

}  // namespace
