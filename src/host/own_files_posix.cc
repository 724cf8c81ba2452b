// A thread's own descriptor table on Linux: unshare(CLONE_FILES) copies the
// process's table for the calling thread alone.
#include "host/own_files.h"

#include <sched.h>

int
own_files_take()
{
	// A seccomp filter or a kernel without the call refuses it; the caller
	// keeps the shared table, which is only slower.
	return unshare(CLONE_FILES) == 0 ? 0 : -1;
}
