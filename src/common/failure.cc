// The failure messages and the exit when memory runs out.
#include "failure.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/out_stream.h"
#include "run_state.h"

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

void
out_of_descriptors(const char *shown, int err)
{
	fflush(std_out.fp);
	out_printf(&std_err, "\n *** ERROR: Cannot open picture. ***\n%s: %s: %s\n", program_name, shown,
	           strerror(err));
	_Exit(1);
}
