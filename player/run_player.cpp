#include "player/run_player.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/quote.h"

#include "player/render/resolve.h"
#include "player/view/folded_picture.h"

namespace {

constexpr float kDemoSeconds = 60.0f;
constexpr char kBoxCaption[] = "Incorrect fmod.DLL";
constexpr char kBoxText[] = "Impossible d'ouvrir le son, gener par le synthe Sonfrel";

// Asked between pieces of the decoding: looks at the keyboard at once and
// then every 10 ms (by the machine's clock: the show's has not started), and
// remembers an Escape, which ends the program as it does in the show.
class EscapeWhileOpening {
 public:
  explicit EscapeWhileOpening(ConsoleDevice& console) : console_(console) {}
  bool keep_opening() {
    const std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
    if (now >= next_look_) {
      next_look_ = now + std::chrono::milliseconds(10);
      if (console_.poll_escape()) pressed_ = true;
    }
    return !pressed_;
  }
  bool pressed() const { return pressed_; }

 private:
  ConsoleDevice& console_;
  std::chrono::steady_clock::time_point next_look_{};
  bool pressed_ = false;
};

// The demo on a terminal too short for it (one that did not grow when asked),
// where a cell shows two rows: the whole picture folded into half the rows,
// above a line that says so, rather than its top rows alone; on one of 80 x 50
// and larger, or without the half blocks, the picture as it is.
class FoldedShow {
 public:
  const ConsoleFrame& frame_for(const ScreenInfo& screen, const ShowPicture& picture) {
    const FrameSize whole = picture.frame.size();
    if (!screen.half_blocks || screen.size.rows >= whole.rows ||
        screen.size.rows < kSmallestFold)
      return picture.frame;
    // Folded rows and the notice's line, within the screen.
    const int rows = std::min(folded_rows(whole.rows) + 1, screen.size.rows);
    if (shown_.size() != FrameSize{whole.columns, rows} || screen.size != screen_) {
      screen_ = screen.size;
      folded_ = ConsoleFrame({whole.columns, rows - 1});
      shown_ = ConsoleFrame({whole.columns, rows});
      notice_ = "The show needs " + std::to_string(whole.columns) + "x" +
                std::to_string(whole.rows) + "; this terminal is " +
                std::to_string(screen.size.columns) + "x" + std::to_string(screen.size.rows) +
                ": two rows a cell.";
    }
    fold_picture(picture.buffers, folded_);
    std::copy(folded_.glyphs.begin(), folded_.glyphs.end(), shown_.glyphs.begin());
    std::copy(folded_.attributes.begin(), folded_.attributes.end(), shown_.attributes.begin());
    put_text(shown_, rows - 1, notice_, kNoticeAttribute);
    return shown_;
  }

 private:
  static constexpr int kSmallestFold = 8;          // fewer rows: the top rows, clipped, as ever
  static constexpr uint16_t kNoticeAttribute = 0x07;  // light grey on black
  FrameSize screen_{0, 0};
  ConsoleFrame folded_{FrameSize{0, 0}};
  ConsoleFrame shown_{FrameSize{0, 0}};
  std::string notice_;
};

// A source to capture from, as messages name it.
std::string capture_source_name(const char* source) {
  if (*source == '\0') return "the default sound source";
  return "the sound source '" + quote_for_terminal(source) + "'";
}

}  // namespace

std::string shown_name(const ShowSound& sound) {
  if (sound.capture) return capture_source_name(sound.path);
  if (std::strcmp(sound.path, "-") == 0) return "standard input";
  return quote_for_terminal(sound.path);
}

bool opens_at_once(const char* path) {
  struct stat st {};
  if (std::strcmp(path, "-") == 0)
    return ::fstat(STDIN_FILENO, &st) != 0 || ::isatty(STDIN_FILENO) ||
           !(S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || S_ISCHR(st.st_mode));
  // A name that cannot be looked at cannot be opened either: said at once;
  // so is a terminal, which is refused as a sound.
  if (::stat(path, &st) != 0) return true;
  if (S_ISCHR(st.st_mode)) {
    const int fd = ::open(path, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    const bool terminal = fd >= 0 && ::isatty(fd);
    if (fd >= 0) ::close(fd);
    return terminal;
  }
  return !(S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
}

namespace {

// The line that says which sound cannot be opened and why (the name and the
// library's reason with their control characters escaped).
void say_cannot_open(const ShowSound& sound, const char* error) {
  const std::string why = quote_for_terminal(error);
  if (sound.length == SoundLength::kFirst60Seconds)
    std::fprintf(stderr, "player: cannot open %s: %s; synth writes it\n", sound.path, why.c_str());
  else if (std::strcmp(sound.path, "-") == 0)
    std::fprintf(stderr, "player: cannot read a sound from standard input: %s\n", why.c_str());
  else
    std::fprintf(stderr, "player: cannot open %s: %s\n", quote_for_terminal(sound.path).c_str(),
                 why.c_str());
}

}  // namespace

int run_player(ConsoleDevice& console, AudioEngine& audio, Clock& clock, const ShowSound& sound,
               ShowPicture& picture) {
  AudioStream* stream = nullptr;
  if (sound.capture) {
    // A sound source is opened before the terminal is taken: one that is not
    // there is said in a line, with nothing drawn.
    stream = audio.open_capture(sound.path);
    if (stream == nullptr) {
      std::fprintf(stderr, "player: cannot capture from %s: %s\n",
                   capture_source_name(sound.path).c_str(),
                   quote_for_terminal(audio.open_error()).c_str());
      return kExitNoSound;
    }
  } else if (sound.open_first) {
    // Before the screen is taken: a file that cannot be opened is one line
    // on a terminal nobody touched.
    audio.init();
    stream = audio.open_stream(sound.path, {}, sound.length);
    if (stream == nullptr) {
      say_cannot_open(sound, audio.open_error());
      return kExitNoSound;
    }
  }
  console.init();
  // The colour table, which first clears the frame (the show's alone).
  if (sound.length == SoundLength::kFirst60Seconds) {
    picture.buffers.clear();
    picture.colors.build();
  }
  if (stream == nullptr) {
    audio.init();
    EscapeWhileOpening escape(console);
    stream =
        audio.open_stream(sound.path, [&escape] { return escape.keep_opening(); }, sound.length);
    if (stream == nullptr && escape.pressed()) return 0;
  }
  if (stream == nullptr) {
    // The piece's own box for the show; a user's sound is said in a line.
    if (sound.length == SoundLength::kFirst60Seconds) {
      console.message_box(kBoxCaption, kBoxText);
      console.close();
      std::fprintf(stderr, "%s: %s\n", kBoxCaption, kBoxText);
    } else {
      console.close();
    }
    say_cannot_open(sound, audio.open_error());
    return kExitNoSound;
  }
  audio.set_analysis(true);
  audio.play(stream);
  // The start is held as a float count of milliseconds.
  const float start = static_cast<float>(clock.now_ms());

  float t;
  if (sound.length == SoundLength::kWhole) {
    // A user's sound: the viewer, for as long as it plays.
    // Escape ends it with the sound closed as at its end: the decoder may
    // have finished long before, and nothing else would let go of the stream.
    Viewer viewer(sound.view != nullptr ? *sound.view : ViewerSettings{});
    // Space holds sound and picture still; the arrows move 5 s in a file.
    // The picture's time leaves out the time paused; the status line shows
    // the sound's own time where the sound knows it (a file), which a seek
    // moves.
    const bool knows_time = audio.length_seconds(stream) > 0.0;
    // The viewer analyses the latest samples itself, in windows longer than
    // the spectrum's where its rows need them.
    static_assert(WindowedSpectra::kLongest <= kMostRecentSamples);
    std::vector<float> samples(WindowedSpectra::kLongest);
    bool escaped = false, paused = false, help = false;
    double paused_at = 0.0, paused_for = 0.0;
    do {
      const double now = (static_cast<double>(clock.now_ms()) - start) / 1000.0;
      switch (console.take_control()) {
        case ControlKey::kPause:
          paused = !paused;
          audio.pause(stream, paused);
          if (paused) {
            paused_at = now;
          } else {
            paused_for += now - paused_at;
          }
          break;
        case ControlKey::kBack: audio.seek(stream, -5.0); break;
        case ControlKey::kForward: audio.seek(stream, 5.0); break;
        case ControlKey::kHelp: help = !help; break;
        case ControlKey::kNone: break;
      }
      const double shown = (paused ? paused_at : now) - paused_for;
      viewer.set_status(knows_time ? audio.played_seconds(stream) : -1.0, paused, help);
      const bool sounding = audio.recent_samples(samples.data(), WindowedSpectra::kLongest);
      escaped = console.present(
          viewer.draw(console.screen(), sounding ? samples.data() : nullptr, shown));
    } while (!escaped && !audio.ended(stream));
    if (escaped) {
      audio.set_analysis(false);
      audio.close_stream(stream);
      audio.close();
      return 0;
    }
  } else {
    // The demo shows for 60 seconds whatever the file holds.
    FoldedShow folded;
    do {
      t = static_cast<float>((static_cast<double>(clock.now_ms()) - start) / 1000.0);
      picture.spectrogram.update(audio.spectrum(), t, picture.buffers.scene);
      resolve_frame(picture.buffers, picture.colors, picture.frame, style_marks);
      // Escape: at once, after this frame.
      if (console.present(folded.frame_for(console.screen(), picture))) return 0;
    } while (t < kDemoSeconds);
  }

  // A sound that could not be read to its end is not a show that went well.
  const char* failed = audio.stream_error(stream);
  const std::string failure = failed != nullptr ? quote_for_terminal(failed) : std::string();
  audio.set_analysis(false);
  audio.close_stream(stream);
  audio.close();
  if (!failure.empty() && sound.capture) {
    console.close();
    std::fprintf(stderr, "player: capturing from %s stopped: %s\n",
                 capture_source_name(sound.path).c_str(), failure.c_str());
    return kExitNoSound;
  }
  if (!failure.empty()) {
    console.close();
    std::fprintf(stderr, "player: cannot read %s to its end: %s\n",
                 std::strcmp(sound.path, "-") == 0 ? "standard input"
                                                   : quote_for_terminal(sound.path).c_str(),
                 failure.c_str());
    return kExitNoSound;
  }
  return 0;
}

int run_player(ConsoleDevice& console, AudioEngine& audio, Clock& clock, const ShowSound& sound) {
  ShowPicture picture(kShowSize);
  return run_player(console, audio, clock, sound, picture);
}
