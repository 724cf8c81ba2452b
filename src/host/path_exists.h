// Existence test of a path.
#pragma once

// True when a directory entry of that name exists, whatever it is; a final
// symbolic link is not followed, so a dangling link exists.
bool path_exists(const char *name);

// The longest path the host accepts, in bytes, terminator included.
constexpr unsigned path_limit = 4096;
