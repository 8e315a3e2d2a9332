// Giving the terminal back from anywhere, a signal handler on any thread
// included, and the signals that ask for it.
//
// This is the one state of the player that must be global: a signal handler
// reaches nothing but globals, so what it gives back (the terminal settings
// from before the show, the bytes that put the screen back, the stderr set
// aside) and the flags through which the frame loop learns of a stop, a
// continue or a resize live here, prepared beforehand. Everything the handlers
// call is async-signal-safe (tcsetattr, fcntl, poll, write, dup2).
#pragma once

#include <termios.h>

#include <cstddef>
#include <string>

// Writes all of data, waiting on poll (within wait_ms in all) where the
// terminal takes no more for now. False when the terminal is gone or stayed
// full. Async-signal-safe.
bool write_waiting(int fd, const char* data, size_t size, int wait_ms);

// The terminal whose settings are given back: out takes the restore bytes, in
// (or -1) has its settings saved now. True when they were saved.
bool save_terminal(int out, int in);
// The settings saved, or null.
const termios* saved_terminal_settings();

// The bytes that give the screen back as it is now (at most 255 are kept).
void prepare_restore_bytes(const std::string& bytes);
// From now on the screen is ours (raw keys, hidden cursor, ...): a restore
// gives it back.
void mark_screen_taken();

// How many answers the terminal still owes to the console's questions (a
// question just went out where asked_now): a final restore reads them first,
// for half a second after the last question at most, so none reaches the shell.
void note_answers_due(int due, bool asked_now);

// Gives the screen back for a while (a stop): the restore bytes and the saved
// settings. Nothing when it is not taken.
void give_screen_back_for_now();

// Puts the terminal back as it was before the show: settings, colours,
// autowrap, cursor, title, size, the cursor below the picture, and stderr.
// Safe from a signal handler on any thread; the first call does it, any other
// waits for it to finish (a second at most).
void restore_terminal_for_good();

// Keeps what libraries print to stderr off the screen while the picture is up,
// where stderr is the screen; the restore puts it back. Forget drops the copy
// once the restore is done.
void set_stderr_aside();
void forget_stderr_copy();

// Installs the handlers: every signal whose default action ends the process
// and the faults restore the terminal, then end as the signal asks; the stops
// (Ctrl-Z, a background job's terminal use), SIGWINCH and SIGCONT are noted
// for the frame loop. Remove puts the default actions back (SIGPIPE ignored:
// what is said after the show costs a line, not the exit status).
void install_restore_handlers();
void remove_restore_handlers();

// The notes taken since the last look, each cleared by looking.
bool take_stop_request();
bool take_resize();
bool take_continue();
// Forgets a resize noted meanwhile (the size was read since).
void forget_resize();

// Stops the process here, as SIGTSTP does by default, until SIGCONT.
void stop_here();
