// The directory scan and the header probes.
#pragma once

#include <cstddef>

#include "file_node.h"

// The name patterns of the kinds, in the order of their codes in filetype.
constexpr size_t picture_kinds = 3;
extern const char *const picture_patterns[picture_kinds];

// Catalogues every picture of the current directory whose name matches path,
// as the kind in filetype, counting each one. Returns -1 when nothing
// matched (and counts the scan in no_files), 0 otherwise.
int do_list(const char *path);

// Probe the file fname for its kind: open it, read the header, take the date
// and size from the open file, and fill node's values, date and resolution
// texts and Invalid flag (set for a short header or a wrong signature).
// Return -1, with node unchanged, when the file cannot be opened; else 0.
int get_gif_header(const char *fname, file_node_t *node);
int get_pcx_header(const char *fname, file_node_t *node);
int get_puz_header(const char *fname, file_node_t *node);
