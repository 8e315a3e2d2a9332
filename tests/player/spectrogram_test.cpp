#include "player/spectrogram.h"

#include <gtest/gtest.h>

#include <cmath>

#include "fakes/fake_audio.h"

namespace {

class SpectrogramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    spectrogram_image = SpectrogramImage{};
    scene_buffer = SceneBuffer{};
    last_step = 0.0f;
    for (int k = 0; k < kSpectrumBands; ++k) audio.spectrum[k] = k / 3000.0f;
    audio.install();
  }
  // A column holds something when any of its visible cells is not black.
  static bool column_lit(const ColorGrid& grid, int x) {
    for (int y = 0; y < kVisibleRows; ++y) {
      const float* c = grid.at(x, y);
      if (c[0] != 0 || c[1] != 0 || c[2] != 0) return true;
    }
    return false;
  }
  FakeAudio audio;
};

TEST_F(SpectrogramTest, AddsAColumnOnlyWhenANewStepBegins) {
  struct Case {
    float t;
    bool adds;
  } cases[] = {
      {0.01f, false}, {0.02f, false},  // 0.02 as a float lies just below 0.02
      {0.03f, true},  {0.5f, true},   {0.51f, false},
      {0.529f, true}, {-0.3f, false}, {0.529f, false},
  };
  int columns = 0;
  for (const Case& c : cases) {
    update_spectrogram(c.t);
    columns += c.adds;
    // Every call shows the picture; each added column pushes the first one left.
    for (int x = 0; x < kVisibleColumns; ++x) {
      ASSERT_EQ(column_lit(scene_buffer, x), x >= kVisibleColumns - columns) << "t " << c.t;
    }
  }
}

TEST_F(SpectrogramTest, ColourStripesByTime) {
  struct Case {
    float t;
    int channel;
  } cases[] = {{0.1f, 1}, {0.6f, 0}, {0.7f, 2}, {1.2f, 0}};
  for (const Case& c : cases) {
    update_spectrogram(c.t);
    for (int y = 0; y < kVisibleRows; ++y) {
      const float* cell = scene_buffer.at(79, y);
      for (int k = 0; k < 3; ++k) {
        if (k == c.channel) {
          ASSERT_GT(cell[k], 0.0f);
        } else {
          ASSERT_EQ(cell[k], 0.0f) << "t " << c.t << " row " << y << " channel " << k;
        }
      }
    }
  }
}

// An infinite t begins a step (floor is infinite, above any last step) but
// its colour selector sin(5t) is NaN, which chooses no channel: the new
// column is black. A NaN t begins no step at all.
TEST_F(SpectrogramTest, NanColourSelectorAddsABlackColumn) {
  update_spectrogram(0.1f);  // one green column at 79
  update_spectrogram(NAN);
  EXPECT_TRUE(column_lit(scene_buffer, 79)) << "a NaN t adds nothing";
  update_spectrogram(INFINITY);
  EXPECT_TRUE(column_lit(scene_buffer, 78)) << "the picture moved one column left";
  EXPECT_FALSE(column_lit(scene_buffer, 79)) << "the new column is black";
  EXPECT_FALSE(column_lit(spectrogram_image, 79));
}

TEST_F(SpectrogramTest, BandsRunUpTheColumnTimesThirty) {
  update_spectrogram(0.1f);  // green
  EXPECT_EQ(scene_buffer.at(79, 49)[1], static_cast<float>(30.0 * audio.spectrum[1]));
  EXPECT_EQ(scene_buffer.at(79, 0)[1], static_cast<float>(30.0 * audio.spectrum[50]));
  EXPECT_EQ(scene_buffer.at(79, 20)[1], static_cast<float>(30.0 * audio.spectrum[30]));
  // The next step moves it one column left, unchanged, and never touches
  // column 80 or row 50 of the picture.
  audio.spectrum[1] = 0;
  update_spectrogram(0.2f);
  EXPECT_EQ(scene_buffer.at(78, 49)[1], static_cast<float>(30.0 * (1 / 3000.0f)));
  EXPECT_EQ(spectrogram_image.at(80, 10)[1], 0.0f);
  EXPECT_EQ(spectrogram_image.at(10, 50)[1], 0.0f);
}

}  // namespace
