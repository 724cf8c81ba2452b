// Existence test through lstat, the directory test through stat, and
// standard output's file by its identity.
#include "host/path_exists.h"

#include <sys/stat.h>
#include <unistd.h>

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

bool
path_is_standard_output(const char *name)
{
	struct stat st, out_st;
	return fstat(STDOUT_FILENO, &out_st) == 0 && stat(name, &st) == 0 && st.st_dev == out_st.st_dev &&
	       st.st_ino == out_st.st_ino;
}
