// A slow file for the terminal tests, loaded with LD_PRELOAD: the open of
// one chosen name waits until the test lets it go on, so that a test can
// look at the screen while the program waits for that file. Off unless
//
//   PICLOG_SLOW_OPEN_NAME=NAME     the name, exactly as the program opens it
//                                  ("." for the directory read)
//   PICLOG_SLOW_OPEN_RELEASE=PATH  the open goes on once PATH exists; while
//                                  it waits, PATH.waiting exists
//
// are both set. Every wait ends after 20 seconds, released or not, so a
// test that never releases fails instead of hanging.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

typedef int (*openat_t)(int, const char *, int, ...);

// Plain arrays: they are set up before any constructor of this library's
// C++ objects would run.
const char *slow_name;    // the name whose open waits
char release[4096];       // the file that lets it go on
char waiting[4096];       // the file that says it waits

openat_t
real_openat()
{
	static openat_t real = reinterpret_cast<openat_t>(dlsym(RTLD_NEXT, "openat"));
	return real;
}

void
wait_if_slow(const char *path)
{
	if (slow_name == nullptr || path == nullptr || strcmp(path, slow_name) != 0)
		return;
	if (access(release, F_OK) == 0)
		return;
	int fd = real_openat()(AT_FDCWD, waiting, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
	if (fd >= 0)
		close(fd);
	struct timespec pause = {0, 5 * 1000 * 1000};
	for (int waited_ms = 0; waited_ms < 20000 && access(release, F_OK) != 0;
	     waited_ms += 5)
		nanosleep(&pause, nullptr);
}

mode_t
mode_of(int flags, va_list ap)
{
	return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(ap, mode_t) : 0;
}

}  // namespace

__attribute__((constructor)) static void
slow_open_start()
{
	const char *name = getenv("PICLOG_SLOW_OPEN_NAME");
	const char *path = getenv("PICLOG_SLOW_OPEN_RELEASE");
	if (name == nullptr || path == nullptr)
		return;
	if (snprintf(release, sizeof release, "%s", path) >= static_cast<int>(sizeof release) ||
	    snprintf(waiting, sizeof waiting, "%s.waiting", path) >= static_cast<int>(sizeof waiting))
		return;
	slow_name = name;
}

extern "C" int
open(const char *path, int flags, ...)
{
	va_list ap;
	va_start(ap, flags);
	mode_t mode = mode_of(flags, ap);
	va_end(ap);
	wait_if_slow(path);
	return real_openat()(AT_FDCWD, path, flags, mode);
}

extern "C" int
open64(const char *path, int flags, ...)
{
	va_list ap;
	va_start(ap, flags);
	mode_t mode = mode_of(flags, ap);
	va_end(ap);
	wait_if_slow(path);
	return real_openat()(AT_FDCWD, path, flags, mode);
}

extern "C" int
openat(int dirfd, const char *path, int flags, ...)
{
	va_list ap;
	va_start(ap, flags);
	mode_t mode = mode_of(flags, ap);
	va_end(ap);
	wait_if_slow(path);
	return real_openat()(dirfd, path, flags, mode);
}

extern "C" int
openat64(int dirfd, const char *path, int flags, ...)
{
	va_list ap;
	va_start(ap, flags);
	mode_t mode = mode_of(flags, ap);
	va_end(ap);
	wait_if_slow(path);
	return real_openat()(dirfd, path, flags, mode);
}

// The C library opens a directory without calling open, so the directory
// read waits here.
extern "C" DIR *
opendir(const char *path)
{
	typedef DIR *(*opendir_t)(const char *);
	static opendir_t real = reinterpret_cast<opendir_t>(dlsym(RTLD_NEXT, "opendir"));
	wait_if_slow(path);
	return real(path);
}
