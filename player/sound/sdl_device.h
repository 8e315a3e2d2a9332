// Opening one of SDL's audio devices the way the player uses them all: 44100
// Hz mono floats on the player's side, whatever the device has converted by
// SDL, and its callback held off for good before what it reaches goes away.
#pragma once

#include <cstdint>

using SoundCallback = void (*)(void* user, uint8_t* samples, int bytes);

// The device named (null: the default one), for capture or playback, with a
// callback of samples_per_call samples; 0 when it does not open (SDL_GetError
// says why).
uint32_t open_mono_device(const char* name, bool capture, uint16_t samples_per_call,
                          SoundCallback callback, void* user);

// Pauses the device and waits for a callback that had begun, without closing
// the device (a show ended by Escape leaves that to the end of the process).
void hold_callback_off(uint32_t device);
