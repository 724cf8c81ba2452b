// Picture files are read through bare descriptors: one open, one read and
// one close each, with no stream buffer to fill.
#include "file_read.h"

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
