// Window size through TIOCGWINSZ.
#include "host/terminal.h"

#include <sys/ioctl.h>

int
terminal_rows(int fd)
{
	struct winsize size;
	// A failed call leaves size uninitialised, so return before reading it.
	if (ioctl(fd, TIOCGWINSZ, &size) != 0)
		return 0;
	return size.ws_row;
}

int
terminal_columns(int fd)
{
	struct winsize size;
	if (ioctl(fd, TIOCGWINSZ, &size) != 0)
		return 0;
	// A terminal never told its size succeeds above and gives 0 here.
	return size.ws_col;
}
