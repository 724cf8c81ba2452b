// The directory scan, the picture kinds and the header probes.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "file_node.h"
#include "host/out_stream.h"

struct picture_bytes_t;
struct picture_values_t;

// A kind's decoder: fills values from the picture and returns 1 when it
// holds a whole header of the kind with its signature, else -1 (values are
// then undefined). The decoders and what they read are the scan's own
// (src/scan/headers.h).
typedef int picture_decoder_t(picture_bytes_t *pic, picture_values_t *values);

// How many kinds there are: the rows of picture_kinds.
constexpr int kind_count = 17;

// One kind of picture: everything the scan, the probe, the summary and the
// texts that name the kinds need to tell of it. A new kind is a row of
// picture_kinds (src/scan/kinds.cc) and its decoder.
struct picture_kind_t {
	const char *name;           // "GIF": the kind as the banner and the usage name it
	const char *label;          // "Gif": its name in the summary, and in -k
	const char *patterns[6];    // the names of its files, up to the first null
	size_t header_size;         // bytes read from the start of each file for its decoder
	picture_decoder_t *decode;  // its values and signature test
	// Bytes from the start within which its decoder jumps in most files: on
	// a cold disk they are asked for with the header, in one request, not
	// one after another (0: the header alone).
	size_t cold_reach = 0;
};

// The kinds, by code (their row): GIF, PCX, PUZ, then the kinds of today.
// Each report style scans them in this order.
extern const picture_kind_t picture_kinds[kind_count];

// The first kinds, GIF, PCX and PUZ, are named in the summary and given a
// section whenever they are catalogued; every other kind only when it found
// a file.
constexpr int classic_kind_count = 3;

// The code of the kind whose label is label, in any letter case (len bytes,
// no terminator needed), or -1 for none.
int picture_kind_by_label(const char *label, size_t len);

// The patterns of the catalogued kinds as one list for a directory's read,
// and beside each the code of its kind.
void catalogued_patterns(std::vector<const char *> *patterns, std::vector<int> *kinds);

// The code of the catalogued kind one of whose patterns matches name, or -1.
int picture_kind_of(const char *name);

// The largest header size of any kind: the probe's buffer. The table is
// checked against it.
constexpr size_t header_size_most = 4096;

// Opens the directory path and reads it once, keeping the pictures of every
// kind for the scans that follow, and the directory open for their probes
// until scan_close; with recursive, the whole tree below it is walked, and
// each picture is named by its path from it. The report file (out_id, when
// report is set) is never among them. Returns 0, or -1 when the directory
// could not be opened or read in full: what was read is kept,
// dir_unreadable is set, and errno says why.
int scan_read(const char *path, bool recursive);

// A directory below the top of a tree that could not be read (in full).
struct unreadable_dir_t {
	std::string path;  // its path from the top, as a picture's is shown
	int err;           // why
};

// The directories below the top that the walk of scan_read could not read,
// in the catalogue's order of their paths.
const std::vector<unreadable_dir_t> &scan_unreadable();

// The columns (as name_columns measures them on out) of the widest name of
// the pictures scan_read found, valid or not; 0 when it found none.
size_t scan_widest_name(const out_stream_t *out);

// Closes the directory of scan_read.
void scan_close();

// Catalogues every picture of kind that scan_read found, counting each
// one. Returns -1 when there was none (and counts the scan in no_files), 0
// otherwise.
int do_list(int kind);

// Probes the file name, relative to the directory open on dirfd, as a
// picture of kind: opens it, reads its header, takes the date and size from
// the open file, and fills result's values, date and resolution texts and
// Invalid flag (set for a short header or a wrong signature). Returns -1,
// with result unchanged, when the file cannot be opened as a regular file;
// else 0.
int probe_picture(int kind, int dirfd, const char *name, probe_result_t *result);

// True when err, of a probe that failed, says that the program itself is
// out of descriptors or kernel memory, not that the file is at fault: such
// a picture is tried again, never taken for invalid.
bool probe_out_of_own_resources(int err);
