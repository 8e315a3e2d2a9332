// The player's program flow: console and colour table, then the sound file,
// then 60 seconds of frames, through the console, audio and clock seams.
#pragma once

inline constexpr int kExitNoSound = 1;  // the sound file could not be opened

// Returns the process exit status: 0 after the show or on Escape, kExitNoSound
// after the message box. The console is left for the caller to close.
int run_player();
