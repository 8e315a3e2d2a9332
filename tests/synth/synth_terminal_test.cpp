// synth on a terminal: the window title is set (and given back), and the five
// lines follow; and with nowhere to print, the file is still written.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/pty_session.h"
#include "support/temp_dir.h"

namespace {

TEST(SynthOnATerminal, SetsTheTitleAndPrintsTheFiveLines) {
  TempDir dir;
  PtySession s({SYNTH_PATH}, dir.path().string(), 80, 24);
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
