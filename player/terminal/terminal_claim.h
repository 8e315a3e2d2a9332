// Whether this process may take the terminal it was given: a kind the
// terminfo database knows, the terminal's foreground, and no other player
// showing on it.
#pragma once

#include <string>

// Whether the terminfo database (TERMINFO, ~/.terminfo, TERMINFO_DIRS, then the
// system's directories) has an entry for the terminal kind name. A name with a
// slash in it names no entry: it is never looked up as a path.
bool terminfo_knows(const char* name);
// The path of that entry, or "" where there is none.
std::string terminfo_entry(const char* name);

// Waits, stopped as a background job that wants its terminal is stopped
// ("Stopped (tty output)"), until this process group is in the foreground of
// the terminal on fd. True at once where fd is not this process's controlling
// terminal. False where the job cannot be stopped (an orphaned process group,
// or SIGTTOU ignored or held), and so might never be brought back.
bool wait_for_foreground(int fd);

// Takes the terminal on fd for this process, until it ends: false, with why,
// when another player holds it already (running, or stopped with Ctrl-Z).
// Where the terminal cannot be locked, nothing stands in the way.
bool lock_terminal(int fd, std::string& why);
