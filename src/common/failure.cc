// The failure messages and the exit when memory runs out.
#include "failure.h"

#include <cstdio>
#include <cstdlib>

#include "host/out_stream.h"

void
write_error(const char *text)
{
	fflush(std_out.fp);
	out_puts(text, &std_err);
}

void
out_of_memory()
{
	fflush(std_out.fp);
	// The run ends on this message: its line end puts the shell's prompt on
	// a line of its own.
	fputs("\nOut of Memory\n", std_err.fp);
	_Exit(1);
}
