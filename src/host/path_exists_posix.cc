// Existence test through lstat, the directory test through stat, and
// standard output's file by its identity.
#include "host/path_exists.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

#include "host/file_id.h"

static file_id_t id_of(const struct stat *st);

// The identity of the file whose status is st.
static file_id_t
id_of(const struct stat *st)
{
	return {static_cast<uint64_t>(st->st_dev), static_cast<uint64_t>(st->st_ino)};
}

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
	return fstat(STDOUT_FILENO, &out_st) == 0 && stat(name, &st) == 0 &&
	       same_file(id_of(&st), id_of(&out_st));
}
