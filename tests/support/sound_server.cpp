#include "support/sound_server.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "support/temp_dir.h"

bool on_path(const char* program) {
  const std::string cmd = std::string("command -v ") + program + " > /dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

pid_t start_program(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                    const std::string& out, const std::string& log) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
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
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  int status;
  ::waitpid(pid, &status, 0);
}

PrivateSoundServer::PrivateSoundServer(const std::string& dir) : dir_(dir) {
  const std::string runtime = dir + "/run", home = dir + "/home", socket = dir + "/native";
  ::mkdir(runtime.c_str(), 0700);
  ::mkdir(home.c_str(), 0700);
  env_ = {"HOME=" + home, "XDG_RUNTIME_DIR=" + runtime, "PULSE_SERVER=unix:" + socket};
  pid_ =
      start_program({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
                     "--disable-shm=yes", "-L", "module-null-sink sink_name=nul", "-L",
                     "module-native-protocol-unix auth-anonymous=1 socket=" + socket},
                    env_, dir + "/server.out", dir + "/server.log");
  struct stat st {};
  for (int waited = 0; waited < 5000; waited += 20) {
    if (::stat(socket.c_str(), &st) == 0) {
      ready_ = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

PrivateSoundServer::~PrivateSoundServer() {
  stop_program(pid_);
}

std::string PrivateSoundServer::log() const {
  return read_file(dir_ + "/server.log");
}
