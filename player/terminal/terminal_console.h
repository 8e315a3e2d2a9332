// The console device on a Unix terminal: our own ANSI renderer over termios.
#pragma once

#include <time.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "player/console/console_device.h"
#include "player/terminal/ansi_encoder.h"
#include "player/terminal/key_parser.h"
#include "player/terminal/terminal_geometry.h"

// The terminal on standard output (keys from standard input, or the
// controlling terminal). One at a time: what a signal restores is kept in
// terminal_restore.
class TerminalConsole : public ConsoleDevice {
 public:
  // picture: the size of the frames it shows, which a smaller terminal is
  // asked to take. on_stopped, when set, is told after a stop how many
  // milliseconds the program spent stopped.
  explicit TerminalConsole(FrameSize picture = kShowSize,
                           std::function<void(uint32_t)> on_stopped = {});

  // Title, hidden cursor, raw keys, blank screen; the restore prepared and
  // the signal handlers installed first.
  void init() override;
  // Paced like a display's refresh, 60 a second; dropped while the terminal
  // has not taken the frames before (its output has no room, or, where it
  // answers, it has not yet answered the questions sent after the last two).
  bool present(const ConsoleFrame& frame) override;
  void message_box(const char* caption, const char* text) override;
  void close() override;
  // Reads what the keyboard sent and takes one key, without waiting; true on
  // the Escape key (and on q where frames fill the screen). Ctrl-L has the
  // next frame draw every cell.
  bool poll_escape() override;

  // The window title while the picture is up (the piece's own by default),
  // set where the terminal can give its own back; before init. Text from
  // outside must come quoted.
  void set_title(std::string title) { title_ = std::move(title); }

  // From now on (called before init) frames fill the terminal whatever its
  // size: it is not asked to grow, and a frame larger is cut without a notice.
  void fill_screen() { geometry_.fill = true; }
  // The terminal's size (within the encoder's largest) and its half blocks.
  ScreenInfo screen() const override;
  ControlKey take_control() override;

  // Sets the colours of ordinary text output: text_attribute(fg, bg).
  void set_text_color(int fg, int bg);

  // True once the terminal hung up (or the job was left in the background with
  // nothing to bring it back): the show has ended for it.
  bool lost() const { return lost_; }

 private:
  void write_str(const std::string& s);
  bool write_all(const char* data, size_t size);
  EncodeArea picture_area() const;
  void prepare_restore();
  void enter_raw_mode();
  void ask_for_full_size();
  void take_screen(bool set_title);
  void on_resumed(int64_t stopped_at, bool gave_back);
  void handle_signals();
  void wait_for_tick();
  void read_keys();
  void take_answer(const KeyParser::Key& answer);
  void drain_answers();

  FrameSize picture_;
  std::string title_;
  std::function<void(uint32_t)> on_stopped_;
  int out_;             // the output handle: frames are written here
  int in_ = -1;         // where keys come from: the terminal, if any
  bool own_in_ = false;  // in was opened here
  Charset charset_ = Charset::kUtf8;
  bool title_stack_ = false;  // the terminal can give a title back: one is set
  TerminalGeometry geometry_;
  bool redraw_ = true;       // next present draws every cell
  ControlKey control_ = ControlKey::kNone;  // the last control key, until taken
  bool lost_ = false;        // the terminal hung up, or the job can never have it back
  bool raw_output_ = false;  // keys and picture share one terminal, its output post-processing off
  // Presents paced by the terminal's answers: a frame goes out with a
  // question of where the cursor is, and frames wait while the answers of the
  // last two are due (the terminal has read them by then), where the
  // terminal answers.
  bool position_asked_ = false;    // the first question has gone out
  bool paced_by_answers_ = false;  // the terminal answered one: from now on presents wait
  int positions_due_ = 0;          // questions of the cursor's position not answered yet
  int answers_forgotten_ = 0;      // questions given up on (their answers come first, if at all)
  int64_t position_asked_ms_ = 0;   // when the last one went out
  ConsoleFrame shown_;       // what the screen shows now
  timespec next_present_{};
  int64_t last_present_ms_ = 0;
  KeyParser keys_;
  AnsiEncoder encoder_;
  std::vector<char> bytes_;  // one frame's output
};

// Whether standard output is a terminal that can show the picture: not when it
// is no terminal, nor one whose kind is unknown (TERM unset, or a kind the
// terminfo database does not have) or dumb.
bool terminal_is_usable(std::string& why);

// Takes the terminal for this process: waits (stopped) while the job is in the
// background, and refuses, with why, where another player shows on it already.
bool claim_terminal(std::string& why);

// The text attribute set_text_color sets: the low 16 bits of fg + 16 x bg,
// computed with wrap-around (any fg and bg, negative ones included). The
// terminal shows its low byte: foreground in bits 0-3, background in bits 4-7;
// bits 8-15 carry nothing a terminal here shows and are ignored.
uint16_t text_attribute(int fg, int bg);
