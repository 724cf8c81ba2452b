// Running the built program on a pseudo-terminal, for the terminal tests.
#include "pty_run.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

static bool reap(pty_run_t *run);
static void read_for(pty_run_t *run, int ms);
static void drain(pty_run_t *run);
static int ms_left(std::chrono::steady_clock::time_point deadline);

// True once the program has ended, its status taken.
static bool
reap(pty_run_t *run)
{
	if (run->pid < 0)
		return true;
	if (waitpid(run->pid, &run->wait_status, WNOHANG) != run->pid)
		return false;
	run->pid = -1;
	return true;
}

// Appends what the screen shows within ms milliseconds; returns after the
// first bytes arrive, or when the time is up.
static void
read_for(pty_run_t *run, int ms)
{
	struct pollfd p = {run->master, POLLIN, 0};
	if (poll(&p, 1, ms) <= 0 || !(p.revents & POLLIN))
		return;
	char buf[4096];
	ssize_t n = read(run->master, buf, sizeof buf);
	if (n > 0)
		run->screen.append(buf, static_cast<size_t>(n));
}

// Takes the rest of the screen once the program has ended. A read that
// finds nothing waiting first pushes along whatever the terminal still
// carries, so nothing the program wrote is missed; the short poll after it
// leaves a loaded machine time for the last bytes.
static void
drain(pty_run_t *run)
{
	int flags = fcntl(run->master, F_GETFL);
	fcntl(run->master, F_SETFL, flags | O_NONBLOCK);
	for (int quiet = 0; quiet < 2;) {
		char buf[4096];
		ssize_t n = read(run->master, buf, sizeof buf);
		if (n > 0) {
			run->screen.append(buf, static_cast<size_t>(n));
			quiet = 0;
			continue;
		}
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0 && errno != EAGAIN)
			break;
		quiet++;
		struct pollfd p = {run->master, POLLIN, 0};
		poll(&p, 1, 50);
	}
	fcntl(run->master, F_SETFL, flags);
}

static int
ms_left(std::chrono::steady_clock::time_point deadline)
{
	auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
		deadline - std::chrono::steady_clock::now()).count();
	return left > 0 ? static_cast<int>(left) : 0;
}

std::string
on_screen(const std::string &written)
{
	std::string shown;
	for (char c : written) {
		if (c == '\n')
			shown += '\r';
		shown += c;
	}
	return shown;
}

bool
pty_start(pty_run_t *run, const std::string &dir, const std::vector<std::string> &args,
          std::string *why, const std::string &stdout_path)
{
	// The default modes of a new pseudo-terminal are those of a login
	// terminal: echo, line mode, signals, CR to LF on input and LF to CR LF
	// on output. They stay as they are, since that is what a person sees.
	if (openpty(&run->master, &run->slave, nullptr, nullptr, nullptr) != 0) {
		*why = std::string("openpty: ") + strerror(errno);
		return false;
	}
	if (tcgetattr(run->slave, &run->before) != 0) {
		*why = std::string("tcgetattr: ") + strerror(errno);
		return false;
	}
	std::vector<std::string> argv_text = {PICLOG_BINARY};
	argv_text.insert(argv_text.end(), args.begin(), args.end());
	std::vector<char *> argv;
	for (std::string &a : argv_text)
		argv.push_back(a.data());
	argv.push_back(nullptr);

	pid_t pid = fork();
	if (pid < 0) {
		*why = std::string("fork: ") + strerror(errno);
		return false;
	}
	if (pid == 0) {
		// A session of its own, with the terminal as its controlling
		// terminal, so that Ctrl-C typed there signals the program.
		setsid();
		ioctl(run->slave, TIOCSCTTY, 0);
		for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP, SIGPIPE, SIGCHLD})
			signal(sig, SIG_DFL);
		sigset_t none;
		sigemptyset(&none);
		sigprocmask(SIG_SETMASK, &none, nullptr);
		int out = run->slave;
		if (!stdout_path.empty())
			out = open(stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
		if (out < 0)
			_exit(126);
		dup2(run->slave, 0);
		dup2(out, 1);
		dup2(run->slave, 2);
		if (out > 2 && out != run->slave)
			close(out);
		if (run->slave > 2)
			close(run->slave);
		close(run->master);
		if (chdir(dir.c_str()) != 0)
			_exit(127);
		setenv("TZ", "UTC0", 1);
		execv(PICLOG_BINARY, argv.data());
		_exit(127);
	}
	run->pid = pid;
	return true;
}

bool
pty_wait_for(pty_run_t *run, const std::string &text, size_t from, int timeout_ms)
{
	auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
	for (;;) {
		if (run->screen.find(text, from) != std::string::npos)
			return true;
		if (reap(run)) {
			drain(run);
			return run->screen.find(text, from) != std::string::npos;
		}
		int left = ms_left(deadline);
		if (left == 0)
			return false;
		read_for(run, left < 20 ? left : 20);
	}
}

bool
pty_stays_quiet(pty_run_t *run, int ms)
{
	size_t had = run->screen.size();
	auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
	while (int left = ms_left(deadline)) {
		if (reap(run))
			break;
		read_for(run, left < 20 ? left : 20);
	}
	if (reap(run)) {
		drain(run);
		return false;
	}
	return run->screen.size() == had;
}

void
pty_type(pty_run_t *run, const std::string &keys)
{
	size_t sent = 0;
	while (sent < keys.size()) {
		ssize_t n = write(run->master, keys.data() + sent, keys.size() - sent);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			return;
		sent += static_cast<size_t>(n);
	}
}

bool
pty_finish(pty_run_t *run, int timeout_ms)
{
	auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
	while (!reap(run)) {
		int left = ms_left(deadline);
		if (left == 0) {
			kill(run->pid, SIGKILL);
			waitpid(run->pid, &run->wait_status, 0);
			run->pid = -1;
			drain(run);
			return false;
		}
		read_for(run, left < 20 ? left : 20);
	}
	drain(run);
	return true;
}

void
pty_release(pty_run_t *run)
{
	if (run->pid > 0) {
		kill(run->pid, SIGKILL);
		waitpid(run->pid, &run->wait_status, 0);
		run->pid = -1;
	}
	for (int *fd : {&run->master, &run->slave})
		if (*fd >= 0) {
			close(*fd);
			*fd = -1;
		}
}

struct termios
pty_modes(const pty_run_t *run)
{
	struct termios now = {};
	tcgetattr(run->slave, &now);
	return now;
}
