// The built program run on a pseudo-terminal: start it with the terminal as
// its standard input, output and error, type keys, read what the screen
// shows, and read the terminal's modes after it ends. Every wait has a
// deadline, so a program that hangs fails its test instead of stalling it.
#pragma once

#include <sys/ioctl.h>
#include <sys/types.h>
#include <termios.h>

#include <string>
#include <vector>

struct pty_run_t {
	pid_t pid = -1;          // the program (under job control, its shell) until reaped; then -1
	int master = -1;         // the test's side of the terminal: keys in, screen out
	int slave = -1;          // the program's side, kept open so its modes can be read at the end
	std::string screen;      // every byte the terminal has shown so far, echo included
	struct termios before;   // the terminal's modes just before the program started
	int wait_status = 0;     // as waitpid gives it, once the program has ended
	int job_stopped = -1;    // under job control: a byte comes when the program stops
	int job_fg = -1;         // under job control: a byte written resumes it in the foreground
	std::vector<int> ignored_signals;  // signals the program starts ignoring, as a script's job may
	struct winsize window = {};  // the window's size at the start; 0 rows: a terminal that never heard
};

// The bytes a program writes as they reach the screen of a terminal whose
// line discipline turns each LF into CR LF.
std::string on_screen(const std::string &written);

// Starts the built program in dir with args (argument 1 on) and TZ=UTC0, in
// a session of its own whose controlling terminal is a fresh pseudo-terminal
// in the usual cooked modes. When stdout_path is not empty, standard output
// goes to that file instead (a redirected listing at a terminal). With
// job_control the session's leader is a small shell that runs the program as
// its foreground job, so that Ctrl-Z can stop it; otherwise the program leads
// the session itself and cannot be stopped from the terminal. Returns false,
// with the reason in why, when the terminal or the process cannot be made.
bool pty_start(pty_run_t *run, const std::string &dir, const std::vector<std::string> &args,
               std::string *why, const std::string &stdout_path = "",
               bool job_control = false);

// Reads the screen until it holds text at or after offset from, or until
// timeout_ms pass or the program ends. Returns whether the text arrived.
bool pty_wait_for(pty_run_t *run, const std::string &text, size_t from = 0,
                  int timeout_ms = 10000);

// Reads the screen for ms milliseconds. Returns true when nothing arrived
// meanwhile and the program is still running: it waits.
bool pty_stays_quiet(pty_run_t *run, int ms);

// Under job control: reads the screen until the program has stopped, for at
// most timeout_ms. Returns whether it stopped.
bool pty_wait_stopped(pty_run_t *run, int timeout_ms = 10000);

// Under job control: gives the terminal back to the stopped program and
// resumes it, as a shell's fg does. Returns false when the shell is gone.
bool pty_resume(pty_run_t *run);

// Gives the terminal a window of a new size, as a person resizing it does.
// Returns false when the terminal refuses it.
bool pty_resize(pty_run_t *run, unsigned short rows, unsigned short cols);

// Types keys, as the keyboard would send them.
void pty_type(pty_run_t *run, const std::string &keys);

// Waits, reading the screen, until the program ends or timeout_ms pass (then
// it is killed). Leaves all it showed in screen. Returns true when it ended
// by itself.
bool pty_finish(pty_run_t *run, int timeout_ms = 10000);

// Kills the program if it still runs and closes both sides of the terminal.
void pty_release(pty_run_t *run);

// The terminal's modes as the program's side has them now.
struct termios pty_modes(const pty_run_t *run);
