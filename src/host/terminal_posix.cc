// Terminal test through isatty.
#include "host/terminal.h"

#include <unistd.h>

bool
terminal_is(FILE *stream)
{
	// Standard output and error are streams of the program's own over
	// descriptors 1 and 2 (out_stream), with no descriptor of their own.
	int fd = fileno(stream);
	if (fd < 0)
		fd = stream == stdout ? STDOUT_FILENO : stream == stderr ? STDERR_FILENO : -1;
	return isatty(fd) == 1;
}
