// Terminal test through isatty.
#include "host/terminal.h"

#include <unistd.h>

bool
terminal_is(FILE *stream)
{
	return isatty(fileno(stream)) == 1;
}
