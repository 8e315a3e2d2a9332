// synth on a terminal: the window title is set, and the five lines follow.
#include <gtest/gtest.h>
#include <sys/wait.h>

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
  const char* lines[] = {"Morvane   SoftSynthe traceur spectral", "Synthe", "cannale Mono calculer",
                         "Calcule terminer", "fichier generer"};
  for (int y = 0; y < 5; ++y)
    EXPECT_EQ(s.row_text(y).substr(0, std::string(lines[y]).size()), lines[y]);
}

}  // namespace
