// The two sample buffers of one synth run, owned by the run and handed to each
// stage: raw_samples, which the strokes add into, and wav_image, the file byte
// for byte, whose samples the smoothing filter fills from raw_samples.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "common/wav_format.h"
#include "synth/wav_image.h"

// Both buffers, mapped zero-filled for a number of samples and unmapped with
// the object. Sample i of either sounds at i / kSampleRate s.
class SampleBuffers {
 public:
  SampleBuffers() = default;  // nothing mapped until allocate succeeds
  ~SampleBuffers();
  SampleBuffers(SampleBuffers&& other) noexcept;
  SampleBuffers& operator=(SampleBuffers&& other) noexcept;
  SampleBuffers(const SampleBuffers&) = delete;
  SampleBuffers& operator=(const SampleBuffers&) = delete;

  // Maps both anew for count samples (60 s by default), all zero, and releases
  // any earlier pair. False, with the reason, when the memory cannot be had;
  // the earlier pair is then kept.
  bool allocate(std::string& error, int64_t count = kSampleCount);

  std::span<int16_t> raw_samples() const { return {raw_, static_cast<size_t>(wav_.sample_count)}; }
  const WavImage& wav_image() const { return wav_; }
  int64_t sample_count() const { return wav_.sample_count; }

 private:
  void release();

  int16_t* raw_ = nullptr;
  WavImage wav_;
};
