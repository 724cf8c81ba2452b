// The directory scan: the directory read once for every kind, and for each
// kind one record per picture, probed, catalogued and counted. The headers
// are read ahead by the probe pool; the records are made, linked and counted
// here, in the directory's order, in one thread.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <new>
#include <utility>
#include <vector>

#include "catalogue.h"
#include "failure.h"
#include "host/dir_read.h"
#include "host/out_stream.h"
#include "host/processors.h"
#include "run_state.h"
#include "scan.h"
#include "scan/probe_pool.h"
#include "scan/tree_walk.h"
#include "listing.h"
#include "shown_name.h"
#include "side_by_side.h"

static bool one_list();
static void write_progress_dot();
static void flush_progress();
static int walkers_for(int processors);
static int list_walked(int kind);

// The scan's state, from scan_read to scan_close: what the directory read
// found and the progress dots the scans write as they catalogue it.
static struct {
	int dir = -1;              // the directory read, which the probes open names from
	bool walked = false;       // the scan is of a tree
	// The pictures of a directory alone, by kind, in the catalogue's
	// order, each probed as its kind is scanned; each scan takes its own.
	std::vector<dir_entry_t> pictures[kind_count];
	tree_t tree;               // a tree's records, walked and probed whole first
	bool dots_unseen = false;  // a dot is written to the terminal but not yet flushed
	std::chrono::steady_clock::time_point last_flush;  // of the dots on a terminal
} scan;

// A tree's kinds are walked into one chain for a report of them all in
// one list.
static bool
one_list()
{
	return report_type != 1;
}

// One dot per file. The screen sees each dot soon, but is flushed at most a
// few times a second, so a large directory costs no write per file.
static void
write_progress_dot()
{
	fputc('.', std_out.fp);
	if (!std_out.terminal)
		return;
	scan.dots_unseen = true;
	auto now = std::chrono::steady_clock::now();
	if (now - scan.last_flush >= std::chrono::milliseconds(100)) {
		flush_progress();
		scan.last_flush = now;
	}
}

static void
flush_progress()
{
	fflush(std_out.fp);
	scan.dots_unseen = false;
}

// The walkers of a tree: as many as the readers of a large directory, each
// holding a directory, its reading and a picture open at most.
static int
walkers_for(int processors)
{
	return probe_pool_size(probe_window, processors, descriptors_free(3 * probe_workers_most) / 3);
}

int
scan_read(const char *path, bool recursive)
{
	// What is written so far shows before the directory is read: on a cold
	// disk or a network file system that read alone may take a while.
	if (std_out.terminal)
		fflush(std_out.fp);
	int dirfd = dir_open(path);
	scan.dir = dirfd;
	scan.walked = recursive;
	int why = errno;
	int read = -1;
	if (dirfd >= 0 && recursive) {
		walk_tree(dirfd, walkers_for(processor_count()), report ? &out_id : nullptr,
		          one_list(), &scan.tree);
		if (scan.tree.out_of_descriptors && scan.tree.starved_dir)
			directory_out_of_descriptors(scan.tree.starved_name.empty() ? path : scan.tree.starved_name.c_str(),
			                             scan.tree.starved_name.empty(), scan.tree.starved_errno);
		if (scan.tree.out_of_descriptors)
			out_of_descriptors(scan.tree.starved_name.c_str(), scan.tree.starved_errno);
		std::sort(scan.tree.unreadable.begin(), scan.tree.unreadable.end(),
		          [](const unreadable_dir_t &a, const unreadable_dir_t &b) {
			          return catalogue_before(a.path, b.path);
		          });
		read = scan.tree.top_errno == 0 ? 0 : -1;
		why = scan.tree.top_errno;
	} else if (dirfd >= 0) {
		std::vector<dir_entry_t> found;
		// What was read of a directory that could not be read in full is
		// listed; the driver says that it is not all.
		std::vector<const char *> patterns;
		std::vector<int> kinds;
		catalogued_patterns(&patterns, &kinds);
		read = dir_read(dirfd, patterns.data(), patterns.size(), false, &found);
		why = errno;
		for (dir_entry_t &e : found) {
			if (report && e.id.dev == out_id.dev && e.id.ino == out_id.ino)
				continue;
			scan.pictures[kinds[static_cast<size_t>(e.pattern)]].push_back(std::move(e));
		}
		// The catalogue's order, whatever order the directory keeps: every
		// run lists names that fold alike in their byte order.
		for (std::vector<dir_entry_t> &kind : scan.pictures)
			std::sort(kind.begin(), kind.end(), [](const dir_entry_t &a, const dir_entry_t &b) {
				return catalogue_before(a.name, b.name);
			});
	}
	if (read == -1) {
		if (why == ENOMEM)
			out_of_memory();
		dir_unreadable = true;
		dir_errno = why;
		errno = why;
	}
	return read;
}

// The widest of the names of the chain's stretches from first up to end
// (not its own), as name_columns measures them on out.
static void
widest_of_stretches(const tree_chain_t *chain, size_t first, size_t end, const out_stream_t *out,
                    size_t *widest)
{
	*widest = 0;
	const file_node_t *stop = end < chain->stretches.size() ? chain->stretches[end] : nullptr;
	for (const file_node_t *node = chain->stretches[first]; node != stop; node = node->next)
		*widest = std::max(*widest, name_columns(node->filename, out));
}

size_t
scan_widest_name(const out_stream_t *out)
{
	size_t widest = 0;
	for (int k = 0; k < kind_count; k++) {
		for (const dir_entry_t &e : scan.pictures[k])
			widest = std::max(widest, name_columns(e.name, out));
		// A tree's chain is measured in as many parts as there are
		// processors, side by side.
		const tree_chain_t &chain = scan.tree.pictures[k];
		size_t n = chain.stretches.size();
		size_t parts = std::min(n, static_cast<size_t>(processor_count()));
		std::vector<size_t> part_widest(parts);
		side_by_side(parts, [&](size_t p) {
			widest_of_stretches(&chain, n * p / parts, n * (p + 1) / parts, out, &part_widest[p]);
		});
		for (size_t w : part_widest)
			widest = std::max(widest, w);
	}
	return widest;
}

const std::vector<unreadable_dir_t> &
scan_unreadable()
{
	return scan.tree.unreadable;
}

// do_list for a tree: its records are probed already, and in order. They
// join the catalogue whole, and all at once, with those of every kind when
// the walk made one list of them.
static int
list_walked(int kind)
{
	tree_chain_t &chain = scan.tree.pictures[one_list() ? 0 : kind];
	size_t listed = scan.tree.found[kind];
	insert_chain(chain.head, chain.tail, chain.stretches);  // the catalogue owns them now
	chain = tree_chain_t{};
	scan.tree.found[kind] = 0;
	files_found[kind] += static_cast<long>(listed);
	if (listed == 0) {
		no_files++;
		return -1;
	}
	if (report) {
		for (size_t i = 0; i < listed; i++)
			write_progress_dot();
		if (std_out.terminal)
			flush_progress();
	}
	return 0;
}

void
scan_close()
{
	if (scan.dir >= 0)
		dir_close(scan.dir);
	scan.dir = -1;
}

int
do_list(int kind)
{
	if (scan.walked)
		return list_walked(kind);
	std::vector<dir_entry_t> found = std::move(scan.pictures[kind]);
	scan.pictures[kind].clear();
	if (found.empty()) {
		no_files++;
		return -1;
	}
	int workers = probe_pool_size(found.size(), processor_count(), descriptors_free(probe_workers_most));
	probe_pool_t *pool = probe_pool_start(kind, scan.dir, found, workers);
	for (size_t i = 0; i < found.size(); i++) {
		file_node_t *node = new (std::nothrow) file_node_t;  // the scan owns it until insert_node
		if (node == nullptr)
			out_of_memory();
		// A slow file never hides the dots of the files before it.
		if (scan.dots_unseen && !probe_pool_ready(pool, i))
			flush_progress();
		int probed = probe_pool_take(pool, i, &node->probe);
		if (probed == probe_out_of_resources)
			out_of_descriptors(found[i].name.c_str(), errno);
		if (probed == -1)
			node->probe.Invalid = 1;
		// The probe of this name is done; no worker reads it again.
		node->filename = std::move(found[i].name);
		insert_node(node);  // the catalogue owns it now
		if (report)
			write_progress_dot();
		files_found[kind]++;
	}
	probe_pool_stop(pool);
	// The last dots of a scan show now, not after the report is written.
	if (report && std_out.terminal)
		flush_progress();
	return 0;
}
