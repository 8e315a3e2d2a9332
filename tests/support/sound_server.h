// A private PulseAudio daemon for tests and benchmarks: its own runtime
// directory and home, a null sink "nul", reached through PULSE_SERVER only,
// so nothing autospawns and no other program's sound is touched.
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

class PrivateSoundServer {
 public:
  // Starts the daemon in dir; ready() tells whether its socket came up.
  explicit PrivateSoundServer(const std::string& dir);
  ~PrivateSoundServer();
  PrivateSoundServer(const PrivateSoundServer&) = delete;
  PrivateSoundServer& operator=(const PrivateSoundServer&) = delete;

  bool ready() const { return ready_; }
  // The environment a client needs to reach it.
  const std::vector<std::string>& env() const { return env_; }
  std::string log() const;

 private:
  std::string dir_;
  std::vector<std::string> env_;
  pid_t pid_ = -1;
  bool ready_ = false;
};
