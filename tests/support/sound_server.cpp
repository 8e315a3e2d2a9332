/*
 * Starts helper programs in a forked child with extra environment and redirected output, and stops
 * them with SIGTERM and a wait. PrivateSoundServer builds a runtime directory and home inside dir,
 * and an environment pointing there. It then starts the server's programs through start, which
 * keeps each pid for the destructor, or runs one-shot clients through run, which waits for them.
 * Readiness is judged by polling for the socket files the servers create.
 */
#include "support/sound_server.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/temp_dir.h"

bool on_path(const char* program) {
  // The shell's command -v exits 0 only when it finds the program.
  const std::string cmd = std::string("command -v ") + program + " > /dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

pid_t start_program(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                    const std::string& out, const std::string& log) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    // putenv keeps the pointer, not a copy, and the strings stay valid in the forked child until
    // execvp replaces it.
    for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
    // Exit codes 126 for a failed redirect and 127 for a failed execvp. execvp searches PATH.
    if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen(log.c_str(), "w", stderr))
      ::_exit(126);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  return pid;
}

void stop_program(pid_t pid) {
  // A pid of -1 from a failed fork must not reach kill, where it would signal every process the
  // user may signal.
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  int status;
  ::waitpid(pid, &status, 0);
}

namespace {

bool wait_for(const std::string& path) {
  struct stat st {};
  // Polls every 20 ms, for 250 tries or about 5 s in all.
  for (int waited = 0; waited < 5000; waited += 20) {
    if (::stat(path.c_str(), &st) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

}  // namespace

bool PrivateSoundServer::installed(SoundServerKind kind) {
  // parec, the recorder, is needed for either kind.
  if (!on_path("parec")) return false;
  if (kind == SoundServerKind::kPulseAudio) return on_path("pulseaudio");
  for (const char* program : {"pipewire", "wireplumber", "pipewire-pulse", "dbus-daemon", "pactl"})
    if (!on_path(program)) return false;
  return true;
}

PrivateSoundServer::PrivateSoundServer(const std::string& dir, SoundServerKind kind) : dir_(dir) {
  const std::string runtime = dir + "/run", home = dir + "/home";
  ::mkdir(runtime.c_str(), 0700);
  ::mkdir(home.c_str(), 0700);
  // Home, config, state and runtime all point inside dir, so clients find only this server.
  env_ = {"HOME=" + home, "XDG_RUNTIME_DIR=" + runtime, "XDG_CONFIG_HOME=" + home + "/.config",
          "XDG_STATE_HOME=" + home + "/.state"};
  if (kind == SoundServerKind::kPulseAudio) {
    start_pulseaudio(dir + "/native");
  } else {
    // pipewire-pulse puts its socket under the runtime directory, while pulseaudio is told
    // dir/native.
    start_pipewire(runtime, runtime + "/pulse/native");
  }
}

pid_t PrivateSoundServer::start(const std::string& name, const std::vector<std::string>& argv) {
  // The log is listed before the program starts, so log() shows it even when it fails.
  logs_.push_back(dir_ + "/" + name + ".log");
  const pid_t pid = start_program(argv, env_, dir_ + "/" + name + ".out", logs_.back());
  pids_.push_back(pid);
  return pid;
}

bool PrivateSoundServer::run(const std::string& name, const std::vector<std::string>& argv) {
  logs_.push_back(dir_ + "/" + name + ".log");
  const pid_t pid = start_program(argv, env_, dir_ + "/" + name + ".out", logs_.back());
  int status = 0;
  // The client is waited for here, so its pid is not kept for the destructor.
  return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

void PrivateSoundServer::start_pulseaudio(const std::string& socket) {
  env_.push_back("PULSE_SERVER=unix:" + socket);
  start("pulseaudio", {"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                       "--disallow-exit", "--disable-shm=yes", "-L",
                       "module-null-sink sink_name=nul", "-L",
                       "module-native-protocol-unix auth-anonymous=1 socket=" + socket});
  // ready_ becomes true only once the socket file appears.
  ready_ = wait_for(socket);
}

// PipeWire as a desktop runs it, without systemd: the server, its session
// manager and its PulseAudio server, on a session bus of their own. The null
// sink is made through the PulseAudio server and made the default, so that
// native PipeWire streams play into it too. The graph runs at 44100 Hz: at
// PipeWire's usual 48000 Hz, resampling there and back would take off what
// lies near 22 kHz, and the recording would no longer be the file.
void PrivateSoundServer::start_pipewire(const std::string& runtime, const std::string& socket) {
  const std::string bus = dir_ + "/bus", config = dir_ + "/home/.config/pipewire";
  std::error_code ec;
  std::filesystem::create_directories(config + "/pipewire.conf.d", ec);
  // Written before pipewire starts, so the server reads the rate at startup.
  std::ofstream(config + "/pipewire.conf.d/rate.conf")
      << "context.properties = { default.clock.rate = 44100 "
         "default.clock.allowed-rates = [ 44100 ] }\n";
  env_.insert(env_.end(), {"DBUS_SESSION_BUS_ADDRESS=unix:path=" + bus,
                           "PIPEWIRE_RUNTIME_DIR=" + runtime, "PIPEWIRE_REMOTE=pipewire-0",
                           "PULSE_SERVER=unix:" + socket, "PULSE_RUNTIME_PATH=" + runtime + "/pulse"});
  start("dbus", {"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=unix:path=" + bus});
  // Each step waits for the socket of the one before. An early return leaves ready_ false, and the
  // programs already started are still stopped by the destructor.
  if (!wait_for(bus)) return;
  start("pipewire", {"pipewire"});
  if (!wait_for(runtime + "/pipewire-0")) return;
  start("wireplumber", {"wireplumber"});
  start("pipewire-pulse", {"pipewire-pulse"});
  // && stops at the first failure: no sink is made without the socket, and no default is set
  // without the sink.
  ready_ = wait_for(socket) && run("null-sink", {"pactl", "load-module", "module-null-sink",
                                                  "sink_name=nul", "rate=44100"}) &&
           run("default-sink", {"pactl", "set-default-sink", "nul"});
}

PrivateSoundServer::~PrivateSoundServer() {
  // Reverse order stops clients before the servers they use, and the bus last.
  for (auto pid = pids_.rbegin(); pid != pids_.rend(); ++pid) stop_program(*pid);
}

std::string PrivateSoundServer::log() const {
  std::string all;
  // Each log follows its own path and a colon, so the programs' messages stay apart.
  for (const std::string& log : logs_) all += log + ":\n" + read_file(log);
  return all;
}
