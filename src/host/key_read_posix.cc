// The key read and the line read on POSIX: standard input through one buffer
// of their own, and for a key the terminal in non-canonical mode without echo,
// put back on every way out of the read.
#include "host/key_read.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "host/ending_signals.h"
#include "host/out_stream.h"

// How long an Esc waits for the rest of an escape sequence. A terminal sends
// a sequence in one write, so its bytes come together; a person cannot type
// a second key this fast.
static constexpr int escape_wait_ms = 50;

static unsigned char input[4096];  // bytes read from standard input, not yet taken
static size_t input_start = 0;     // the first byte not yet taken
static size_t input_end = 0;       // one past the last byte read
static int input_seekable = -1;    // standard input can seek back; -1 until asked
static bool input_failed = false;  // a read of standard input failed: it has ended for good

static struct termios saved_modes;  // the terminal as it was before the read
static struct termios key_modes;    // the modes of the read
static volatile sig_atomic_t modes_changed = 0;
static volatile sig_atomic_t key_fd = STDIN_FILENO;  // what is read: standard input, or the terminal

// The prompt of the read under way, written again when the program is
// resumed after a stop, for the stop took the screen away from it.
static const char *prompt_text = nullptr;
static out_stream_t *prompt_to = nullptr;
static volatile sig_atomic_t resumed = 0;

// The stop and resume signals' actions before the read's own.
static struct sigaction old_tstp, old_cont;

static size_t input_fill(int timeout_ms);
static void input_give_back();
static int ms_since(const struct timespec *start);
static void on_ending_signal(int sig);
static void on_stop_signal(int sig);
static void on_continue(int sig);
static void resume_read();
static void prompt_again();
static void catch_signals();
static void release_signals();
static int next_key(size_t *len);
static int read_key(const char *prompt, out_stream_t *to, const char *answers);
static void write_prompt(const char *prompt, out_stream_t *to);

static int
ms_since(const struct timespec *start)
{
	struct timespec now;
	clock_gettime(CLOCK_MONOTONIC, &now);
	return static_cast<int>((now.tv_sec - start->tv_sec) * 1000 +
	                        (now.tv_nsec - start->tv_nsec) / 1000000);
}

// Reads more of standard input into the buffer, waiting for it at most
// timeout_ms, or for ever when that is negative. Only what is used is taken
// from standard input: from a terminal or a pipe one byte at a time, so that
// nothing past the key or line is read; from input that can seek, as much as
// there is room for, given back by input_give_back. Returns the number of
// bytes read: 0 at end of input, on a read error (after which the input
// stays ended), or when the time is up.
static size_t
input_fill(int timeout_ms)
{
	if (input_failed)
		return 0;
	if (input_seekable < 0)
		input_seekable = key_fd == STDIN_FILENO && lseek(STDIN_FILENO, 0, SEEK_CUR) >= 0;
	if (input_start == input_end) {
		input_start = input_end = 0;
	} else if (input_end == sizeof input) {
		memmove(input, input + input_start, input_end - input_start);
		input_end -= input_start;
		input_start = 0;
	}
	size_t want = input_seekable ? sizeof input - input_end : 1;
	struct timespec start;
	clock_gettime(CLOCK_MONOTONIC, &start);
	for (;;) {
		if (timeout_ms >= 0) {
			int left = timeout_ms - ms_since(&start);
			struct pollfd p = {key_fd, POLLIN, 0};
			int ready = poll(&p, 1, left > 0 ? left : 0);
			if (ready < 0 && errno == EINTR) {
				prompt_again();
				continue;
			}
			if (ready == 0)
				return 0;
			// An error or a hang-up is for the read to report.
		}
		ssize_t n = read(key_fd, input + input_end, want);
		if (n < 0 && errno == EINTR) {
			prompt_again();
			continue;
		}
		if (n < 0)
			input_failed = true;
		if (n <= 0)
			return 0;
		input_end += static_cast<size_t>(n);
		return static_cast<size_t>(n);
	}
}

// Seeks standard input back over the bytes read ahead and not taken, so
// that whoever reads it next (a later run, the shell) starts where this
// read ended.
static void
input_give_back()
{
	if (input_seekable != 1 || input_end == input_start)
		return;
	lseek(STDIN_FILENO, -static_cast<off_t>(input_end - input_start), SEEK_CUR);
	input_start = input_end = 0;
}

// A signal whose default action ends the program: the terminal is restored,
// then the default action happens.
static void
on_ending_signal(int sig)
{
	if (modes_changed)
		tcsetattr(key_fd, TCSANOW, &saved_modes);
	ending_signals_end(sig);
}

static void
on_stop_signal(int sig)
{
	// Ctrl-Z: the shell gets its terminal back as it was. The program stops
	// inside raise, once the signal is unblocked; when raise returns it goes
	// on, resumed or never stopped (a session without job control is not),
	// and the read's modes come back.
	if (modes_changed)
		tcsetattr(key_fd, TCSANOW, &saved_modes);
	signal(sig, SIG_DFL);
	sigset_t stop;
	sigemptyset(&stop);
	sigaddset(&stop, sig);
	sigprocmask(SIG_UNBLOCK, &stop, nullptr);
	raise(sig);
	resume_read();
}

// Resumed after a stop (Ctrl-Z, or any other): the read gets its modes
// back, and its prompt once the interrupted read returns.
static void
on_continue(int)
{
	resumed = 1;
	resume_read();
}

static void
resume_read()
{
	if (modes_changed)
		tcsetattr(key_fd, TCSANOW, &key_modes);
	if (old_tstp.sa_handler == SIG_IGN)
		return;
	struct sigaction sa = {};
	sa.sa_handler = on_stop_signal;
	sigemptyset(&sa.sa_mask);
	sigaction(SIGTSTP, &sa, nullptr);
}

// Outside the handlers, where the streams may be written: the prompt of the
// read again, after a resume.
static void
prompt_again()
{
	if (!resumed)
		return;
	resumed = 0;
	write_prompt(prompt_text, prompt_to);
}

static void
write_prompt(const char *prompt, out_stream_t *to)
{
	if (prompt == nullptr)
		return;
	out_puts(prompt, to);
	fflush(to->fp);
}

static void
catch_signals()
{
	ending_signals_catch(on_ending_signal);
	struct sigaction sa = {};
	sigemptyset(&sa.sa_mask);
	sa.sa_handler = on_stop_signal;
	sigaction(SIGTSTP, &sa, &old_tstp);
	if (old_tstp.sa_handler == SIG_IGN)
		sigaction(SIGTSTP, &old_tstp, nullptr);
	// Without SA_RESTART: the read that a resume interrupts returns, so
	// that the prompt is written again before it goes on.
	sa.sa_handler = on_continue;
	sigaction(SIGCONT, &sa, &old_cont);
}

static void
release_signals()
{
	ending_signals_restore(on_ending_signal);
	sigaction(SIGTSTP, &old_tstp, nullptr);
	sigaction(SIGCONT, &old_cont, nullptr);
}

// One key from the buffer, reading more as it needs: the key's first byte,
// with its length in len, or EOF (len 0) at the end of input.
static int
next_key(size_t *len)
{
	// Bytes come until they hold one whole key. A key begun but not whole
	// waits a moment for the rest; then it is taken as it is, so that Esc
	// alone is a key. Bytes after the key stay for the next read.
	for (;;) {
		size_t n = input_end - input_start;
		*len = key_read_length(input + input_start, n, n == sizeof input);
		if (*len > 0)
			break;
		if (input_fill(n == 0 ? -1 : escape_wait_ms) == 0) {
			*len = key_read_length(input + input_start, n, true);
			break;
		}
	}
	int c = *len == 0 ? EOF : input[input_start];
	input_start += *len;
	return c;
}

// Reads keys from key_fd until one whose first byte is in answers (any key
// when answers is null) or the end of input, all under one change of the
// terminal's modes, so that no key typed between two of them is echoed.
// The prompt (when not null) goes to the stream to once echo is off.
static int
read_key(const char *prompt, out_stream_t *to, const char *answers)
{
	input_seekable = -1;
	bool terminal = isatty(key_fd) == 1 && tcgetattr(key_fd, &saved_modes) == 0;
	prompt_text = prompt;
	prompt_to = to;
	resumed = 0;
	if (terminal) {
		key_modes = saved_modes;
		key_modes.c_lflag &= ~(ECHO | ICANON);
		key_modes.c_cc[VMIN] = 1;
		key_modes.c_cc[VTIME] = 0;
		catch_signals();
		modes_changed = 1;
		tcsetattr(key_fd, TCSANOW, &key_modes);
	}
	// The prompt shows only once echo is off, so that a key typed the
	// moment it appears is not echoed after it.
	fflush(std_out.fp);
	write_prompt(prompt, to);
	int c;
	for (;;) {
		size_t len;
		c = next_key(&len);
		// Out of line mode the terminal hands its end-of-input key (Ctrl-D)
		// over as a byte; it still means the end of input.
		if (terminal && len == 1 && saved_modes.c_cc[VEOF] != _POSIX_VDISABLE &&
		    c == saved_modes.c_cc[VEOF])
			c = EOF;
		if (c == EOF || answers == nullptr || (c != '\0' && strchr(answers, c) != nullptr))
			break;
	}
	if (terminal) {
		tcsetattr(key_fd, TCSANOW, &saved_modes);
		modes_changed = 0;
		release_signals();
	}
	input_give_back();
	prompt_text = nullptr;
	return c;
}

int
key_read()
{
	return read_key(nullptr, nullptr, nullptr);
}

int
key_read_answer(const char *question, const char *answers)
{
	return read_key(question, &std_err, answers);
}

int
key_read_pause(const char *prompt)
{
	// The key comes from the terminal that shows the listing: standard
	// input when it is that terminal, else the controlling terminal.
	if (isatty(STDIN_FILENO) == 1)
		return read_key(prompt, &std_out, nullptr);
	int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
	if (tty < 0)
		return -2;
	// A terminal is read a byte at a time, so its key leaves nothing in the
	// buffer; what standard input left there, and its end, wait aside.
	unsigned char kept[sizeof input];
	size_t n_kept = input_end - input_start;
	memcpy(kept, input + input_start, n_kept);
	bool stdin_failed = input_failed;
	input_start = input_end = 0;
	input_failed = false;
	key_fd = tty;
	int c = read_key(prompt, &std_out, nullptr);
	key_fd = STDIN_FILENO;
	memcpy(input, kept, n_kept);
	input_start = 0;
	input_end = n_kept;
	input_failed = stdin_failed;
	close(tty);
	return c;
}

int
key_read_line(const char *prompt, std::string *line, size_t keep)
{
	input_seekable = -1;
	line->clear();
	// On a terminal the line is typed in its own modes, but a stop and a
	// resume write the prompt again.
	bool terminal = isatty(STDIN_FILENO) == 1;
	prompt_text = prompt;
	prompt_to = &std_err;
	resumed = 0;
	if (terminal)
		catch_signals();
	fflush(std_out.fp);
	write_prompt(prompt, &std_err);
	bool any = false;
	int result = -1;
	for (;;) {
		if (input_start == input_end && input_fill(-1) == 0) {
			result = any ? 0 : -1;
			break;
		}
		any = true;
		const unsigned char *from = input + input_start;
		size_t n = input_end - input_start;
		const void *lf = memchr(from, '\n', n);
		size_t len = lf ? static_cast<size_t>(static_cast<const unsigned char *>(lf) - from) : n;
		size_t room = keep - line->size();
		line->append(reinterpret_cast<const char *>(from), len < room ? len : room);
		input_start += lf ? len + 1 : len;
		if (lf) {
			result = 0;
			break;
		}
	}
	if (terminal)
		release_signals();
	input_give_back();
	prompt_text = nullptr;
	return result;
}
