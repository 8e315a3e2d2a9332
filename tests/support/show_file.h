// The show's sound file, made by the real synth, for tests that play it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/temp_dir.h"

// Runs synth in dir; true when it wrote plumatide.WAV there.
inline bool write_show_file(const std::string& dir, const std::string& synth) {
  const std::string cmd = "cd '" + dir + "' && '" + synth + "' > /dev/null";
  return std::system(cmd.c_str()) == 0;
}

#ifdef SYNTH_PATH
// A suite whose tests play the show: plumatide.WAV is made once, in a
// temporary directory that lives as long as the suite.
class ShowFileSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    ASSERT_TRUE(write_show_file(dir_->path().string(), SYNTH_PATH));
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static std::string show_dir() { return dir_->path().string(); }

 private:
  inline static TempDir* dir_ = nullptr;
};
#endif
