// Picture files are read through bare descriptors: one open, one read and
// one close each, with no stream buffer to fill. A macro file is a stream,
// opened the same way so that its open cannot wait either.
#include "host/file_read.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

int
file_open_read(const char *name)
{
	return open(name, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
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

void
file_close(int fd)
{
	close(fd);
}

FILE *
file_open_stream(const char *name)
{
	int fd = file_open_read(name);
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
