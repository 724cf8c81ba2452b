// Directory reading on POSIX: a fresh open of the directory through its
// handle, read to its end with readdir, each entry's type taken from the
// directory where it tells it and from the file's status where it does not.
#include "host/dir_read.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "host/letter_fold.h"

static bool entry_kept(const dir_reading_t *reading, const struct dirent *d, bool name_wanted,
                       bool with_dirs, dir_entry_t *e);

bool
dir_name_match(const char *pattern, const char *name)
{
	// A pattern of a star and a literal ending, as every kind's is, is that
	// ending, compared once.
	if (pattern[0] == '*' && strpbrk(pattern + 1, "*?") == nullptr) {
		size_t n = strlen(name), m = strlen(pattern + 1);
		if (m > n)
			return false;
		for (const char *p = pattern + 1, *q = name + n - m; *p; p++, q++)
			if (letter_fold(static_cast<unsigned char>(*p)) != letter_fold(static_cast<unsigned char>(*q)))
				return false;
		return true;
	}
	// Greedy match with one backtrack point: the last '*' seen.
	const char *star = nullptr, *resume = nullptr;
	while (*name) {
		if (*pattern == '*') {
			star = ++pattern;
			resume = name;
		} else if (*pattern == '?' ||
		           (*pattern && letter_fold(static_cast<unsigned char>(*pattern)) ==
		                           letter_fold(static_cast<unsigned char>(*name)))) {
			pattern++;
			name++;
		} else if (star) {
			pattern = star;
			name = ++resume;
		} else {
			return false;
		}
	}
	while (*pattern == '*')
		pattern++;
	return *pattern == '\0';
}

int
dir_pattern_of(const char *name, const char *const *patterns, size_t count)
{
	for (size_t i = 0; i < count; i++)
		if (dir_name_match(patterns[i], name))
			return static_cast<int>(i);
	return -1;
}

int
dir_open(const char *path)
{
	return open(path, O_RDONLY | O_DIRECTORY | O_NOCTTY | O_CLOEXEC);
}

int
dir_readable(const char *path)
{
	int fd = dir_open(path);
	DIR *dir = fd < 0 ? nullptr : fdopendir(fd);
	if (dir == nullptr) {
		int why = errno;
		if (fd >= 0)
			close(fd);
		errno = why;
		return -1;
	}
	for (;;) {
		errno = 0;
		if (readdir(dir) == nullptr)
			break;
	}
	int why = errno;
	closedir(dir);
	errno = why;
	return why == 0 ? 0 : -1;
}

long
dir_thread_id()
{
	return static_cast<long>(gettid());
}

int
dir_open_theirs(long tid, int fd)
{
	char path[64];
	snprintf(path, sizeof path, "/proc/self/task/%ld/fd/%d", tid, fd);
	return dir_open(path);
}

int
dir_open_at(int dirfd, const char *path)
{
	return openat(dirfd, path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
}

int
dir_id(int dirfd, file_id_t *id)
{
	struct stat st;
	if (fstat(dirfd, &st) != 0)
		return -1;
	id->dev = static_cast<uint64_t>(st.st_dev);
	id->ino = static_cast<uint64_t>(st.st_ino);
	return 0;
}

void
dir_close(int dirfd)
{
	close(dirfd);
}

// A reading under way: its own open of the directory, and the device its
// entries lie on.
struct dir_reading_t {
	DIR *dir = nullptr;
	int fd = -1;
	uint64_t dev = 0;
};

dir_reading_t *
dir_read_start(int dirfd)
{
	// A reading of its own, so that the handle's offset is never moved and
	// the handle stays the base of every open in the directory.
	int fd = openat(dirfd, ".", O_RDONLY | O_DIRECTORY | O_NOCTTY | O_CLOEXEC);
	struct stat dir_st;
	if (fd < 0)
		return nullptr;
	DIR *dir = fstat(fd, &dir_st) == 0 ? fdopendir(fd) : nullptr;
	if (dir == nullptr) {
		int why = errno;
		close(fd);
		errno = why;
		return nullptr;
	}
	dir_reading_t *reading = new (std::nothrow) dir_reading_t;
	if (reading == nullptr) {
		closedir(dir);
		errno = ENOMEM;
		return nullptr;
	}
	reading->dir = dir;
	reading->fd = fd;
	reading->dev = static_cast<uint64_t>(dir_st.st_dev);
	return reading;
}

int
dir_read_some(dir_reading_t *reading, const char *const *patterns, size_t count, bool with_dirs,
              size_t most, std::vector<dir_entry_t> *entries)
{
	for (size_t taken = 0; taken < most;) {
		// readdir tells its end from its failure by errno alone.
		errno = 0;
		struct dirent *d = readdir(reading->dir);
		if (d == nullptr)
			return errno == 0 ? 0 : -1;
		if (d->d_name[0] == '.')
			continue;
		// A name nothing asks for costs neither a status nor memory, however
		// large the directory.
		int pattern = dir_pattern_of(d->d_name, patterns, count);
		dir_entry_t e{std::string(), entry_file, {reading->dev, static_cast<uint64_t>(d->d_ino)}, pattern};
		if (!entry_kept(reading, d, pattern >= 0, with_dirs, &e))
			continue;
		e.name = d->d_name;
		if (e.type == entry_directory)
			e.pattern = -1;
		entries->push_back(std::move(e));
		taken++;
	}
	return 1;
}

// Whether the entry d, its name wanted or not, is one to keep, and then its
// type in e, and its identity where the directory does not tell it.
static bool
entry_kept(const dir_reading_t *reading, const struct dirent *d, bool name_wanted, bool with_dirs,
           dir_entry_t *e)
{
	if (d->d_type == DT_REG) {
		e->type = entry_file;
		return name_wanted;
	}
	if (d->d_type == DT_DIR) {
		e->type = entry_directory;
		return with_dirs;
	}
	if (d->d_type != DT_LNK && d->d_type != DT_UNKNOWN)
		return false;
	// A link is followed to a regular file and never to a directory; a
	// dangling one, or one to anything else, is passed over. A file system
	// that does not tell types in its directory is asked for each entry's
	// status.
	if (!name_wanted && !(with_dirs && d->d_type == DT_UNKNOWN))
		return false;
	struct stat st;
	if (fstatat(reading->fd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
		return false;
	if (S_ISLNK(st.st_mode)) {
		if (!name_wanted || fstatat(reading->fd, d->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode))
			return false;
		e->type = entry_file;
	} else if (S_ISREG(st.st_mode) && name_wanted) {
		e->type = entry_file;
	} else if (S_ISDIR(st.st_mode) && with_dirs) {
		e->type = entry_directory;
	} else {
		return false;
	}
	e->id = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
	return true;
}

void
dir_read_end(dir_reading_t *reading)
{
	if (reading == nullptr)
		return;
	closedir(reading->dir);
	delete reading;
}

int
dir_read(int dirfd, const char *const *patterns, size_t count, bool with_dirs,
         std::vector<dir_entry_t> *entries)
{
	entries->clear();
	dir_reading_t *reading = dir_read_start(dirfd);
	if (reading == nullptr)
		return -1;
	int read;
	do
		read = dir_read_some(reading, patterns, count, with_dirs, SIZE_MAX, entries);
	while (read == 1);
	int why = errno;
	dir_read_end(reading);
	errno = why;
	return read;
}
