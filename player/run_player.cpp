#include "player/run_player.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/quote.h"

#include "player/render/resolve.h"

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

// A source to capture from, as messages name it.
std::string capture_source_name(const char* source) {
  if (*source == '\0') return "the default sound source";
  return "the sound source '" + quote_for_terminal(source) + "'";
}

}  // namespace

int run_player(ConsoleDevice& console, AudioEngine& audio, Clock& clock, const ShowSound& sound,
               ShowPicture& picture) {
  // A sound source is opened before the terminal is taken: one that is not
  // there is said in a line, with nothing drawn.
  AudioStream* stream = sound.capture ? audio.open_capture(sound.path) : nullptr;
  if (sound.capture && stream == nullptr) {
    std::fprintf(stderr, "player: cannot capture from %s: %s\n",
                 capture_source_name(sound.path).c_str(),
                 quote_for_terminal(audio.open_error()).c_str());
    return kExitNoSound;
  }
  console.init();
  // The colour table, which first clears the frame.
  picture.buffers.clear();
  picture.colors.build();
  audio.init();
  EscapeWhileOpening escape(console);
  if (!sound.capture)
    stream =
        audio.open_stream(sound.path, [&escape] { return escape.keep_opening(); }, sound.length);
  if (stream == nullptr && escape.pressed()) return 0;
  if (stream == nullptr) {
    console.message_box(kBoxCaption, kBoxText);
    console.close();
    std::fprintf(stderr, "%s: %s\n", kBoxCaption, kBoxText);
    // The name and the library's reason are shown with their control characters escaped.
    const std::string why = quote_for_terminal(audio.open_error());
    if (sound.length == SoundLength::kFirst60Seconds)
      std::fprintf(stderr, "player: cannot open %s: %s; synth writes it\n", sound.path,
                   why.c_str());
    else if (std::strcmp(sound.path, "-") == 0)
      std::fprintf(stderr, "player: cannot read a sound from standard input: %s\n", why.c_str());
    else
      std::fprintf(stderr, "player: cannot open %s: %s\n", quote_for_terminal(sound.path).c_str(),
                   why.c_str());
    return kExitNoSound;
  }
  audio.set_analysis(true);
  audio.play(stream);
  // The start is held as a float count of milliseconds.
  const float start = static_cast<float>(clock.now_ms());

  float t;
  do {
    t = static_cast<float>((static_cast<double>(clock.now_ms()) - start) / 1000.0);
    picture.spectrogram.update(audio.spectrum(), t, picture.buffers.scene);
    resolve_frame(picture.buffers, picture.colors, picture.frame, style_marks);
    if (console.present(picture.frame)) return 0;  // Escape: at once, after this frame
    // The demo shows for 60 seconds whatever the file holds; a user's sound
    // for as long as it plays.
  } while (sound.length == SoundLength::kWhole ? !audio.ended(stream) : t < kDemoSeconds);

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
