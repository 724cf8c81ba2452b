// Picture files are read through bare descriptors: one open, one read and
// one close each, with no stream buffer to fill. A macro file is a stream,
// opened the same way so that its open cannot wait either, and read a byte
// at a time through its buffer so that an interrupted read loses nothing.
#include "host/file_read.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>

int
file_open_read(int dirfd, const char *name)
{
	return openat(dirfd, name, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

// Asks the kernel to read the data of fd's first reach bytes into the page
// cache, all of it in one go; a hole costs neither a disk read nor a page.
static void
ask_for_data(int fd, off_t reach)
{
	off_t at = 0;
	// At most one range a page: the walk ends however the file is made.
	for (int ranges = 0; at < reach && ranges < 32; ranges++) {
		off_t data = lseek(fd, at, SEEK_DATA);
		if (data < 0 || data >= reach)
			break;
		off_t hole = lseek(fd, data, SEEK_HOLE);
		if (hole < 0 || hole > reach)
			hole = reach;
		posix_fadvise(fd, data, hole - data, POSIX_FADV_WILLNEED);
		at = hole;
	}
}

size_t
file_read_head(int fd, unsigned char *buf, size_t len, uint64_t reach)
{
	size_t got = 0;
	if (reach > len) {
		// Whole from the page cache, the head costs this one call; only
		// when the kernel would have to wait on the disk for it is the
		// rest of the reach asked for beside it.
		struct iovec at = {buf, len};
		ssize_t n = preadv2(fd, &at, 1, 0, RWF_NOWAIT);
		if (n >= 0)
			got = static_cast<size_t>(n);
		if (n < 0 && errno == EAGAIN)
			ask_for_data(fd, static_cast<off_t>(reach));
		if (n == 0 || got == len)
			return got;
	}
	while (got < len) {
		ssize_t n = pread(fd, buf + got, len - got, static_cast<off_t>(got));
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			break;
		got += static_cast<size_t>(n);
	}
	return got;
}

size_t
file_read_at(int fd, uint64_t offset, unsigned char *buf, size_t len)
{
	size_t got = 0;
	while (got < len) {
		ssize_t n = pread(fd, buf + got, len - got, static_cast<off_t>(offset + got));
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			break;
		got += static_cast<size_t>(n);
	}
	return got;
}

void
file_close(int fd)
{
	close(fd);
}

FILE *
file_open_stream(const char *name)
{
	int fd = file_open_read(AT_FDCWD, name);
	if (fd < 0)
		return nullptr;
	// Reads may wait again, for a writer that is there; with none, a FIFO
	// is at its end at once.
	if (fcntl(fd, F_SETFL, 0) != 0) {
		close(fd);
		return nullptr;
	}
	FILE *fp = fdopen(fd, "rb");
	if (fp == nullptr)
		close(fd);
	return fp;
}

int
file_read_line(FILE *fp, char *line, size_t size)
{
	size_t len = 0;
	while (len + 1 < size) {
		int c = getc(fp);
		if (c == EOF) {
			// An interrupted read has consumed nothing: it is read again.
			if (ferror(fp) && errno == EINTR) {
				clearerr(fp);
				continue;
			}
			if (ferror(fp))
				return -1;
			break;
		}
		line[len++] = static_cast<char>(c);
		if (c == '\n')
			break;
	}
	line[len] = '\0';
	return len > 0 ? 1 : 0;
}
