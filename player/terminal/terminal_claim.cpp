#include "player/terminal/terminal_claim.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Whether the file is a compiled terminfo entry: it starts with the format's
// magic number, 0432 (or 01036 for the extended number format), little-endian.
bool is_entry(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  unsigned char magic[2] = {0, 0};
  struct stat st;
  const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::read(fd, magic, 2) == 2 &&
                  ((magic[0] == 0x1A && magic[1] == 0x01) || (magic[0] == 0x1E && magic[1] == 0x02));
  ::close(fd);
  return ok;
}

// The path of name's entry in dir, or "".
std::string entry_in(const std::string& dir, const char* name) {
  if (dir.empty()) return "";
  char hex[3];
  std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(name[0]));
  // The usual layout files an entry under its first letter, some systems under
  // that letter's code in hexadecimal.
  for (const std::string& sub : {std::string(1, name[0]), std::string(hex)}) {
    const std::string path = dir + "/" + sub + "/" + name;
    if (is_entry(path)) return path;
  }
  return "";
}

volatile sig_atomic_t continued = 0;

void note_continue(int) {
  continued = 1;
}

}  // namespace

bool terminfo_knows(const char* name) {
  return !terminfo_entry(name).empty();
}

std::string terminfo_entry(const char* name) {
  if (name == nullptr || *name == '\0' || std::strchr(name, '/') != nullptr) return "";
  std::vector<std::string> dirs;
  if (const char* t = std::getenv("TERMINFO")) dirs.emplace_back(t);
  if (const char* home = std::getenv("HOME")) dirs.push_back(std::string(home) + "/.terminfo");
  const std::vector<std::string> system = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo",
                                           "/usr/lib/terminfo", "/usr/local/share/terminfo"};
  if (const char* list = std::getenv("TERMINFO_DIRS")) {
    std::string rest = list;
    for (size_t at = 0;;) {
      const size_t colon = rest.find(':', at);
      const std::string dir = rest.substr(at, colon == std::string::npos ? colon : colon - at);
      if (dir.empty())
        dirs.insert(dirs.end(), system.begin(), system.end());  // an empty entry: the defaults
      else
        dirs.push_back(dir);
      if (colon == std::string::npos) break;
      at = colon + 1;
    }
  }
  dirs.insert(dirs.end(), system.begin(), system.end());
  for (const std::string& dir : dirs) {
    std::string path = entry_in(dir, name);
    if (!path.empty()) return path;
  }
  return "";
}

bool wait_for_foreground(int fd) {
  for (;;) {
    const pid_t foreground = ::tcgetpgrp(fd);
    if (foreground < 0 || foreground == ::getpgrp()) return true;
    struct sigaction on_cont {}, saved_cont{}, stop{}, saved_stop{};
    on_cont.sa_handler = note_continue;
    sigemptyset(&on_cont.sa_mask);
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    ::sigaction(SIGCONT, &on_cont, &saved_cont);
    ::sigaction(SIGTTOU, &stop, &saved_stop);
    continued = 0;
    ::kill(0, SIGTTOU);  // the whole job stops, as the terminal would stop it
    ::sigaction(SIGTTOU, &saved_stop, nullptr);
    ::sigaction(SIGCONT, &saved_cont, nullptr);
    if (continued == 0) return false;  // nothing stopped us: nothing will bring us back
  }
}

bool lock_terminal(int fd, std::string& why) {
  // A lock of our own on the terminal device, on a descriptor of our own: a
  // descriptor inherited from the shell is shared with every other job, and a
  // lock on it would be everybody's.
  const char* name = ::ttyname(fd);
  if (name == nullptr) return true;
  const int lock = ::open(name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (lock < 0) return true;
  if (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
    const bool taken = errno == EWOULDBLOCK;
    ::close(lock);
    if (!taken) return true;
    why = "another player is showing on this terminal (a stopped one comes back with fg)";
    return false;
  }
  return true;  // held until the process ends: the descriptor is never closed
}
