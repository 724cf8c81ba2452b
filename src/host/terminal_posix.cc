// Terminal test through isatty, window size through TIOCGWINSZ.
#include "host/terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

static int stream_fd(FILE *stream);

// Standard output and error are streams of the program's own over
// descriptors 1 and 2 (out_stream), with no descriptor of their own.
static int
stream_fd(FILE *stream)
{
	int fd = fileno(stream);
	if (fd < 0)
		fd = stream == stdout ? STDOUT_FILENO : stream == stderr ? STDERR_FILENO : -1;
	return fd;
}

bool
terminal_is(FILE *stream)
{
	return isatty(stream_fd(stream)) == 1;
}

int
terminal_rows(FILE *stream)
{
	struct winsize size;
	if (ioctl(stream_fd(stream), TIOCGWINSZ, &size) != 0)
		return 0;
	return size.ws_row;
}
