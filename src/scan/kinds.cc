// The table of picture kinds.
#include "host/dir_read.h"
#include "run_state.h"
#include "scan.h"

// The patterns stand here once: the table's rows point into this list.
const char *const picture_patterns[kind_count] = {"*.gif", "*.pcx", "*.puz"};

const picture_kind_t picture_kinds[kind_count] = {
	{0, picture_patterns[0], gif_header_size, &gif_files, "Gif"},
	{1, picture_patterns[1], pcx_header_size, &pcx_files, "Pcx"},
	{2, picture_patterns[2], puz_header_size, &puz_files, "Puz"},
};

int
picture_kind_of(const char *name)
{
	for (int k = 0; k < kind_count; k++)
		if (dir_name_match(picture_kinds[k].pattern, name))
			return k;
	return -1;
}

static_assert(gif_header_size <= header_size_most && pcx_header_size <= header_size_most &&
              puz_header_size <= header_size_most, "every header fits the probe's buffer");
