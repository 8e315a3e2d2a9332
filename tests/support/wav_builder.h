// Builds small WAV files in memory for tests: a RIFF header with the fields a
// test wants (right or wrong) and the given sample bytes.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct WavFields {
  uint16_t format = 1;  // 1 integer PCM, 3 float
  uint16_t channels = 1;
  uint32_t rate = 44100;
  uint16_t bits = 16;
  uint16_t block_align = 0;  // 0: channels * bits / 8
  int64_t data_size = -1;    // -1: the real size of the data
};

inline void put_le(std::string& s, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

inline std::string make_wav(const WavFields& f, const std::string& data) {
  const uint16_t align =
      f.block_align != 0 ? f.block_align : static_cast<uint16_t>(f.channels * f.bits / 8);
  const uint32_t data_size =
      f.data_size >= 0 ? static_cast<uint32_t>(f.data_size) : static_cast<uint32_t>(data.size());
  std::string s = "RIFF";
  put_le(s, 36 + data.size(), 4);
  s += "WAVEfmt ";
  put_le(s, 16, 4);
  put_le(s, f.format, 2);
  put_le(s, f.channels, 2);
  put_le(s, f.rate, 4);
  put_le(s, static_cast<uint64_t>(f.rate) * align, 4);
  put_le(s, align, 2);
  put_le(s, f.bits, 2);
  s += "data";
  put_le(s, data_size, 4);
  return s + data;
}

// 16-bit samples as little-endian bytes.
inline std::string pcm16(const std::vector<int16_t>& samples) {
  std::string s;
  for (int16_t v : samples) put_le(s, static_cast<uint16_t>(v), 2);
  return s;
}
