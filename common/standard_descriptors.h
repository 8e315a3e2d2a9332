// The three standard descriptors, kept open.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

// Opens /dev/null in place of any of standard input, output and error that is
// closed ("prog <&-"), so that no file opened later takes its number and gets
// what was meant for it (or is taken for it). Returns a mask of those that
// were closed: bit 0 for standard input, 1 for output, 2 for error.
inline unsigned open_closed_standard_descriptors() {
  unsigned closed = 0;
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    closed |= 1u << fd;
    const int null = ::open("/dev/null", O_RDWR);  // takes the lowest free number: fd
    if (null >= 0 && null != fd) {
      ::dup2(null, fd);
      ::close(null);
    }
  }
  return closed;
}
