#include "player/run_player.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/quote.h"

#include "player/clock.h"
#include "player/console/color_table.h"
#include "player/console/console_device.h"
#include "player/render/resolve.h"
#include "player/sound/audio_engine.h"
#include "player/spectrogram.h"

namespace {

constexpr float kShowSeconds = 60.0f;
constexpr const char* kBoxCaption = "Incorrect fmod.DLL";
constexpr const char* kBoxText = "Impossible d'ouvrir le son, gener par le synthe Sonfrel";

// Escape while the sound file is read ends the program as it does in the show.
bool escape_while_opening = false;

// Asked between pieces of the decoding; looks at the keyboard at once and then
// every 10 ms (by the machine's clock: the show's has not started).
bool keep_opening() {
  using std::chrono::steady_clock;
  static steady_clock::time_point next_look{};
  const steady_clock::time_point now = steady_clock::now();
  if (now >= next_look) {
    next_look = now + std::chrono::milliseconds(10);
    if (console_device().poll_escape()) escape_while_opening = true;
  }
  return !escape_while_opening;
}

}  // namespace

int run_player(AudioEngine& audio, const ShowSound& sound) {
  const ConsoleDevice& console = console_device();
  const Clock& clock = clock_source();

  escape_while_opening = false;
  console.init();
  build_color_table();
  audio.init();
  AudioStream* stream = audio.open_stream(sound.path, keep_opening, sound.length);
  if (stream == nullptr && escape_while_opening) return 0;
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
    update_spectrogram(t, audio);
    resolve_frame(style_marks);
    if (console.present()) return 0;  // Escape: at once, after this frame
    // The piece shows for 60 seconds whatever the file holds; a sound of
    // one's own for as long as it plays.
  } while (sound.length == SoundLength::kWhole ? !audio.ended(stream) : t < kShowSeconds);

  // A sound that could not be read to its end is not a show that went well.
  const char* failed = audio.stream_error(stream);
  const std::string failure = failed != nullptr ? quote_for_terminal(failed) : std::string();
  audio.set_analysis(false);
  audio.close_stream(stream);
  audio.close();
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
