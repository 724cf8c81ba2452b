// Existence test through lstat, and the directory test through stat.
#include "host/path_exists.h"

#include <sys/stat.h>

bool
path_exists(const char *name)
{
	struct stat st;
	return lstat(name, &st) == 0;
}

bool
path_is_directory(const char *name)
{
	struct stat st;
	return stat(name, &st) == 0 && S_ISDIR(st.st_mode);
}
