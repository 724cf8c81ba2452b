// Picture files are read through bare descriptors: one open, one read and
// one close each, with no stream buffer to fill. A macro file is a stream,
// opened the same way so that its open cannot wait either, and read a byte
// at a time through its buffer so that an interrupted read loses nothing.
#include "host/file_read.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

int
file_open_read(int dirfd, const char *name)
{
	return openat(dirfd, name, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

size_t
file_read_head(int fd, unsigned char *buf, size_t len)
{
	size_t got = 0;
	while (got < len) {
		ssize_t n = read(fd, buf + got, len - got);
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
