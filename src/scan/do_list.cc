// The directory scan: one record per matching file, probed, catalogued and
// counted. The headers are read ahead by the probe pool; the records are
// made, linked and counted here, in the directory's order, in one thread.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <new>
#include <utility>

#include "catalogue.h"
#include "failure.h"
#include "host/dir_search.h"
#include "host/out_stream.h"
#include "host/processors.h"
#include "scan/probe_pool.h"
#include "run_state.h"
#include "scan.h"

static void write_progress_dot();
static void flush_progress();

// The patterns of the three kinds: the directory's snapshot keeps only the
// names that one of them matches, so its memory follows the pictures.
static const char *const picture_patterns[] = {"*.gif", "*.pcx", "*.puz"};

static bool dots_unseen;  // a dot is written to the terminal but not yet flushed

// One dot per file. The screen sees each dot soon, but is flushed at most a
// few times a second, so a large directory costs no write per file.
static void
write_progress_dot()
{
	static std::chrono::steady_clock::time_point last_flush;
	fputc('.', std_out.fp);
	if (!std_out.terminal)
		return;
	dots_unseen = true;
	auto now = std::chrono::steady_clock::now();
	if (now - last_flush >= std::chrono::milliseconds(100)) {
		flush_progress();
		last_flush = now;
	}
}

static void
flush_progress()
{
	fflush(std_out.fp);
	dots_unseen = false;
}

int
do_list(const char *path)
{
	// What is written so far shows before the directory is read: on a cold
	// disk or a network file system that read alone may take a while.
	if (std_out.terminal)
		fflush(std_out.fp);
	dir_search_keep(picture_patterns, sizeof picture_patterns / sizeof picture_patterns[0]);
	std::vector<dir_entry_t> found;
	// What was read of a directory that could not be read in full is
	// listed; the driver says that it is not all.
	if (dir_search(path, report ? &out_id : nullptr, &found) == -1) {
		if (errno == ENOMEM)
			out_of_memory();
		dir_unreadable = true;
		dir_errno = errno;
	}
	if (found.empty()) {
		no_files++;
		return -1;
	}
	probe_pool_t pool;
	probe_pool_start(&pool, found, filetype, probe_pool_size(found.size(), processor_count()));
	for (size_t i = 0; i < found.size(); i++) {
		file_node_t *node = new (std::nothrow) file_node_t;  // the scan owns it until insert_node
		if (node == nullptr)
			out_of_memory();
		// A slow file never hides the dots of the files before it.
		if (dots_unseen && !probe_pool_ready(&pool, i))
			flush_progress();
		if (probe_pool_take(&pool, i, node) == -1)
			node->Invalid = 1;
		// The probe of this name is done; no worker reads it again.
		node->filename = std::move(found[i].name);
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
	probe_pool_stop(&pool);
	// The last dots of a scan show now, not after the report is written.
	if (report && std_out.terminal)
		flush_progress();
	return 0;
}
