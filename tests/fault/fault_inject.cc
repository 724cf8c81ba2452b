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
//   PICLOG_FAULT_FULL=N         writes to any descriptor but the standard
//                               streams take N bytes in all, then fail with
//                               ENOSPC, as a file system that fills up; a
//                               write after that failure aborts the run,
//                               since none should come
//   PICLOG_FAULT_THREADS=N      the first N threads start; every later
//                               pthread_create fails with EAGAIN, as when
//                               the system has no thread to give
//   PICLOG_FAULT_UNSHARE=1      unshare fails with EPERM, as in a sandbox
//                               that forbids it: every thread keeps the
//                               process's one descriptor table
//   PICLOG_FAULT_CALL=NAME      the call NAME (open, read, write, close,
//   PICLOG_FAULT_AT=N           fstat, stat, lstat, fcntl, fchmod, fsync,
//                               rename (renameat2 too), unlink, opendir, readdir, realpath,
//                               ioctl, poll, lseek, fallocate (posix_fallocate
//                               too), ftruncate; mkostemp and memfd_create
//                               count as open) fails the Nth time it is made
//                               (from 1, in any thread), once, with errno
//                               PICLOG_FAULT_ERRNO (a number; EIO unless
//                               set). With PICLOG_FAULT_THEN=signal it is
//                               not failed but SIGTERM is raised there; with
//                               PICLOG_FAULT_THEN=nomem it goes through and
//                               every allocation after it fails; with kill
//                               SIGKILL is raised there; with plant the
//                               file PICLOG_FAULT_PLANT is made there,
//                               holding "planted", and the call goes on.
//   PICLOG_FAULT_PATH=TEXT      only the calls on a path that holds TEXT, or
//                               on a descriptor opened under such a path,
//                               count for PICLOG_FAULT_CALL
//   PICLOG_FAULT_AGAIN=1        the call fails every time from the Nth on,
//                               not once: a condition that lasts, such as
//                               a process out of descriptors
//   PICLOG_FAULT_LOG=PATH       a file made at PATH when the fault of
//                               PICLOG_FAULT_CALL happens: a run without it
//                               made fewer calls than PICLOG_FAULT_AT
//
// It changes nothing the program writes; a fault shows only in how the
// program copes with it.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

extern "C" void *__libc_malloc(size_t size);

static bool unshare_refused = false;  // unshare fails
static long threads_left = -1;  // threads that may still start; -1 without the fault
static long names_left = -1;  // names the directory read still gives; -1 without the fault
static long stdout_writes_left = -1;  // writes to fd 1 before the one that fails; -1 without the fault
static long full_left = -1;           // bytes the other descriptors still take; -1 without the fault
static const char *fault_call = "";   // the call that fails once
static long fault_at = 0;             // the how-manieth of its calls fails
static long calls_made = 0;           // calls of it so far
static int fault_errno = EIO;
static const char *fault_then = "";   // "", "signal", "nomem", "kill" or "plant"
static const char *fault_log = nullptr;
static volatile int no_memory = 0;    // allocations fail from now on
static const char *fault_path = nullptr;  // only calls on this path, or its descriptors, count
static bool fault_again = false;        // every call from the fault_at-th on fails, not that one alone
// By descriptor: the thread that opened it under fault_path, 0 for none. A
// reader with a descriptor table of its own has numbers of its own, so a
// mark is the marking thread's alone.
static volatile pid_t marked[1024];

static bool fault_here(const char *call, int fd = -1, const char *path = nullptr);
static int mark(int fd, const char *path);

static void
on_signal(int)
{
}

// Reads the settings before main runs.
__attribute__((constructor)) static void
fault_inject_start()
{
	unshare_refused = getenv("PICLOG_FAULT_UNSHARE") != nullptr;
	if (const char *n = getenv("PICLOG_FAULT_THREADS"))
		threads_left = strtol(n, nullptr, 10);
	if (const char *n = getenv("PICLOG_FAULT_READDIR_EIO"))
		names_left = strtol(n, nullptr, 10);
	if (const char *n = getenv("PICLOG_FAULT_STDOUT_EIO"))
		stdout_writes_left = strtol(n, nullptr, 10) - 1;
	if (const char *n = getenv("PICLOG_FAULT_FULL"))
		full_left = strtol(n, nullptr, 10);
	if (const char *call = getenv("PICLOG_FAULT_CALL")) {
		fault_call = call;
		const char *at = getenv("PICLOG_FAULT_AT");
		fault_at = at ? strtol(at, nullptr, 10) : 1;
		if (const char *e = getenv("PICLOG_FAULT_ERRNO"))
			fault_errno = static_cast<int>(strtol(e, nullptr, 10));
		if (const char *then = getenv("PICLOG_FAULT_THEN"))
			fault_then = then;
		fault_log = getenv("PICLOG_FAULT_LOG");
		fault_path = getenv("PICLOG_FAULT_PATH");
		fault_again = getenv("PICLOG_FAULT_AGAIN") != nullptr;
	}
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
	if (fault_here("readdir"))
		return nullptr;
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

// Whether this call of call is the one to fail: counts it, and when it is,
// logs it and does what PICLOG_FAULT_THEN says. Returns true, with errno
// set, when the call is to fail.
static bool
fault_here(const char *call, int fd, const char *path)
{
	if (strcmp(call, fault_call) != 0)
		return false;
	if (fault_path != nullptr) {
		bool on_path = path != nullptr && strstr(path, fault_path) != nullptr;
		bool on_fd = fd >= 0 && fd < static_cast<int>(sizeof marked / sizeof marked[0]) && marked[fd] == gettid();
		if (!on_path && !on_fd)
			return false;
	}
	long made = __atomic_add_fetch(&calls_made, 1, __ATOMIC_SEQ_CST);
	if (fault_again ? made < fault_at : made != fault_at)
		return false;
	if (fault_log != nullptr) {
		using open_t = int (*)(const char *, int, ...);
		using close_t = int (*)(int);
		static open_t real_open = reinterpret_cast<open_t>(dlsym(RTLD_NEXT, "open"));
		static close_t real_close = reinterpret_cast<close_t>(dlsym(RTLD_NEXT, "close"));
		int err = errno;
		int fd = real_open(fault_log, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
		if (fd >= 0)
			real_close(fd);
		errno = err;
	}
	if (strcmp(fault_then, "signal") == 0) {
		raise(SIGTERM);
		return false;
	}
	if (strcmp(fault_then, "nomem") == 0) {
		no_memory = 1;
		return false;
	}
	if (strcmp(fault_then, "kill") == 0) {
		raise(SIGKILL);
		return false;
	}
	if (strcmp(fault_then, "plant") == 0) {
		// Another's file comes under the report's name, and the call goes on.
		using open_t = int (*)(const char *, int, ...);
		static open_t real_open = reinterpret_cast<open_t>(dlsym(RTLD_NEXT, "open"));
		const char *plant = getenv("PICLOG_FAULT_PLANT");
		int err = errno;
		int fd = plant != nullptr ? real_open(plant, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644) : -1;
		if (fd >= 0) {
			if (write(fd, "planted", 7) != 7)
				abort();
			close(fd);
		}
		errno = err;
		return false;
	}
	errno = fault_errno;
	return true;
}

// The next malloc in line: the C library's, or a sanitizer's that stands
// before it. While it is being looked up, the C library's own serves.
extern "C" void *
malloc(size_t size)
{
	using malloc_t = void *(*)(size_t);
	static malloc_t next = nullptr;
	static int finding = 0;
	if (no_memory) {
		errno = ENOMEM;
		return nullptr;
	}
	if (next == nullptr) {
		if (__atomic_exchange_n(&finding, 1, __ATOMIC_SEQ_CST) != 0)
			return __libc_malloc(size);
		next = reinterpret_cast<malloc_t>(dlsym(RTLD_NEXT, "malloc"));
	}
	return next(size);
}

// The real call of the C library by name, found once.
#define REAL(name) \
	static auto real = reinterpret_cast<decltype(&::name)>(dlsym(RTLD_NEXT, #name))

extern "C" ssize_t
write(int fd, const void *buf, size_t count)
{
	REAL(write);
	if (fd == STDOUT_FILENO && stdout_writes_left >= 0 && stdout_writes_left-- == 0) {
		errno = EIO;
		return -1;
	}
	if (fault_here("write", fd))
		return -1;
	if (fd > STDERR_FILENO && full_left >= 0) {
		static int full_failed = 0;
		if (full_failed)
			abort();
		if (count > static_cast<size_t>(full_left)) {
			count = static_cast<size_t>(full_left);
			if (count == 0) {
				full_failed = 1;
				errno = ENOSPC;
				return -1;
			}
		}
		ssize_t n = real(fd, buf, count);
		if (n > 0)
			full_left -= n;
		return n;
	}
	return real(fd, buf, count);
}

// Marks fd, just opened under path, as the calling thread's when path is
// under fault_path, and clears a mark of the thread's on that number when it
// is not. Returns fd.
static int
mark(int fd, const char *path)
{
	if (fault_path == nullptr || fd < 0 || fd >= static_cast<int>(sizeof marked / sizeof marked[0]))
		return fd;
	if (strstr(path, fault_path) != nullptr)
		marked[fd] = gettid();
	else if (marked[fd] == gettid())
		marked[fd] = 0;
	return fd;
}

extern "C" int
open(const char *path, int flags, ...)
{
	REAL(open);
	mode_t mode = 0;
	if (flags & (O_CREAT | O_TMPFILE)) {
		va_list ap;
		va_start(ap, flags);
		mode = va_arg(ap, mode_t);
		va_end(ap);
	}
	if (fault_here("open", -1, path))
		return -1;
	return mark(real(path, flags, mode), path);
}

// The pictures are opened relative to their directory: an openat counts as
// an open.
extern "C" int
openat(int dirfd, const char *path, int flags, ...)
{
	REAL(openat);
	mode_t mode = 0;
	if (flags & (O_CREAT | O_TMPFILE)) {
		va_list ap;
		va_start(ap, flags);
		mode = va_arg(ap, mode_t);
		va_end(ap);
	}
	if (fault_here("open", -1, path))
		return -1;
	return mark(real(dirfd, path, flags, mode), path);
}

extern "C" ssize_t
read(int fd, void *buf, size_t count)
{
	REAL(read);
	return fault_here("read", fd) ? -1 : real(fd, buf, count);
}

extern "C" int
close(int fd)
{
	REAL(close);
	bool fails = fault_here("close", fd);
	if (fd >= 0 && fd < static_cast<int>(sizeof marked / sizeof marked[0]) && marked[fd] == gettid())
		marked[fd] = 0;
	// A close that fails has still closed the descriptor, as on Linux.
	if (fails) {
		int err = errno;
		real(fd);
		errno = err;
		return -1;
	}
	return real(fd);
}

extern "C" int
fstat(int fd, struct stat *st)
{
	REAL(fstat);
	return fault_here("fstat", fd) ? -1 : real(fd, st);
}

extern "C" int
stat(const char *path, struct stat *st)
{
	REAL(stat);
	return fault_here("stat", -1, path) ? -1 : real(path, st);
}

extern "C" int
lstat(const char *path, struct stat *st)
{
	REAL(lstat);
	return fault_here("lstat", -1, path) ? -1 : real(path, st);
}

extern "C" int
fcntl(int fd, int cmd, ...)
{
	REAL(fcntl);
	va_list ap;
	va_start(ap, cmd);
	long arg = va_arg(ap, long);
	va_end(ap);
	return fault_here("fcntl", fd) ? -1 : real(fd, cmd, arg);
}

extern "C" int
fchmod(int fd, mode_t mode)
{
	REAL(fchmod);
	return fault_here("fchmod", fd) ? -1 : real(fd, mode);
}

extern "C" int
fsync(int fd)
{
	REAL(fsync);
	return fault_here("fsync", fd) ? -1 : real(fd);
}

extern "C" int
rename(const char *from, const char *to)
{
	REAL(rename);
	return fault_here("rename", -1, from) ? -1 : real(from, to);
}

// A name taken without replacing what may have come under it meanwhile
// counts as a rename too.
extern "C" int
renameat2(int from_dir, const char *from, int to_dir, const char *to, unsigned flags)
{
	REAL(renameat2);
	return fault_here("rename", -1, from) ? -1 : real(from_dir, from, to_dir, to, flags);
}

extern "C" int
unlink(const char *path)
{
	REAL(unlink);
	return fault_here("unlink", -1, path) ? -1 : real(path);
}

extern "C" DIR *
opendir(const char *path)
{
	REAL(opendir);
	return fault_here("opendir", -1, path) ? nullptr : real(path);
}

extern "C" char *
__realpath_chk(const char *path, char *resolved, size_t len)
{
	using realpath_t = char *(*)(const char *, char *, size_t);
	static auto real = reinterpret_cast<realpath_t>(dlsym(RTLD_NEXT, "__realpath_chk"));
	return fault_here("realpath", -1, path) ? nullptr : real(path, resolved, len);
}

extern "C" char *
realpath(const char *path, char *resolved)
{
	REAL(realpath);
	return fault_here("realpath", -1, path) ? nullptr : real(path, resolved);
}

extern "C" int
ioctl(int fd, unsigned long request, ...)
{
	using ioctl_t = int (*)(int, unsigned long, void *);
	static auto real = reinterpret_cast<ioctl_t>(dlsym(RTLD_NEXT, "ioctl"));
	va_list ap;
	va_start(ap, request);
	void *arg = va_arg(ap, void *);
	va_end(ap);
	return fault_here("ioctl", fd) ? -1 : real(fd, request, arg);
}

extern "C" int
poll(struct pollfd *fds, nfds_t n, int timeout)
{
	REAL(poll);
	return fault_here("poll") ? -1 : real(fds, n, timeout);
}

extern "C" off_t
lseek(int fd, off_t offset, int whence)
{
	REAL(lseek);
	return fault_here("lseek", fd) ? -1 : real(fd, offset, whence);
}

extern "C" int
fallocate(int fd, int mode, off_t offset, off_t len)
{
	REAL(fallocate);
	return fault_here("fallocate", fd) ? -1 : real(fd, mode, offset, len);
}

// Returns its error rather than setting errno, as the C library's does.
extern "C" int
posix_fallocate(int fd, off_t offset, off_t len)
{
	REAL(posix_fallocate);
	return fault_here("fallocate", fd) ? errno : real(fd, offset, len);
}

extern "C" int
ftruncate(int fd, off_t len)
{
	REAL(ftruncate);
	return fault_here("ftruncate", fd) ? -1 : real(fd, len);
}

extern "C" int
mkostemp(char *path, int flags)
{
	REAL(mkostemp);
	if (fault_here("open", -1, path))
		return -1;
	return mark(real(path, flags), path);
}

extern "C" int
memfd_create(const char *name, unsigned flags)
{
	REAL(memfd_create);
	return fault_here("open", -1, name) ? -1 : real(name, flags);
}

extern "C" int
pthread_create(pthread_t *thread, const pthread_attr_t *attr, void *(*start)(void *), void *arg)
{
	using create_t = int (*)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *);
	static create_t real = reinterpret_cast<create_t>(dlsym(RTLD_NEXT, "pthread_create"));
	if (threads_left == 0)
		return EAGAIN;
	if (threads_left > 0)
		__atomic_sub_fetch(&threads_left, 1, __ATOMIC_SEQ_CST);
	return real(thread, attr, start, arg);
}

extern "C" int
unshare(int flags)
{
	using unshare_t = int (*)(int);
	static unshare_t real = reinterpret_cast<unshare_t>(dlsym(RTLD_NEXT, "unshare"));
	if (unshare_refused) {
		errno = EPERM;
		return -1;
	}
	return real(flags);
}
