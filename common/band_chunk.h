// The band a sound file says synth drew in, kept in a chunk of its own in the
// WAV files synth writes for a text or a picture, so that a viewer can show
// that band without being told. Other readers skip the chunk, as RIFF lets
// them skip any chunk they do not know. The demo's file has none: its bytes
// never change.
//
// The chunk stands after the samples, so that a reader that takes any WAV for
// a 44-byte header and its samples still reads them right. Its id is "pltb";
// its body is 20 bytes, little-endian:
//   0  uint16  layout version, 1
//   2  uint16  rows: 0 evenly in Hz, 1 evenly in pitch (a picture's --scale log)
//   4  float32 lowest frequency drawn, Hz
//   8  float32 highest frequency drawn, Hz
//  12  float32 seconds per column of a text; 0 for a picture
//  16  uint32  0, kept for later use
// A body of another size, another version or values that make no band is not
// a band (a reader then goes on as if there were no chunk).
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

inline constexpr char kBandChunkId[5] = "pltb";
inline constexpr int kBandChunkSize = 20;

struct DrawnBand {
  float low_hz = 0.0f;
  float high_hz = 0.0f;
  bool log_rows = false;
  float column_seconds = 0.0f;  // 0: a picture
};

namespace band_chunk_detail {

inline void put16(uint8_t* at, uint16_t v) {
  at[0] = static_cast<uint8_t>(v);
  at[1] = static_cast<uint8_t>(v >> 8);
}
inline void put32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint16_t get16(const uint8_t* at) {
  return static_cast<uint16_t>(at[0] | (at[1] << 8));
}
inline uint32_t get32(const uint8_t* at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(at[i]) << (8 * i);
  return v;
}

}  // namespace band_chunk_detail

// The chunk's body for band.
inline std::array<uint8_t, kBandChunkSize> band_chunk_body(const DrawnBand& band) {
  using namespace band_chunk_detail;
  std::array<uint8_t, kBandChunkSize> body{};
  put16(&body[0], 1);
  put16(&body[2], band.log_rows ? 1 : 0);
  put32(&body[4], std::bit_cast<uint32_t>(band.low_hz));
  put32(&body[8], std::bit_cast<uint32_t>(band.high_hz));
  put32(&body[12], std::bit_cast<uint32_t>(band.column_seconds));
  return body;
}

// The band a chunk body holds, or nothing where it holds none.
inline std::optional<DrawnBand> read_band_chunk(std::span<const uint8_t> body) {
  using namespace band_chunk_detail;
  if (body.size() != kBandChunkSize || get16(&body[0]) != 1 || get16(&body[2]) > 1)
    return std::nullopt;
  DrawnBand band;
  band.log_rows = get16(&body[2]) == 1;
  band.low_hz = std::bit_cast<float>(get32(&body[4]));
  band.high_hz = std::bit_cast<float>(get32(&body[8]));
  band.column_seconds = std::bit_cast<float>(get32(&body[12]));
  const bool makes_a_band = std::isfinite(band.low_hz) && std::isfinite(band.high_hz) &&
                            band.low_hz >= 0.0f && band.low_hz < band.high_hz &&
                            (!band.log_rows || band.low_hz > 0.0f) &&
                            std::isfinite(band.column_seconds) && band.column_seconds >= 0.0f;
  if (!makes_a_band) return std::nullopt;
  return band;
}

// Appends the chunk to a whole RIFF/WAVE file image and counts it in the RIFF
// size (bytes 4..7). The image's own chunks end on an even byte, as RIFF
// keeps them.
inline void append_band_chunk(std::vector<uint8_t>& wav, const DrawnBand& band) {
  using namespace band_chunk_detail;
  const auto body = band_chunk_body(band);
  wav.insert(wav.end(), kBandChunkId, kBandChunkId + 4);
  uint8_t size[4];
  put32(size, kBandChunkSize);
  wav.insert(wav.end(), size, size + 4);
  wav.insert(wav.end(), body.begin(), body.end());
  if (wav.size() >= 8) put32(&wav[4], static_cast<uint32_t>(wav.size() - 8));
}
