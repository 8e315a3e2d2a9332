// Pictures for synth --image: PNG through libpng, JPEG through libjpeg-turbo.
#pragma once

#include <string>
#include <vector>

// A picture as brightness and opacity, each in [0, 1], row by row from the top
// (pixel (x, y) at y * width + x).
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<float> brightness;  // luma of the sRGB values (BT.709 weights); grey as is
  std::vector<float> opacity;     // 1 where the picture has no alpha
};

// The largest picture accepted, in pixels (a 5000 x 5000 photograph; 200 MB
// once read).
inline constexpr long kMostPixels = 25L * 1000 * 1000;

// Reads a PNG or JPEG file (told apart by their first bytes). False, with the
// reason, for anything else, a damaged file, or one larger than kMostPixels.
bool read_picture(const std::string& path, Picture& picture, std::string& error);
