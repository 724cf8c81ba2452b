// The table of picture kinds.
#include "run_state.h"
#include "scan.h"

const picture_kind_t picture_kinds[kind_count] = {
	{0, "*.gif", gif_header_size, &gif_files, "Gif"},
	{1, "*.pcx", pcx_header_size, &pcx_files, "Pcx"},
	{2, "*.puz", puz_header_size, &puz_files, "Puz"},
};

static_assert(gif_header_size <= header_size_most && pcx_header_size <= header_size_most &&
              puz_header_size <= header_size_most, "every header fits the probe's buffer");
