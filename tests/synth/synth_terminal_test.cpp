// synth on a terminal: the window title is set (and given back), and the five
// lines follow; and with nowhere to print, the file is still written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/pty_session.h"
#include "support/temp_dir.h"

namespace {

TEST(SynthOnATerminal, SetsTheTitleAndPrintsTheFiveLines) {
  TempDir dir;
  PtySession s({SYNTH_PATH}, dir.path().string(), 80, 24, {"XTERM_VERSION=XTerm(379)"});
  const int status = s.wait(20000);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(s.title(), "Synthe by Morvane for kestrel 2011");
  EXPECT_NE(s.output().find("\033[22;0t"), std::string::npos) << "the title is kept";
  EXPECT_NE(s.output().find("\033[23;0t"), std::string::npos) << "and given back";
  const char* lines[] = {"Morvane   SoftSynthe traceur spectral", "Synthe", "cannale Mono calculer",
                         "Calcule terminer", "fichier generer"};
  for (int y = 0; y < 5; ++y)
    EXPECT_EQ(s.row_text(y).substr(0, std::string(lines[y]).size()), lines[y]);
}

TEST(SynthOnATerminal, NoTitleWhereItCannotBeGivenBack) {
  TempDir dir;
  PtySession s({SYNTH_PATH}, dir.path().string(), 80, 24, {"TERM=screen", "TMUX"});
  ASSERT_EQ(s.wait(20000), 0);
  EXPECT_EQ(s.output().find("\033]2;"), std::string::npos);
}

// A signal that ends synth while its title is up gives the terminal its own
// title back first. synth is held writing into a pipe nobody reads yet.
TEST(SynthOnATerminal, AnEndingSignalGivesTheTitleBack) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sig);
    TempDir dir;
    const std::string fifo = (dir / "pipe.wav").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    PtySession s({SYNTH_PATH, "-o", fifo}, dir.path().string(), 80, 24,
                 {"XTERM_VERSION=XTerm(379)"});
    for (int i = 0; i < 100 && s.output().find("Calcule terminer") == std::string::npos; ++i)
      s.pump(50);
    ASSERT_NE(s.output().find("\033]2;"), std::string::npos) << "the title is up";
    s.signal(sig);
    const int status = s.wait(5000);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_NE(s.output().find("\033[23;0t"), std::string::npos) << "the title given back";
  }
}

// Stopped (Ctrl-Z) while its title is up, synth gives the terminal its own
// title back until it continues.
TEST(SynthOnATerminal, AStopGivesTheTitleBackUntilItContinues) {
  TempDir dir;
  const std::string fifo = (dir / "pipe.wav").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  PtySession s({"/bin/sh", "-i"}, dir.path().string(), 80, 24, {"XTERM_VERSION=XTerm(379)"});
  s.pump(200);
  // Without a text, synth writes the default sound and sets the title.
  s.send(std::string("'") + SYNTH_PATH + "' -o '" + fifo + "'\r");
  for (int i = 0; i < 100 && s.output().find("Calcule terminer") == std::string::npos; ++i) s.pump(50);
  ASSERT_NE(s.output().find("\033]2;Synthe"), std::string::npos) << "the title is up";
  s.send("\x1a");
  s.pump(500);
  EXPECT_GT(s.output().rfind("\033[23;0t"), s.output().rfind("\033]2;Synthe")) << "given back";
  s.send("fg\r");
  s.pump(500);
  EXPECT_GT(s.output().rfind("\033]2;Synthe"), s.output().rfind("\033[23;0t")) << "set again";
  s.send("\x03");  // Ctrl-C: it ends, giving the title back
  s.pump(500);
  EXPECT_GT(s.output().rfind("\033[23;0t"), s.output().rfind("\033]2;Synthe"));
  s.send("exit\r");
  s.wait(2000);
}

// A file size limit makes the write fail with a reason, not end synth
// part-way, and leaves the old file and no temporary one.
TEST(SynthOutput, AFileSizeLimitIsReportedAndLeavesNothingBehind) {
  TempDir dir;
  write_file(dir / "old.wav", "old");
  const std::string cmd = "cd '" + dir.path().string() + "' && ulimit -f 100 && '" + SYNTH_PATH +
                          "' -o old.wav hi 2> err; echo $? > status";
  std::system(cmd.c_str());
  EXPECT_EQ(read_file(dir / "status"), "1\n");
  EXPECT_NE(read_file(dir / "err").find("File too large"), std::string::npos);
  EXPECT_EQ(read_file(dir / "old.wav"), "old");
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 3) << "old.wav, err, status and nothing else";
}

// Out of memory is said, with exit status 1 (the failure is injected).
TEST(SynthOutput, OutOfMemoryIsSaid) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the fault injector cannot be preloaded ahead of AddressSanitizer's runtime";
#else
  TempDir dir;
  const std::string cmd = "cd '" + dir.path().string() + "' && LD_PRELOAD='" +
                          FAULT_INJECTION_PATH + "' PLUMATIDE_FAIL_NEW_OVER=4096 '" + SYNTH_PATH +
                          "' -o x.wav " + std::string(200, 'm') + " 2> err; echo $? > status";
  std::system(cmd.c_str());
  EXPECT_EQ(read_file(dir / "status"), "1\n");
  EXPECT_EQ(read_file(dir / "err"), "synth: out of memory\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "x.wav"));
#endif
}

// The sound written to standard output: the lines go to standard error, so
// what the pipe carries is the file alone.
TEST(SynthOutput, WrittenToStandardOutputTheFileIsAlone) {
  TempDir dir;
  const std::string cmd = "cd '" + dir.path().string() + "' && '" + SYNTH_PATH +
                          "' -o /dev/stdout hi 2> err | cat > out.wav && '" + SYNTH_PATH +
                          "' -o hi.wav hi > /dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_TRUE(read_file(dir / "out.wav") == read_file(dir / "hi.wav"));
  // A text says what it wrote in one line, on standard error.
  EXPECT_EQ(read_file(dir / "err").find("synth: wrote \"/dev/stdout\": 1.8 s"), 0u);
}

// A reader that goes away, or a full output, loses the lines, not the file.
TEST(SynthOutput, ClosedOrFullStdoutStillWritesTheFile) {
  for (const char* redirect : {"| head -c 0", "> /dev/full"}) {
    SCOPED_TRACE(redirect);
    TempDir dir;
    const std::string cmd = "cd '" + dir.path().string() + "' && { '" + SYNTH_PATH +
                            "'; echo $? > status; } " + redirect;
    std::system(cmd.c_str());
    EXPECT_EQ(read_file(dir / "status"), "0\n");
    EXPECT_EQ(std::filesystem::file_size(dir / "plumatide.WAV"), 5292044u);
  }
}

}  // namespace
