// Terminal test through isatty, window size through TIOCGWINSZ.
#include "host/terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

bool
terminal_is(FILE *stream)
{
	return isatty(fileno(stream)) == 1;
}

int
terminal_rows(FILE *stream)
{
	struct winsize size;
	if (ioctl(fileno(stream), TIOCGWINSZ, &size) != 0)
		return 0;
	return size.ws_row;
}
