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
    for (int k = 0; k < kSpectrumBands; ++k) audio.bands[k] = k / 3000.0f;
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

// A column per 1/50 s step: none until a step begins, and every step that is
// due when frames come slower than the steps (0.03 s to 0.5 s is 24 steps).
TEST_F(SpectrogramTest, AddsAColumnForEachStepThatBegan) {
  struct Case {
    float t;
    int adds;
  } cases[] = {
      {0.01f, 0}, {0.02f, 0},  // 0.02 as a float lies just below 0.02
      {0.03f, 1}, {0.5f, 24},  {0.51f, 0},
      {0.529f, 1}, {-0.3f, 0}, {0.529f, 0}, {0.62f, 5},
  };
  int columns = 0;
  for (const Case& c : cases) {
    update_spectrogram(c.t, audio);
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
    update_spectrogram(c.t, audio);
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

// Columns that a late frame adds at once are striped by their own times, as
// they would have been frame by frame: 0.56 s is green, 0.60 s red.
TEST_F(SpectrogramTest, CaughtUpColumnsAreStripedByTheirOwnTimes) {
  update_spectrogram(0.55f, audio);  // steps 1..27 at once
  const auto channel_at = [&](int x) {
    for (int k = 0; k < 3; ++k)
      if (scene_buffer.at(x, 49)[k] != 0.0f) return k;
    return -1;
  };
  update_spectrogram(0.60f, audio);  // steps 28, 29, 30: 0.56, 0.58, 0.60 s
  EXPECT_EQ(channel_at(77), 1);  // sin(2.8) = 0.33: green
  EXPECT_EQ(channel_at(79), 0);  // sin(3.0) = 0.14: red
}

// An infinite t begins a step (floor is infinite, above any last step) but
// its colour selector sin(5t) is NaN, which chooses no channel: the new
// column is black. A NaN t begins no step at all.
TEST_F(SpectrogramTest, NanColourSelectorAddsABlackColumn) {
  update_spectrogram(0.1f, audio);  // one green column at 79
  update_spectrogram(NAN, audio);
  EXPECT_TRUE(column_lit(scene_buffer, 79)) << "a NaN t adds nothing";
  update_spectrogram(INFINITY, audio);
  EXPECT_TRUE(column_lit(scene_buffer, 78)) << "the picture moved one column left";
  EXPECT_FALSE(column_lit(scene_buffer, 79)) << "the new column is black";
  EXPECT_FALSE(column_lit(spectrogram_image, 79));
}

TEST_F(SpectrogramTest, BandsRunUpTheColumnTimesThirty) {
  update_spectrogram(0.1f, audio);  // green
  EXPECT_EQ(scene_buffer.at(79, 49)[1], static_cast<float>(30.0 * audio.bands[1]));
  EXPECT_EQ(scene_buffer.at(79, 0)[1], static_cast<float>(30.0 * audio.bands[50]));
  EXPECT_EQ(scene_buffer.at(79, 20)[1], static_cast<float>(30.0 * audio.bands[30]));
  // The next step moves it one column left, unchanged, and never touches
  // column 80 or row 50 of the picture.
  audio.bands[1] = 0;
  update_spectrogram(0.121f, audio);  // the next step
  EXPECT_EQ(scene_buffer.at(78, 49)[1], static_cast<float>(30.0 * (1 / 3000.0f)));
  EXPECT_EQ(spectrogram_image.at(80, 10)[1], 0.0f);
  EXPECT_EQ(spectrogram_image.at(10, 50)[1], 0.0f);
}

}  // namespace
