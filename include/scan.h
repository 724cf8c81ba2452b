// The directory scan and the header probes.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "file_node.h"
#include "host/out_stream.h"
#include "kinds.h"

// Opens the directory path and reads it once, keeping the pictures of every
// catalogued kind for the scans that follow, and the directory open for
// their probes until scan_close; with recursive, the whole tree below it is
// walked and every picture probed now, each named by its path from it. The
// report file (out_id, when report is set) is never among them. Returns 0,
// or -1 when the directory could not be opened or read in full: what was
// read is kept, and errno says why. Memory that runs
// out, or descriptors in a tree's walk, end the run. A large directory's
// pictures are probed as they are read, unless the listing may wait on a
// key (on a terminal) or a question waits on one before it (plan): then
// each kind's are probed as its scan comes to them, so that none is probed
// long before it is listed.
struct scan_plan_t {
	bool asks_first = false;      // a question waits on a key before the listing
	bool report_to_come = false;  // a report file may be made after the read (scan_pass_over_report)
};
int scan_read(const char *path, bool recursive, const scan_plan_t &plan);

// Passes over the report file (out_id, when report is set) among the
// pictures of a directory read alone before the report was chosen.
void scan_pass_over_report();

// A directory below the top of a tree that could not be read (in full).
struct unreadable_dir_t {
	std::string path;  // its path from the top, as a picture's is shown
	int err;           // why
};

// The directories below the top that the walk of scan_read could not read,
// in the catalogue's order of their paths.
const std::vector<unreadable_dir_t> &scan_unreadable();

// The columns (as name_columns measures them on out) of the widest name of
// the pictures scan_read found that do_list has not yet taken, valid or
// not; 0 when there is none.
size_t scan_widest_name(const out_stream_t *out);

// Closes the directory of scan_read.
void scan_close();

// Catalogues every picture of kind that scan_read found, counting each
// one, and writes a progress dot for each to standard output when the
// report goes to a file. Returns -1 when there was none (and counts the
// scan in no_files), 0 otherwise.
int do_list(int kind);

// Probes the file name, relative to the directory open on dirfd, as a
// picture of kind: opens it, reads its header (and what the kind's decoder
// reads past it), takes the size and the time of the last write from the
// open file, and fills result with them, the width, height and colours, and
// the Invalid flag (set for a short header or a wrong signature); the texts
// a row shows are made from these as it is written. Returns -1, with result
// unchanged, when the file cannot be opened as a regular file; else 0.
int probe_picture(int kind, int dirfd, const char *name, probe_result_t *result);

// True when err, of a probe that failed, says that the program itself is
// out of descriptors or kernel memory, not that the file is at fault: such
// a picture is tried again, never taken for invalid.
bool probe_out_of_own_resources(int err);
