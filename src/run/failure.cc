// The failure messages and the exit when memory runs out.
#include "failure.h"

#include <cstdio>
#include <cstdlib>

void
write_error(const char *text)
{
	fflush(stdout);
	fputs(text, stderr);
}

void
out_of_memory()
{
	fflush(stdout);
	fputs("\nOut of Memory", stderr);
	_Exit(1);
}
