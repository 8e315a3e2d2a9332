#include "synth/wav_image.h"

#include <bit>
#include <cstring>

static_assert(std::endian::native == std::endian::little,
              "samples are written straight from memory as little-endian");

namespace {

void put_u32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

void put_u16(uint8_t* at, uint16_t v) {
  at[0] = static_cast<uint8_t>(v);
  at[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

void fill_wav_header(const WavImage& wav_image) {
  uint8_t* h = wav_image.header;
  std::memcpy(h + 0, "RIFF", 4);
  put_u32(h + 4, static_cast<uint32_t>(wav_image.size() - 8));
  std::memcpy(h + 8, "WAVE", 4);
  std::memcpy(h + 12, "fmt ", 4);
  put_u32(h + 16, 16);               // fmt chunk size
  put_u16(h + 20, 1);                // integer PCM
  put_u16(h + 22, 1);                // one channel
  put_u32(h + 24, kSampleRate);      // samples per second
  put_u32(h + 28, kSampleRate * 2);  // bytes per second
  put_u16(h + 32, 2);                // block alignment: one 16-bit mono frame
  put_u16(h + 34, 16);               // bits per sample
  std::memcpy(h + 36, "data", 4);
  put_u32(h + 40, static_cast<uint32_t>(2 * wav_image.sample_count));
}
