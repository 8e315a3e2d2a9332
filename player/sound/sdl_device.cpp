#include "player/sound/sdl_device.h"

#include <SDL2/SDL.h>

#include "common/wav_format.h"

uint32_t open_mono_device(const char* name, bool capture, uint16_t samples_per_call,
                          SoundCallback callback, void* user) {
  SDL_AudioSpec want{};
  want.freq = kSampleRate;
  want.format = AUDIO_F32SYS;
  want.channels = 1;
  want.samples = samples_per_call;
  want.callback = callback;
  want.userdata = user;
  SDL_AudioSpec have{};
  // No changes allowed: SDL converts to and from whatever the device has.
  return SDL_OpenAudioDevice(name, capture ? 1 : 0, &want, &have, 0);
}

void hold_callback_off(uint32_t device) {
  if (device == 0) return;
  SDL_PauseAudioDevice(device, 1);
  SDL_LockAudioDevice(device);  // a callback that had begun has ended
  SDL_UnlockAudioDevice(device);
}
