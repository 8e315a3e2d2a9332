#include "synth/wav_output.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <linux/magic.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "common/held_signals.h"

namespace {

bool write_all(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

mode_t creation_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;  // what fopen would have given a new file
}

// Holds back the signals whose default action ends the process (and that a
// user, a shell or a session sends) while a step runs that must not be cut in
// two; they are delivered as soon as it is over.
HeldSignals hold_ending_signals() {
  return HeldSignals({SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM,
                      SIGPROF});
}

// What a path's last slash leaves before the name ("" for a bare name).
std::string directory_prefix(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

enum class Links { kFollowed, kRefused, kMagic };

// Whether a symlink may be followed: not where the kernel's protection against
// planted links (fs.protected_symlinks) would refuse it, whatever that
// setting is here: a link in a sticky directory that anyone may write (such as
// /tmp) is followed only when it is ours or the directory owner's.
bool may_follow(const std::string& link, const struct stat& link_st) {
  const std::string prefix = directory_prefix(link);
  struct stat dir;
  if (::stat(prefix.empty() ? "." : prefix.c_str(), &dir) != 0) return false;
  const bool open_to_all = (dir.st_mode & S_ISVTX) != 0 && (dir.st_mode & S_IWOTH) != 0;
  return !open_to_all || link_st.st_uid == ::geteuid() || link_st.st_uid == dir.st_uid;
}

// Follows symlinks to the file that opening path for writing would write: an
// existing file, or the name a dangling link would create. The links of /proc
// (/dev/stdout, /proc/self/fd/N) name open files, not paths: their text cannot
// be followed as a path (a deleted file, a memory file), and kMagic says so.
Links follow_links(std::string& path, std::string& error) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return Links::kFollowed;
    struct statfs fs;  // of the directory the link is in: statfs of the link would follow it
    const std::string prefix = directory_prefix(path);
    if (::statfs(prefix.empty() ? "." : prefix.c_str(), &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC)
      return Links::kMagic;
    if (!may_follow(path, st)) {
      error = std::strerror(EACCES);
      return Links::kRefused;
    }
    std::string target(PATH_MAX, '\0');
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n <= 0) {
      error = std::strerror(n < 0 ? errno : ENOENT);
      return Links::kRefused;
    }
    target.resize(static_cast<size_t>(n));
    path = target[0] == '/' ? target : directory_prefix(path) + target;
  }
  error = std::strerror(ELOOP);
  return Links::kRefused;
}

// The file being replaced, if there is one.
struct Existing {
  bool exists = false;
  struct stat st {};
};

// Gives a new file the mode of the file it replaces (or what a new file gets),
// and its owner where that is permitted.
bool take_over_attributes(int fd, const Existing& old) {
  if (old.exists) {
    if (old.st.st_uid != ::geteuid() || old.st.st_gid != ::getegid()) {
      (void)::fchown(fd, old.st.st_uid, old.st.st_gid);  // refused unless privileged: fine
    }
    return ::fchmod(fd, old.st.st_mode & 07777) == 0;
  }
  return ::fchmod(fd, creation_mode()) == 0;
}

// Closes fd; false (with errno) if the close or an earlier step failed.
bool close_checked(int fd, bool ok, int& saved_errno) {
  saved_errno = errno;
  if (::close(fd) != 0 && ok) {
    saved_errno = errno;
    return false;
  }
  return ok;
}

// A name for a link to fd next to target, unique at the moment it is made. It
// is short whatever the target's name, so that a name near the filesystem's
// limit of 255 bytes can still be replaced.
std::string link_name(const std::string& target, int attempt) {
  timespec now;
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  char name[64];
  std::snprintf(name, sizeof name, ".synth-%x-%lx-%d", static_cast<unsigned>(::getpid()),
                static_cast<unsigned long>(now.tv_nsec), attempt);
  return directory_prefix(target) + name;
}

// The directory refused a rename over the target that we may write: a sticky
// directory (such as /tmp) lets only the file's owner replace it.
bool rename_refused(int err, const Existing& old) {
  return (err == EPERM || err == EACCES) && old.exists && S_ISREG(old.st.st_mode);
}

enum class Outcome { kDone, kFailed, kUnsupported, kDirectoryClosed };

// The new file has no name while it is written; it is linked in under a
// temporary name and renamed over the target at once, with the ending signals
// held for those two calls so that the temporary name cannot outlive them.
Outcome write_unnamed(const std::string& target, FileBytes bytes, const Existing& old, int& err) {
  const std::string prefix = directory_prefix(target);
  const std::string directory = prefix.empty() ? "." : prefix;
  const int fd = ::open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) {
    err = errno;
    if (err == EOPNOTSUPP || err == EISDIR || err == EINVAL) return Outcome::kUnsupported;
    if (err == EACCES || err == EPERM) return Outcome::kDirectoryClosed;
    return Outcome::kFailed;
  }
  bool ok = take_over_attributes(fd, old) && write_all(fd, bytes.data, bytes.size);
  if (!ok) {
    close_checked(fd, false, err);
    return Outcome::kFailed;
  }
  char proc_path[64];
  std::snprintf(proc_path, sizeof proc_path, "/proc/self/fd/%d", fd);
  const HeldSignals held = hold_ending_signals();
  std::string temp;
  int linked = -1;
  for (int attempt = 0; attempt < 100 && linked != 0; ++attempt) {
    temp = link_name(target, attempt);
    linked = ::linkat(AT_FDCWD, proc_path, AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW);
    if (linked != 0 && errno == ENOENT)  // no /proc: the same, by descriptor
      linked = ::linkat(fd, "", AT_FDCWD, temp.c_str(), AT_EMPTY_PATH);
    if (linked != 0 && errno != EEXIST) break;
  }
  ok = linked == 0;
  if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
    err = errno;
    ::unlink(temp.c_str());
    ::close(fd);
    return rename_refused(err, old) ? Outcome::kDirectoryClosed : Outcome::kFailed;
  }
  if (!ok) err = errno;
  int close_err = 0;
  if (!close_checked(fd, ok, close_err) && ok) err = close_err;
  return ok ? Outcome::kDone : Outcome::kFailed;
}

// A named temporary file for filesystems without unnamed ones: the ending
// signals are held from its creation to its rename, so it is never left.
Outcome write_named(const std::string& target, FileBytes bytes, const Existing& old, int& err) {
  const HeldSignals held = hold_ending_signals();
  std::string temp = directory_prefix(target) + ".synth-XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    err = errno;
    return (err == EACCES || err == EPERM) ? Outcome::kDirectoryClosed : Outcome::kFailed;
  }
  bool ok = take_over_attributes(fd, old) && write_all(fd, bytes.data, bytes.size);
  ok = close_checked(fd, ok, err);
  bool refused = false;
  if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
    ok = false;
    err = errno;
    refused = rename_refused(err, old);
  }
  if (!ok) ::unlink(temp.c_str());
  if (refused) return Outcome::kDirectoryClosed;
  return ok ? Outcome::kDone : Outcome::kFailed;
}

// Makes sure the file can hold size bytes before any byte of it changes: the
// blocks past its end are allocated, and so are any holes inside it.
bool reserve(int fd, off_t old_size, off_t size) {
  rlimit limit;
  if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      static_cast<rlim_t>(size) > limit.rlim_cur) {
    errno = EFBIG;
    return false;
  }
  if (size > old_size) {
    int rc = ::fallocate(fd, 0, old_size, size - old_size);
    if (rc != 0 && errno == EOPNOTSUPP) rc = ::posix_fallocate(fd, old_size, size - old_size);
    if (rc != 0) {
      if (rc > 0) errno = rc;  // posix_fallocate returns its error
      const int saved = errno;
      (void)::ftruncate(fd, old_size);  // give back what was taken
      errno = saved;
      return false;
    }
  }
  if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, old_size < size ? old_size : size) != 0 &&
      errno != EOPNOTSUPP) {
    const int saved = errno;
    (void)::ftruncate(fd, old_size);
    errno = saved;
    return false;
  }
  return true;
}

// The directory allows no new file, but the existing one may be written: it is
// rewritten where it stands, once its whole size is reserved, with the ending
// signals held until it is whole again.
Outcome write_in_place(const std::string& target, FileBytes bytes, int& err) {
  const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return Outcome::kFailed;  // err keeps why the directory refused
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return Outcome::kFailed;
  }
  const off_t size = static_cast<off_t>(bytes.size);
  // Held from before the reservation: reserving grows the file to its new
  // size, so a signal between the two would leave the old bytes followed by
  // zeros, neither the old file nor the new one.
  const HeldSignals held = hold_ending_signals();
  if (!reserve(fd, st.st_size, size)) {
    err = errno;
    ::close(fd);
    return Outcome::kFailed;
  }
  bool ok = write_all(fd, bytes.data, bytes.size) &&
            (st.st_size <= size || ::ftruncate(fd, size) == 0);
  ok = close_checked(fd, ok, err);
  return ok ? Outcome::kDone : Outcome::kFailed;
}

// A device or a pipe at the path (or an open file a /proc link names): the
// bytes are written into it, nothing is replaced (a pipe waits for its reader,
// as the shell's redirection does).
bool write_into(const char* path, FileBytes bytes, std::string& error, int flags = 0) {
  int fd;
  do {
    fd = ::open(path, O_WRONLY | O_CLOEXEC | O_NOCTTY | flags);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  int err = 0;
  if (!close_checked(fd, write_all(fd, bytes.data, bytes.size), err)) {
    error = std::strerror(err);
    return false;
  }
  return true;
}

}  // namespace

bool write_wav(const char* path, const WavImage& wav_image, std::string& error,
               WavTempFile temp_file) {
  return write_file_bytes(path, FileBytes{wav_image.header, wav_image.size()}, error, temp_file);
}

bool write_file_bytes(const char* path, FileBytes bytes, std::string& error, WavTempFile temp_file) {
  // Only a regular file is ever replaced. A device or a pipe is written into,
  // as the shell's "> name" would write it; anything else is refused.
  struct stat there;
  if (::stat(path, &there) == 0 && !S_ISREG(there.st_mode)) {
    if (S_ISCHR(there.st_mode) || S_ISBLK(there.st_mode) || S_ISFIFO(there.st_mode))
      return write_into(path, bytes, error);
    error = S_ISDIR(there.st_mode) ? std::strerror(EISDIR)
                                   : "it is not a regular file, a device or a pipe";
    return false;
  }
  std::string target = path;
  const Links links = follow_links(target, error);
  if (links == Links::kRefused) return false;
  if (links == Links::kMagic) return write_into(path, bytes, error, O_TRUNC);  // as "> path" would
  Existing old;
  if (::stat(target.c_str(), &old.st) == 0) {
    old.exists = true;
    // A file that opening for writing would refuse is not replaced either
    // (root may write any file, and keeps doing so).
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
      error = std::strerror(errno);
      return false;
    }
  }
  int err = 0;
  Outcome outcome =
      temp_file == WavTempFile::kUnnamed ? write_unnamed(target, bytes, old, err)
                                         : Outcome::kUnsupported;
  if (outcome == Outcome::kUnsupported) outcome = write_named(target, bytes, old, err);
  if (outcome == Outcome::kDirectoryClosed && old.exists && S_ISREG(old.st.st_mode))
    outcome = write_in_place(target, bytes, err);
  if (outcome != Outcome::kDone) {
    error = std::strerror(err);
    return false;
  }
  return true;
}
