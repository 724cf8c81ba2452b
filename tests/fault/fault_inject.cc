// Faults injected into the program under test, loaded with LD_PRELOAD by
// the end-to-end tests. Each fault is off unless its environment variable
// is set, so one library serves every test that needs one:
//
//   PICLOG_FAULT_READDIR_EIO=N  the directory read fails with EIO once it
//                               has given N names ("." and ".." aside), as
//                               on a failing disk
//   PICLOG_FAULT_SIGNAL_MS=N    a signal every N milliseconds, with a
//                               handler installed without SA_RESTART, so
//                               that every call that waits is interrupted
//                               (EINTR) again and again
//   PICLOG_FAULT_STDOUT_EIO=N   the Nth write to standard output (from 1)
//                               fails with EIO, once; every other write
//                               goes through, as on a device that recovers
//
// It changes nothing the program writes; a fault shows only in how the
// program copes with it.
#include <dirent.h>
#include <dlfcn.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

static long names_left = -1;  // names the directory read still gives; -1 without the fault
static long stdout_writes_left = -1;  // writes to fd 1 before the one that fails; -1 without the fault

static void
on_signal(int)
{
}

// Reads the settings before main runs.
__attribute__((constructor)) static void
fault_inject_start()
{
	if (const char *n = getenv("PICLOG_FAULT_READDIR_EIO"))
		names_left = strtol(n, nullptr, 10);
	if (const char *n = getenv("PICLOG_FAULT_STDOUT_EIO"))
		stdout_writes_left = strtol(n, nullptr, 10) - 1;
	if (const char *ms = getenv("PICLOG_FAULT_SIGNAL_MS")) {
		long every = strtol(ms, nullptr, 10);
		struct sigaction sa = {};
		sa.sa_handler = on_signal;
		sigemptyset(&sa.sa_mask);
		sa.sa_flags = 0;  // no SA_RESTART: a waiting call fails with EINTR
		sigaction(SIGALRM, &sa, nullptr);
		struct itimerval timer = {{every / 1000, every % 1000 * 1000}, {every / 1000, every % 1000 * 1000}};
		setitimer(ITIMER_REAL, &timer, nullptr);
	}
}

// One entry of the real read, or the failure once the names allowed are
// spent. "." and ".." come wherever the file system puts them, so they do
// not count: which names a test sees read is then certain.
template <typename entry_t>
static entry_t *
next_entry(DIR *dir, const char *name)
{
	using read_t = entry_t *(*)(DIR *);
	static read_t real = reinterpret_cast<read_t>(dlsym(RTLD_NEXT, name));
	if (names_left == 0) {
		errno = EIO;
		return nullptr;
	}
	entry_t *e = real(dir);
	if (e != nullptr && names_left > 0 && strcmp(e->d_name, ".") != 0 &&
	    strcmp(e->d_name, "..") != 0)
		names_left--;
	return e;
}

extern "C" struct dirent *
readdir(DIR *dir)
{
	return next_entry<struct dirent>(dir, "readdir");
}

extern "C" struct dirent64 *
readdir64(DIR *dir)
{
	return next_entry<struct dirent64>(dir, "readdir64");
}

extern "C" ssize_t
write(int fd, const void *buf, size_t count)
{
	using write_t = ssize_t (*)(int, const void *, size_t);
	static write_t real = reinterpret_cast<write_t>(dlsym(RTLD_NEXT, "write"));
	if (fd == STDOUT_FILENO && stdout_writes_left >= 0 && stdout_writes_left-- == 0) {
		errno = EIO;
		return -1;
	}
	return real(fd, buf, count);
}
