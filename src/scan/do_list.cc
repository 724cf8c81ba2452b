// The directory scan: the directory, or the tree below it, walked once for
// every kind, and for each kind its chain of records, probed, catalogued and
// counted, with a progress dot for each. The walk makes the records; they are
// linked and counted here, in one thread.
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
#include "scan/tree_walk.h"
#include "listing.h"
#include "shown_name.h"

static bool one_list();
static void write_progress_dot();
static void flush_progress();
static int walkers_for(int processors);
static void probe_held(int kind);
static walk_probes_t *start_probes(int kind);
static void probe_ahead(int after);
static int last_catalogued();

// The scan's state, from scan_read to scan_close: what the walk found and
// the progress dots the scans write as they catalogue it.
static struct {
	int dir = -1;              // the directory read, which the walk opens names from
	// A tree's records, walked and probed whole first; or the pictures of a
	// directory read alone, held by kind for each kind's scan to probe.
	tree_t tree;
	size_t dotted[kind_count] = {};  // the pictures of each kind given their dot
	bool dots_unseen = false;  // a dot is written to the terminal but not yet flushed
	std::chrono::steady_clock::time_point last_flush;  // of the dots on a terminal
	// The probes of the next kind of a directory read alone, started while
	// the kind before is listed (never on a terminal, where the listing may
	// wait on a key: there each kind is probed as its scan comes to it).
	walk_probes_t *ahead = nullptr;
	int ahead_kind = -1;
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
	return walk_workers(4096, processors, descriptors_free(3 * walk_workers_most) / 3);
}

int
scan_read(const char *path, bool recursive, const scan_plan_t &plan)
{
	// What is written so far shows before the directory is read: on a cold
	// disk or a network file system that read alone may take a while.
	if (std_out.terminal)
		fflush(std_out.fp);
	int dirfd = dir_open(path);
	scan.dir = dirfd;
	int why = errno;
	int read = -1;
	if (dirfd >= 0) {
		// A tree is walked and probed whole now; a directory's pictures are
		// probed kind by kind as each is scanned (in style 1 the PCX files
		// after the GIF section is listed). What was read of a directory
		// that could not be read in full is listed; the driver says that it
		// is not all.
		if (recursive)
			walk_tree(dirfd, walkers_for(processor_count()), report ? &out_id : nullptr,
			          one_list(), &scan.tree);
		else
			walk_top(dirfd, report ? &out_id : nullptr, !std_out.terminal && !plan.asks_first,
			         plan.report_to_come, &scan.tree);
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
	}
	if (read == -1) {
		if (why == ENOMEM)
			out_of_memory();
		errno = why;
	}
	return read;
}

void
scan_pass_over_report()
{
	if (report)
		walk_pass_over(&scan.tree, out_id);
}

size_t
scan_widest_name(const out_stream_t *out)
{
	return walk_widest_name(&scan.tree, out);
}

const std::vector<unreadable_dir_t> &
scan_unreadable()
{
	return scan.tree.unreadable;
}

// Probes the pictures of kind that the read of a directory alone holds
// (none of a tree's), writing each one's dot as the pictures from the first
// on are probed: a slow file never hides the dots of the files before it.
static void
probe_held(int kind)
{
	// One kind's probes at a time: the kinds before the one probed ahead
	// hold no pictures.
	if (scan.ahead != nullptr && scan.ahead_kind != kind)
		return;
	walk_probes_t *probes = scan.ahead_kind == kind ? scan.ahead : start_probes(kind);
	scan.ahead = nullptr;
	scan.ahead_kind = -1;
	size_t count = walk_probes_count(probes);
	size_t shown = 0;
	while (report && shown < count) {
		size_t ready = walk_probes_ready(probes);
		if (ready == shown) {
			if (scan.dots_unseen)
				flush_progress();
			ready = walk_probes_wait(probes, shown);
		}
		if (ready == shown)
			break;  // the probes ended for want of descriptors
		for (; shown < ready; shown++)
			write_progress_dot();
	}
	// Then the dots of every picture probed, from the first up to one that
	// could not be for want of descriptors.
	size_t probed = walk_probes_end(probes, &scan.tree);
	for (; report && shown < probed; shown++)
		write_progress_dot();
	scan.dotted[kind] = shown;
	if (scan.tree.out_of_descriptors)
		out_of_descriptors(scan.tree.starved_name.c_str(), scan.tree.starved_errno);
}

// Starts the probes of kind's held pictures, with as many walkers as pay.
static walk_probes_t *
start_probes(int kind)
{
	int walkers = walk_workers(scan.tree.found[kind], processor_count(),
	                           descriptors_free(walk_workers_most));
	return walk_probes_start(&scan.tree, kind, walkers);
}

// Starts the probes of the next catalogued kind after after that a
// directory read alone holds pictures of, while the caller lists after's:
// off a terminal nothing waits between the two, and the disk and the
// processors work on beside the listing.
static void
probe_ahead(int after)
{
	if (std_out.terminal || scan.tree.held == nullptr || scan.ahead != nullptr)
		return;
	for (int k = after + 1; k < kind_count; k++) {
		if (kind_left_out[k] || scan.tree.found[k] == 0)
			continue;
		scan.ahead = start_probes(k);
		scan.ahead_kind = k;
		return;
	}
}

void
scan_close()
{
	// Probes started ahead of a scan that never came end first; their
	// records, which no chain took, go with the walk.
	if (scan.ahead != nullptr)
		walk_probes_end(scan.ahead, &scan.tree);
	scan.ahead = nullptr;
	scan.ahead_kind = -1;
	walk_end(&scan.tree);
	if (scan.dir >= 0)
		dir_close(scan.dir);
	scan.dir = -1;
}

// The last kind the scans catalogue.
static int
last_catalogued()
{
	int last = kind_count - 1;
	while (last > 0 && kind_left_out[last])
		last--;
	return last;
}

// One scan for a directory and a tree: the kind's records, probed (here, for
// a directory's), join the catalogue whole; for a report of every kind in
// one list, with those of every kind, all at once: a tree's as the walk
// made them, a directory's once its last kind is probed.
int
do_list(int kind)
{
	probe_held(kind);
	bool joined = one_list() && (scan.tree.held == nullptr || kind == last_catalogued());
	if (!one_list())
		walk_chain_held(&scan.tree, kind, kind, processor_count());
	else if (joined)
		walk_chain_held(&scan.tree, 0, kind, processor_count());
	if (joined || !one_list()) {
		tree_chain_t &chain = scan.tree.pictures[one_list() ? 0 : kind];
		insert_chain(chain.head, chain.tail, chain.stretches);  // the catalogue owns them now
		chain = tree_chain_t{};
	}
	probe_ahead(kind);
	size_t listed = scan.tree.found[kind];
	scan.tree.found[kind] = 0;
	files_found[kind] += static_cast<long>(listed);
	if (listed == 0) {
		no_files++;
		return -1;
	}
	if (report) {
		for (size_t i = scan.dotted[kind]; i < listed; i++)
			write_progress_dot();
		// The last dots of a scan show now, not after the report is written.
		if (std_out.terminal)
			flush_progress();
	}
	return 0;
}
