// Directory reading: the entries of one directory, named by a handle, that
// the scan may catalogue or walk into. Nothing is kept between calls.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "host/file_id.h"

enum entry_type_t {
	entry_file,       // a regular file, itself or at the end of symbolic links
	entry_directory,  // a directory itself, never a link to one
};

struct dir_entry_t {
	std::string name;   // the name as the directory holds it
	entry_type_t type;
	file_id_t id;       // the file's identity (a link's target's)
	int pattern;        // a file's: the first of the patterns it matched; -1 for a directory
};

// Opens the directory path for reading and as the base that names in it are
// opened from; returns its descriptor, or -1 with errno set.
int dir_open(const char *path);

// Opens the directory path and reads it to its end, names alone, then
// closes it: whether it can be catalogued at all. Returns 0, or -1 with
// errno set.
int dir_readable(const char *path);

// Opens the directory path, relative to the directory open on dirfd, as
// dir_open does; a final symbolic link is never followed. Returns its
// descriptor, or -1 with errno set.
int dir_open_at(int dirfd, const char *path);

// The calling thread's id, by which dir_open_theirs names its table.
long dir_thread_id();

// Opens anew the directory open on fd in the descriptor table of thread
// tid of this process (a thread with a table of its own), as /proc shows
// it: the same directory, whatever it is called now. Returns its
// descriptor, or -1 with errno set (where there is no /proc, among others).
// fd must stay open in that table until this returns.
int dir_open_theirs(long tid, int fd);

// Fills id with the identity of the directory open on dirfd: a directory
// reached by two paths (a bind mount) has one. Returns 0, or -1.
int dir_id(int dirfd, file_id_t *id);

void dir_close(int dirfd);

// Reads the directory open on dirfd into entries: its regular files whose
// names match one of the count patterns, and, when with_dirs is set, its
// directories. Names that begin with a full stop are hidden on this host and
// passed over, and so is anything else (a FIFO, a device, a socket, a
// dangling link), before it is ever opened. Entries come in the directory's
// own order. Returns 0, or -1 when the directory could not be read in
// full (its status could not be had or a read failed part-way): entries
// then hold what was read, and errno says why (ENOMEM when memory ran out).
// dirfd itself is left as it was.
int dir_read(int dirfd, const char *const *patterns, size_t count, bool with_dirs,
             std::vector<dir_entry_t> *entries);

// The same reading a part at a time, so that what is found can be worked
// on while the rest is read: dir_read_start opens the reading of the
// directory open on dirfd (null, with errno set, when it cannot be);
// dir_read_some appends to entries the next of them, at most most, and
// returns 1 while more may follow, 0 at the end, and -1 when a read failed
// (errno says why); dir_read_end closes the reading.
struct dir_reading_t;
dir_reading_t *dir_read_start(int dirfd);
int dir_read_some(dir_reading_t *reading, const char *const *patterns, size_t count, bool with_dirs,
                  size_t most, std::vector<dir_entry_t> *entries);
void dir_read_end(dir_reading_t *reading);

// True when name matches pattern: '*' any run, '?' one byte, ASCII letters
// without regard to case.
bool dir_name_match(const char *pattern, const char *name);

// The first of the count patterns that name matches, or -1.
int dir_pattern_of(const char *name, const char *const *patterns, size_t count);
