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

static bool dots_unseen;  // a dot is written to the terminal but not yet flushed
static int scan_dir = -1;  // the directory read, which the probes open names from

// The pictures of the directory read, by kind, in the catalogue's order;
// each scan of a kind takes its own. A directory alone is read and its
// pictures probed as each kind is scanned; a tree is walked and probed
// whole first, and its records wait here.
static std::vector<dir_entry_t> kind_pictures[kind_count];
static tree_t tree;
static bool walked;    // the scan is of a tree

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
	scan_dir = dirfd;
	walked = recursive;
	int why = errno;
	int read = -1;
	if (dirfd >= 0 && recursive) {
		walk_tree(dirfd, walkers_for(processor_count()), report ? &out_id : nullptr,
		          one_list(), &tree);
		if (tree.out_of_descriptors && tree.starved_dir)
			directory_out_of_descriptors(tree.starved_name.empty() ? path : tree.starved_name.c_str(),
			                             tree.starved_name.empty(), tree.starved_errno);
		if (tree.out_of_descriptors)
			out_of_descriptors(tree.starved_name.c_str(), tree.starved_errno);
		std::sort(tree.unreadable.begin(), tree.unreadable.end(),
		          [](const unreadable_dir_t &a, const unreadable_dir_t &b) {
			          return catalogue_before(a.path, b.path);
		          });
		read = tree.top_errno == 0 ? 0 : -1;
		why = tree.top_errno;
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
			kind_pictures[kinds[static_cast<size_t>(e.pattern)]].push_back(std::move(e));
		}
		// The catalogue's order, whatever order the directory keeps: every
		// run lists names that fold alike in their byte order.
		for (std::vector<dir_entry_t> &kind : kind_pictures)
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
		for (const dir_entry_t &e : kind_pictures[k])
			widest = std::max(widest, name_columns(e.name, out));
		// A tree's chain is measured in as many parts as there are
		// processors, side by side.
		const tree_chain_t &chain = tree.pictures[k];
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
	return tree.unreadable;
}

// do_list for a tree: its records are probed already, and in order. They
// join the catalogue whole, and all at once, with those of every kind when
// the walk made one list of them.
static int
list_walked(int kind)
{
	tree_chain_t &chain = tree.pictures[one_list() ? 0 : kind];
	size_t listed = tree.found[kind];
	insert_chain(chain.head, chain.tail, chain.stretches);  // the catalogue owns them now
	chain = tree_chain_t{};
	tree.found[kind] = 0;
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
	if (scan_dir >= 0)
		dir_close(scan_dir);
	scan_dir = -1;
}

int
do_list(int kind)
{
	if (walked)
		return list_walked(kind);
	std::vector<dir_entry_t> found = std::move(kind_pictures[kind]);
	kind_pictures[kind].clear();
	if (found.empty()) {
		no_files++;
		return -1;
	}
	int workers = probe_pool_size(found.size(), processor_count(), descriptors_free(probe_workers_most));
	probe_pool_t *pool = probe_pool_start(kind, scan_dir, found, workers);
	for (size_t i = 0; i < found.size(); i++) {
		file_node_t *node = new (std::nothrow) file_node_t;  // the scan owns it until insert_node
		if (node == nullptr)
			out_of_memory();
		// A slow file never hides the dots of the files before it.
		if (dots_unseen && !probe_pool_ready(pool, i))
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
