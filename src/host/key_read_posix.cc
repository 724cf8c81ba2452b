// The key read on POSIX: the terminal is put in non-canonical mode without
// echo around one getc, and every way out of that read puts it back.
#include "host/key_read.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "host/out_stream.h"

static struct termios saved_modes;        // the terminal as it was before the read
static struct termios key_modes;          // the modes of the read
static volatile sig_atomic_t modes_changed = 0;

// Signals whose default action ends the program: the handler restores the
// terminal, then lets the default action happen.
static const int ending_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
static constexpr int n_ending = sizeof ending_signals / sizeof ending_signals[0];
static struct sigaction old_ending[n_ending];
static struct sigaction old_tstp, old_cont;

static void on_ending_signal(int sig);
static void on_stop_signal(int sig);
static void on_continue(int sig);
static void catch_signals();
static void release_signals();
static int read_key(const char *question);

static void
on_ending_signal(int sig)
{
	if (modes_changed)
		tcsetattr(STDIN_FILENO, TCSANOW, &saved_modes);
	signal(sig, SIG_DFL);
	raise(sig);  // delivered, with the default action, once this handler returns
}

static void
on_stop_signal(int sig)
{
	// Ctrl-Z: the shell gets its terminal back as it was. The program stops
	// inside raise, once the signal is unblocked; when raise returns it goes
	// on, resumed or never stopped (a session without job control is not),
	// and the read's modes come back.
	if (modes_changed)
		tcsetattr(STDIN_FILENO, TCSANOW, &saved_modes);
	signal(sig, SIG_DFL);
	sigset_t stop;
	sigemptyset(&stop);
	sigaddset(&stop, sig);
	sigprocmask(SIG_UNBLOCK, &stop, nullptr);
	raise(sig);
	on_continue(sig);
}

static void
on_continue(int)
{
	if (modes_changed)
		tcsetattr(STDIN_FILENO, TCSANOW, &key_modes);
	if (old_tstp.sa_handler == SIG_IGN)
		return;
	struct sigaction sa = {};
	sa.sa_handler = on_stop_signal;
	sigemptyset(&sa.sa_mask);
	sigaction(SIGTSTP, &sa, nullptr);
}

static void
catch_signals()
{
	struct sigaction sa = {};
	sigemptyset(&sa.sa_mask);
	sa.sa_handler = on_ending_signal;
	// A signal the program was started to ignore stays ignored.
	for (int i = 0; i < n_ending; i++) {
		sigaction(ending_signals[i], &sa, &old_ending[i]);
		if (old_ending[i].sa_handler == SIG_IGN)
			sigaction(ending_signals[i], &old_ending[i], nullptr);
	}
	sa.sa_handler = on_stop_signal;
	sigaction(SIGTSTP, &sa, &old_tstp);
	if (old_tstp.sa_handler == SIG_IGN)
		sigaction(SIGTSTP, &old_tstp, nullptr);
	sa.sa_handler = on_continue;
	sa.sa_flags = SA_RESTART;
	sigaction(SIGCONT, &sa, &old_cont);
}

static void
release_signals()
{
	for (int i = 0; i < n_ending; i++)
		sigaction(ending_signals[i], &old_ending[i], nullptr);
	sigaction(SIGTSTP, &old_tstp, nullptr);
	sigaction(SIGCONT, &old_cont, nullptr);
}

static int
read_key(const char *question)
{
	bool terminal = isatty(STDIN_FILENO) == 1 && tcgetattr(STDIN_FILENO, &saved_modes) == 0;
	if (terminal) {
		key_modes = saved_modes;
		key_modes.c_lflag &= ~(ECHO | ICANON);
		key_modes.c_cc[VMIN] = 1;
		key_modes.c_cc[VTIME] = 0;
		catch_signals();
		modes_changed = 1;
		tcsetattr(STDIN_FILENO, TCSANOW, &key_modes);
	}
	// The prompt shows only once echo is off, so that a key typed the
	// moment it appears is not echoed after it.
	fflush(stdout);
	if (question != nullptr)
		out_puts(question, stderr);
	int c;
	for (;;) {
		c = getc(stdin);
		if (c != EOF || !ferror(stdin) || errno != EINTR)
			break;
		clearerr(stdin);
	}
	if (terminal) {
		tcsetattr(STDIN_FILENO, TCSANOW, &saved_modes);
		modes_changed = 0;
		release_signals();
		// Out of line mode the terminal hands its end-of-input key (Ctrl-D)
		// over as a byte; it still means the end of input.
		if (c != EOF && saved_modes.c_cc[VEOF] != _POSIX_VDISABLE && c == saved_modes.c_cc[VEOF])
			c = EOF;
	}
	return c;
}

int
key_read()
{
	return read_key(nullptr);
}

int
key_read_answer(const char *question)
{
	return read_key(question);
}

int
key_read_line(std::string *line, size_t keep)
{
	line->clear();
	// An error left over from an earlier read is not this line's end.
	clearerr(stdin);
	bool any = false;
	for (;;) {
		int c = getc(stdin);
		if (c == EOF) {
			// An interrupted read has consumed nothing: it is read again.
			if (ferror(stdin) && errno == EINTR) {
				clearerr(stdin);
				continue;
			}
			return any ? 0 : -1;
		}
		any = true;
		if (c == '\n')
			return 0;
		if (line->size() < keep)
			line->push_back(static_cast<char>(c));
	}
}
