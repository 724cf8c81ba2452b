// The identity of a file: which one it is, whatever names lead to it.
#pragma once

#include <cstdint>

struct file_id_t {
	uint64_t dev;  // device of the file
	uint64_t ino;  // inode on that device
};
