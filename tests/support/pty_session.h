// Runs a program in a pseudo-terminal of a given size and reads its screen
// back through libvterm: each cell's character and colour indices, and whether
// the cursor is shown.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <string>
#include <vector>

struct VTerm;
struct VTermScreen;

// A cell as it shows: under reverse video its colours are already swapped.
struct ScreenCell {
  char32_t ch;
  // ANSI colour index 0..15 (0..255 with the 256 colours), -1 for the
  // terminal's default, or 0x02RRGGBB for a 24-bit colour.
  int fg, bg;
  // Reverse video of two equal colours, which rxvt-unicode shows in its own
  // foreground and background instead of the colour.
  bool reverse_of_equal_colours = false;
};

class PtySession {
 public:
  // Starts argv[0] in dir, with a terminal of columns x rows, TERM=xterm, and
  // env's changes to the environment ("NAME=value" sets, "NAME" unsets).
  PtySession(const std::vector<std::string>& argv, const std::string& dir, int columns, int rows,
             const std::vector<std::string>& env = {});
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Reads what the program writes for ms milliseconds, or until it ends.
  void pump(int ms);
  void send(const std::string& bytes);
  // Writes on the screen as another program would, behind the program's back.
  void scribble(const std::string& bytes);
  // Leaves the terminal's descriptor non-blocking, as another program might.
  void make_terminal_nonblocking();
  // Every byte the program has written so far.
  const std::string& output() const { return output_; }
  pid_t pid() const { return pid_; }
  void signal(int sig);
  // Closes the terminal's far end, as closing a terminal window does: the
  // program's terminal hangs up.
  void hang_up();
  // The process ids of the programs a shell in the terminal has started.
  std::vector<pid_t> children() const;
  // Changes the terminal's size, as a window resize does (the program gets SIGWINCH).
  void resize(int columns, int rows);
  // Waits for the program to end (reading its output meanwhile); returns the
  // wait status, or -1 when it did not end within ms.
  int wait(int ms);
  bool running() const { return status_ == -1; }

  ScreenCell cell(int x, int y) const;
  std::string row_text(int y) const;  // ASCII characters of a row, others as '?'
  bool cursor_visible() const { return cursor_visible_; }
  const std::string& title() const { return title_; }
  // The terminal's settings when the program started, and now.
  const termios& settings_before() const { return before_; }
  termios settings_now() const;
  // Sets the terminal's settings, as a shell does when a job stops.
  void set_settings(const termios& t);

 private:
  int master_ = -1;
  int slave_ = -1;
  pid_t pid_ = -1;
  int status_ = -1;
  termios before_{};
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  bool cursor_visible_ = true;
  std::string title_;
  std::string output_;
  friend struct PtyCallbacks;
};

// A terminal screen alone, with no program behind it: bytes in, cells out.
class VirtualTerminal {
 public:
  VirtualTerminal(int columns, int rows);
  ~VirtualTerminal();
  VirtualTerminal(const VirtualTerminal&) = delete;
  VirtualTerminal& operator=(const VirtualTerminal&) = delete;

  void write(const char* bytes, size_t size);
  void write(const std::string& bytes) { write(bytes.data(), bytes.size()); }
  ScreenCell cell(int x, int y) const;

 private:
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
};

// Whether any of the top `rows` cells of column x shows something: a coloured
// background, or a glyph in a colour of its own.
bool column_lit(const PtySession& s, int x, int rows = 50);

// Whether two terminal settings are the same in every field a program can change.
bool same_settings(const termios& a, const termios& b);
