// A private sound server for tests and benchmarks, PulseAudio or PipeWire:
// its own runtime directory and home (and, for PipeWire, its own session bus),
// a null sink "nul" whose monitor records what is played, reached only through
// the environment it hands out, so nothing autospawns and a sound server the
// machine already runs is never touched.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// Whether a program is on PATH.
bool on_path(const char* program);

// Starts argv with the extra environment ("NAME=value"), its stdout into out
// (a path) and stderr into log; returns its pid.
pid_t start_program(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                    const std::string& out, const std::string& log);

// Ends a program started so (SIGTERM), and waits for it.
void stop_program(pid_t pid);

enum class SoundServerKind {
  kPulseAudio,  // pulseaudio with a null sink
  kPipeWire,    // pipewire, wireplumber and pipewire-pulse on a session bus of their own
};

class PrivateSoundServer {
 public:
  // Whether the programs this kind needs (and parec, the recorder) are installed.
  static bool installed(SoundServerKind kind);

  // Starts the server in dir; ready() tells whether it came up with its sink.
  explicit PrivateSoundServer(const std::string& dir,
                              SoundServerKind kind = SoundServerKind::kPulseAudio);
  ~PrivateSoundServer();  // stops every program it started, last first
  PrivateSoundServer(const PrivateSoundServer&) = delete;
  PrivateSoundServer& operator=(const PrivateSoundServer&) = delete;

  bool ready() const { return ready_; }
  // The environment a client needs to reach it (a PulseAudio client, through
  // PULSE_SERVER, also on PipeWire).
  const std::vector<std::string>& env() const { return env_; }
  std::string log() const;
  // Runs a client (pactl, say) to its end in that environment; true when it
  // exits 0. Its output is in DIR/NAME.out.
  bool run(const std::string& name, const std::vector<std::string>& argv);

 private:
  pid_t start(const std::string& name, const std::vector<std::string>& argv);
  void start_pulseaudio(const std::string& socket);
  void start_pipewire(const std::string& runtime, const std::string& socket);

  std::string dir_;
  std::vector<std::string> env_;
  std::vector<std::string> logs_;  // one per program, in the order started
  std::vector<pid_t> pids_;
  bool ready_ = false;
};
