// The directory scan: one record per matching file, probed, catalogued and
// counted.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <new>

#include "catalogue.h"
#include "failure.h"
#include "host/dir_search.h"
#include "run_state.h"
#include "scan.h"

static void write_progress_dot();

// One dot per file. The screen sees each dot soon, but is flushed at most a
// few times a second, so a large directory costs no write per file.
static void
write_progress_dot()
{
	static std::chrono::steady_clock::time_point last_flush;
	fputc('.', stdout);
	if (!screen_is_terminal)
		return;
	auto now = std::chrono::steady_clock::now();
	if (now - last_flush >= std::chrono::milliseconds(100)) {
		fflush(stdout);
		last_flush = now;
	}
}

int
do_list(const char *path)
{
	std::vector<dir_entry_t> found;
	// What was read of a directory that could not be read in full is
	// listed; the driver says that it is not all.
	if (dir_search(path, report ? &out_id : nullptr, &found) == -1) {
		if (errno == ENOMEM)
			out_of_memory();
		dir_unreadable = true;
	}
	if (found.empty()) {
		no_files++;
		return -1;
	}
	for (const dir_entry_t &entry : found) {
		file_node_t *node = new (std::nothrow) file_node_t;  // the scan owns it until insert_node
		if (node == nullptr)
			out_of_memory();
		node->filename = entry.name;
		const char *name = node->filename.c_str();
		int probed = filetype == 0 ? get_gif_header(name, node)
		             : filetype == 1 ? get_pcx_header(name, node)
		                             : get_puz_header(name, node);
		if (probed == -1)
			node->Invalid = 1;
		insert_node(node);  // the catalogue owns it now
		if (report)
			write_progress_dot();
		if (filetype == 0)
			gif_files++;
		else if (filetype == 1)
			pcx_files++;
		else
			puz_files++;
	}
	// The last dots of a scan show now, not after the report is written.
	if (report && screen_is_terminal)
		fflush(stdout);
	return 0;
}
