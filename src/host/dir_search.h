// Directory search: the regular files of the current directory whose names
// match a wildcard pattern.
#pragma once

#include <string>
#include <vector>

#include "host/file_id.h"

struct dir_entry_t {
	std::string name;  // the name as the directory holds it
};

// Fills found with the regular files of the current directory (after
// following symbolic links) whose names match pattern, in ascending byte
// order of name. Hidden names and the file skip names (when not null) are
// passed over. Returns 0, or -1 when the directory could not be read in
// full: it could not be opened, its status taken, or a read of it failed
// part-way; found then holds what was read, and errno says why (ENOMEM
// when memory ran out). The directory is read once: later searches of the
// same directory see it as the first one did, failure included.
int dir_search(const char *pattern, const file_id_t *skip, std::vector<dir_entry_t> *found);

// True when name matches pattern: '*' any run, '?' one byte, ASCII letters
// without regard to case.
bool dir_search_match(const char *pattern, const char *name);

// Drops what the searches read, so that the next one reads the directory anew.
void dir_search_forget();
