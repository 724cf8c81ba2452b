// Existence test through lstat.
#include "host/path_exists.h"

#include <sys/stat.h>

bool
path_exists(const char *name)
{
	struct stat st;
	return lstat(name, &st) == 0;
}
