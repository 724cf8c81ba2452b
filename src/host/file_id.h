// The identity of a file: which one it is, whatever names lead to it.
#pragma once

#include <cstdint>

struct file_id_t {
	uint64_t dev;  // device of the file
	uint64_t ino;  // inode on that device
};

// Whether a and b are one file.
inline bool
same_file(const file_id_t &a, const file_id_t &b)
{
	return a.dev == b.dev && a.ino == b.ino;
}
