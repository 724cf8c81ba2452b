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
static int above_stdio(int fd);
[[noreturn]] static void be_shell(char **argv, int stopped_w, int fg_r);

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

// The least of a shell's job control: runs the program as the terminal's
// foreground job in a process group of its own; when the job stops, takes the
// terminal back and says so on stopped_w, and when a byte comes on fg_r gives
// the terminal to the job again and resumes it. Ends as the job ended.
static void
be_shell(char **argv, int stopped_w, int fg_r)
{
	signal(SIGTTOU, SIG_IGN);  // a shell may hand the terminal around
	pid_t job = fork();
	if (job < 0)
		_exit(125);
	if (job == 0) {
		setpgid(0, 0);
		tcsetpgrp(STDIN_FILENO, getpid());
		signal(SIGTTOU, SIG_DFL);
		close(stopped_w);
		close(fg_r);
		execv(PICLOG_BINARY, argv);
		_exit(127);
	}
	// Both sides set the group and the foreground, whichever runs first.
	setpgid(job, job);
	tcsetpgrp(STDIN_FILENO, job);
	for (;;) {
		int st;
		if (waitpid(job, &st, WUNTRACED) != job)
			_exit(125);
		if (WIFSTOPPED(st)) {
			tcsetpgrp(STDIN_FILENO, getpgrp());
			char c = 's';
			if (write(stopped_w, &c, 1) != 1 || read(fg_r, &c, 1) != 1) {
				kill(-job, SIGKILL);
				_exit(125);
			}
			tcsetpgrp(STDIN_FILENO, job);
			kill(-job, SIGCONT);
			continue;
		}
		if (WIFSIGNALED(st)) {
			signal(WTERMSIG(st), SIG_DFL);
			raise(WTERMSIG(st));
		}
		_exit(WIFEXITED(st) ? WEXITSTATUS(st) : 125);
	}
}

// The same open file on a descriptor above 0, 1 and 2, so that putting the
// child's standard streams in place never closes it. The test may itself run
// with a standard stream closed, and then a new descriptor can be one of them.
static int
above_stdio(int fd)
{
	if (fd < 0 || fd > 2)
		return fd;
	int moved = fcntl(fd, F_DUPFD, 3);
	close(fd);
	return moved;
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
          std::string *why, const std::string &stdout_path, bool job_control)
{
	// The default modes of a new pseudo-terminal are those of a login
	// terminal: echo, line mode, signals, CR to LF on input and LF to CR LF
	// on output. They stay as they are, since that is what a person sees.
	if (openpty(&run->master, &run->slave, nullptr, nullptr, &run->window) != 0) {
		*why = std::string("openpty: ") + strerror(errno);
		return false;
	}
	run->master = above_stdio(run->master);
	run->slave = above_stdio(run->slave);
	if (run->master < 0 || run->slave < 0) {
		*why = std::string("fcntl: ") + strerror(errno);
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

	int stopped[2] = {-1, -1}, fg[2] = {-1, -1};
	if (job_control && (pipe(stopped) != 0 || pipe(fg) != 0)) {
		*why = std::string("pipe: ") + strerror(errno);
		return false;
	}
	for (int *fd : {&stopped[0], &stopped[1], &fg[0], &fg[1]})
		*fd = above_stdio(*fd);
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
		for (int sig : run->ignored_signals)
			signal(sig, SIG_IGN);
		sigset_t none;
		sigemptyset(&none);
		sigprocmask(SIG_SETMASK, &none, nullptr);
		int out = run->slave;
		if (!stdout_path.empty())
			out = above_stdio(open(stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
		if (out < 0)
			_exit(126);
		dup2(run->slave, 0);
		dup2(out, 1);
		dup2(run->slave, 2);
		if (out != run->slave)
			close(out);
		close(run->slave);
		close(run->master);
		if (chdir(dir.c_str()) != 0)
			_exit(127);
		setenv("TZ", "UTC0", 1);
		if (job_control) {
			close(stopped[0]);
			close(fg[1]);
			be_shell(argv.data(), stopped[1], fg[0]);
		}
		execv(PICLOG_BINARY, argv.data());
		_exit(127);
	}
	run->pid = pid;
	if (job_control) {
		close(stopped[1]);
		close(fg[0]);
		run->job_stopped = stopped[0];
		run->job_fg = fg[1];
	}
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

bool
pty_wait_stopped(pty_run_t *run, int timeout_ms)
{
	auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
	while (int left = ms_left(deadline)) {
		struct pollfd p = {run->job_stopped, POLLIN, 0};
		if (poll(&p, 1, 0) == 1) {
			char c;
			return read(run->job_stopped, &c, 1) == 1;
		}
		if (reap(run))
			return false;
		read_for(run, left < 20 ? left : 20);
	}
	return false;
}

bool
pty_resume(pty_run_t *run)
{
	char c = 'f';
	return write(run->job_fg, &c, 1) == 1;
}

bool
pty_resize(pty_run_t *run, unsigned short rows, unsigned short cols)
{
	struct winsize size = {};
	size.ws_row = rows;
	size.ws_col = cols;
	if (ioctl(run->master, TIOCSWINSZ, &size) != 0)
		return false;
	run->window = size;
	return true;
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
	for (int *fd : {&run->master, &run->slave, &run->job_stopped, &run->job_fg})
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
