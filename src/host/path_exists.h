// Existence test of a path, whether it is a directory, and whether it is
// standard output's own file.
#pragma once

// True when a directory entry of that name exists, whatever it is; a final
// symbolic link is not followed, so a dangling link exists.
bool path_exists(const char *name);

// The longest path the host accepts, in bytes, terminator included.
constexpr unsigned path_limit = 4096;

// True when name is a directory, or a symbolic link to one.
bool path_is_directory(const char *name);

// True when name leads to the file standard output writes (the same device
// and inode): /dev/stdout, /dev/fd/1, or the file it is redirected to.
bool path_is_standard_output(const char *name);
