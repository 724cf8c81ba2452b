// The walk. Its items are directories to read and batches of a directory's
// pictures to probe, taken by the walkers of one crew. One mutex, the walk's
// lock, guards what the walkers share: the items waiting, how many are being
// worked on, each directory's holds on its handle, the handles held, the
// directories seen and the end. Reading a directory and probing a batch run
// outside it; each record a batch makes goes into its own place in its
// directory's list, written by the walker of that batch alone.
//
// Each walker has a descriptor table of its own: a directory's handle is a
// number in the table of the walker that opened it (its owner), and only
// there. So the items that open from a handle (a directory's children, its
// batches) wait in its owner's stack; the top's handle, open before the
// walkers start, is in every table, and its items wait in the shared stack.
// A walker with nothing of its own or shared takes a child waiting in
// another's stack and opens it by its path from the top instead; if that
// path no longer leads to it (a directory renamed meanwhile), the child goes
// back to its owner, whose handle of the parent still does.
#include "scan/tree_walk.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <utility>

#include "catalogue.h"
#include "failure.h"
#include "host/crew.h"
#include "host/dir_read.h"
#include "host/file_status.h"
#include "host/memory.h"
#include "host/processors.h"
#include "listing.h"

namespace {

// A sorted run of records, size of them from first on: a part of a
// directory's list, where the walk left them, or of a run joined.
struct run_t {
	file_node_t **first;
	size_t size;
};

// What the walkers found of one kind: sorted runs of records.
typedef std::vector<run_t> runs_t;

struct walk_dir_t {
	walk_dir_t *parent = nullptr;  // null for the top
	std::string name;              // its entry in its parent; "" for the top
	std::string prefix;            // its path from the top and a slash, its pictures' names begin with it; "" for the top
	int fd = -1;                   // its handle, open while it holds (the top's is the scan's)
	int owner = -1;                // the walker whose table holds fd; -1 for the top, in every table
	int holds = 0;                 // under lock: its reading, children to open from it, batches of it not done
	// Its pictures' records, made by its reading, named by their paths from
	// the top: by kind (or, walked as one list, all in the first), each list
	// in the catalogue's order, list k's from kind_start[k] up to
	// kind_start[kind_count], the count. Beside each record, of a directory
	// read alone before a report file is chosen, its file's identity, for
	// the report's pass-over (else null). All lie in the pages of its
	// reader's slot (walk_t's node_pages) until walk_end; null while it has
	// no pictures.
	file_node_t **nodes = nullptr;
	file_id_t *ids = nullptr;
	uint32_t *kind_start = nullptr;
	bool probed = false;  // every record was probed with the reading
};

// A picture as a reading finds it: its record, named, not yet in its
// place, and its kind.
struct found_t {
	file_node_t *node;
	int kind;
};

// A record of a directory's list as it is sorted: two keys of its name, its
// first sixteen bytes (names of a camera or a scanner share their first
// eight), and its place before the sort.
struct keyed_t {
	uint64_t key, key2;
	uint32_t at;
};

// The lists of records of the directories one walker read, and where each
// kind's begin, cut one after another from blocks of pages of their own: a
// tree's lists are many and small, and all go together at its end, their
// pages given back whole instead of leaving holes among the records.
struct node_pages_t {
	std::vector<char *> blocks;
	std::vector<size_t> sizes;  // of each block, in bytes
	char *next = nullptr;
	size_t left = 0;            // bytes
};

struct walk_item_t {
	walk_dir_t *dir = nullptr;   // the directory to read, or whose pictures to probe
	bool read = true;            // read dir; else probe its pictures [first, end) of list kind,
	const found_t *found = nullptr;  // or, with the reading, these found [first, end)
	int kind = 0;
	size_t first = 0, end = 0;
	walk_dir_t *base = nullptr;  // to read: the open directory dir is opened from, which holds for it
	std::string from_base;       // to read: dir's path from base (its name, when base is its parent)
	bool given_back = false;     // to read: its path from the top failed; only base's owner opens it
};

// A walker's slot: what it alone writes, handed in at the walk's end.
struct walker_t {
	walk_t *walk = nullptr;
	int slot = 0;                   // its number in the crew, and its stack's
	std::vector<int> to_close;      // under the walk's lock: handles of its table that others let go
	std::vector<unreadable_dir_t> unreadable;
	size_t found[kind_count] = {};
};

}  // namespace

struct walk_t {
	int topfd = -1;
	bool recursive = false;     // directories are walked into, and pictures probed as found
	const file_id_t *skip = nullptr;
	bool keep_ids = false;      // each picture's file is kept beside its record, for walk_pass_over
	bool one_list = false;      // every kind's records go into the first chain
	std::vector<const char *> patterns;  // the names of the catalogued kinds' pictures
	std::vector<int> kinds;              // the kind of each pattern
	tree_t *tree = nullptr;
	int handles_most = 0;       // directory handles held (the top's not counted) past which a
	                            // parent lets its own go and its children open from an ancestor

	std::mutex lock;
	std::condition_variable changed;      // an item was queued, a reading ended, or the walk ended
	// Stacks of items: the shared one first, then each walker's. The last
	// queued is taken first, so that a directory's batches go before the
	// directories found with it, and the walk goes deep before it goes wide,
	// holding few handles.
	std::vector<std::vector<walk_item_t>> stacks;
	std::vector<walker_t> *walkers = nullptr;  // the crew's slots, for their handles let go
	size_t queued = 0;                    // items in the stacks
	int in_progress = 0;                  // items taken and not done: they may queue more
	int handles = 0;                      // directory handles held, the top's not counted
	bool stopping = false;                // the walk ends early
	size_t starved_order = SIZE_MAX;      // then: the place of the picture it could not open
	// Every directory read, by identity, with the directory it was read as:
	// its path, rebuilt from its parents' names where it is needed (a
	// directory met again, rarely), costs nothing for the thousands of
	// others. And every other path met for one of them.
	std::map<std::pair<uint64_t, uint64_t>, const walk_dir_t *> seen;
	std::vector<std::pair<std::string, std::string>> again;  // (walked path, other path)
	std::deque<walk_dir_t> dirs;          // every directory met, the top first; until walk_end
	std::vector<node_pages_t> node_pages; // by walker slot: its directories' lists of records
	bool chained[kind_count] = {};        // a directory read alone: the kind's records are a chain's
	// The probes with a directory's reading gave way for want of descriptors:
	// its probes are made again, kind by kind, under the rule of the scan.
	std::atomic<bool> early_failed{false};

	// The probes of walk_probes: for the batch of each picture, how many of
	// its pictures are probed, from its first; and the picture the scan
	// waits to see probed, or none.
	std::unique_ptr<std::atomic<size_t>[]> batch_probed;
	size_t batch_size = 0;
	std::atomic<bool> stop_seen{false};   // stopping, for a look without the lock
	std::atomic<size_t> awaited{SIZE_MAX};
	std::condition_variable probed;  // the awaited picture is probed, or the walk ended
};

struct walk_probes_t {
	walk_t *walk = nullptr;
	int kind = 0;
	size_t count = 0;             // the pictures
	int members = 1;              // the crew's, the scan's slot among them
	size_t batches = 0;
	size_t ready = 0;             // probed from the first, as last seen
	crew_t *crew = nullptr;
	std::vector<walker_t> walkers;
	bool alone = false;           // no thread started: the scan probes each itself
	bool taken_all = false;       // alone: the scan took every batch from the items
};

static void walk_member(crew_t *crew, void *slot);
static bool take_item(walker_t *w, crew_t *crew, walk_item_t *item);
static bool pick_item(walk_t *walk, int slot, walk_item_t *item);
static void push_item(walk_t *walk, walk_item_t item);
static void close_let_go(walker_t *w);
static void read_dir(walker_t *w, crew_t *crew, walk_item_t *item);
static bool hold_opened(walker_t *w, walk_item_t *item, int fd, const std::string &path);
static int open_dir(walker_t *w, const walk_item_t *item);
static int open_dir_ruled(walker_t *w, crew_t *crew, const walk_item_t *item, const std::string &path);
static void read_entries(walker_t *w, crew_t *crew, walk_dir_t *d, int fd, const std::string &path,
                         std::vector<dir_entry_t> *entries);
static void keep_found(walker_t *w, walk_dir_t *d, std::vector<dir_entry_t> *entries,
                       std::vector<walk_dir_t *> *children);
static found_t make_found(walk_t *walk, const walk_dir_t *d, dir_entry_t *e);
static void place_found(walk_t *walk, node_pages_t *pages, walk_dir_t *d,
                        std::vector<std::vector<found_t>> *parts, std::vector<std::vector<file_id_t>> *ids);
static void sort_lists(walk_dir_t *d);
static void move_to_places(walk_dir_t *d, std::vector<keyed_t> *order_of);
static void read_top(walk_t *walk, bool probe_now);
static crew_t *start_top_probes(walk_t *walk, std::vector<walker_t> *walkers);
static void keep_part(walk_t *walk, std::vector<dir_entry_t> *entries,
                      std::vector<std::vector<found_t>> *parts, std::vector<std::vector<file_id_t>> *ids);
static void end_top_probes(walk_t *walk, crew_t *crew);
static void queue_part(walk_t *walk, const std::vector<found_t> &part);
static void probe_found(walker_t *w, crew_t *crew, const walk_item_t *item);
static int kind_of_name(const walk_t *walk, const char *name);
static int probe_ruled(crew_t *crew, int kind, int dirfd, const char *name, probe_result_t *result);
static void *node_pages_cut(node_pages_t *pages, size_t bytes);
static void node_pages_put(node_pages_t *pages);
static void queue_found(walk_t *walk, walk_dir_t *d, const std::vector<walk_dir_t *> &children);
static void let_go(walk_t *walk, walk_dir_t *d, int slot);
static void probe_batch(walker_t *w, crew_t *crew, const walk_item_t *item);
static bool probe_one(walk_t *walk, crew_t *crew, walk_dir_t *d, int list, size_t i);
static void link_part(const runs_t &runs, size_t from, size_t to, tree_chain_t *part);
static void publish(walk_t *walk, size_t i, size_t first);
static void starve(walk_t *walk, const std::string &name, bool is_dir, int err, size_t order);
static void run_walk(walk_t *walk, int members, tree_t *tree);
static void seat_walkers(walk_t *walk, std::vector<walker_t> *walkers, int count);
static void hand_in(tree_t *tree, const std::vector<walker_t> &walkers);
static void runs_of(walk_t *walk, int kind, runs_t *runs);
static void name_by_first_paths(walk_t *walk, runs_t *runs);
static tree_chain_t chain_of_runs(runs_t *runs, int threads);
static void merge_member(crew_t *crew, void *slot);
static void merge_part(const runs_t &runs, const file_node_t *from, const file_node_t *to,
                       tree_chain_t *part);
static void widest_member(crew_t *crew, void *slot);
static bool node_before(const file_node_t *a, const file_node_t *b);
static walk_t *new_walk(int topfd, bool recursive, const file_id_t *skip, bool one_list, tree_t *tree);
static void delete_walk(walk_t *walk);
static std::string path_of(const walk_dir_t *d);

static bool
node_before(const file_node_t *a, const file_node_t *b)
{
	return catalogue_before(a->filename, b->filename);
}

// Sizing, from measurements of 16 to 100,000 pictures, warm and cold, on 2
// and on 15 processors. Below walk_threshold pictures the threads cost as
// much as they save, and the scan works alone; each walker is given at
// least pictures_per_walker. More walkers than processors pay, since on a
// cold cache most of them wait on the disk: 8 a processor, at most 32,
// beyond which a warm cache gets slower again. Each walker holds one
// descriptor while it probes, so no more start than are free.
constexpr size_t walk_threshold = 64;
constexpr size_t pictures_per_walker = 32;
constexpr int walkers_per_processor = 8;
// The pictures of one batch at most: a claim of the walk's lock for every
// so many probes, few enough that the walkers end a directory together.
constexpr size_t batch_most = 64;

int
walk_workers(size_t pictures, int processors, int descriptors_free)
{
	if (pictures < walk_threshold)
		return 0;
	size_t n = static_cast<size_t>(processors) * walkers_per_processor;
	if (n > walk_workers_most)
		n = walk_workers_most;
	if (n > pictures / pictures_per_walker)
		n = pictures / pictures_per_walker;
	if (n > static_cast<size_t>(descriptors_free > 0 ? descriptors_free : 0))
		n = static_cast<size_t>(descriptors_free > 0 ? descriptors_free : 0);
	return static_cast<int>(n);
}

static walk_t *
new_walk(int topfd, bool recursive, const file_id_t *skip, bool one_list, tree_t *tree)
{
	walk_t *walk = new walk_t;
	walk->topfd = topfd;
	walk->recursive = recursive;
	walk->skip = skip;
	walk->one_list = one_list;
	walk->tree = tree;
	catalogued_patterns(&walk->patterns, &walk->kinds);
	walk->dirs.emplace_back();
	walk->dirs.back().fd = topfd;
	walk->stacks.resize(1);
	return walk;
}

// The path of d from the top ("" for the top), from the names of its
// parents.
static std::string
path_of(const walk_dir_t *d)
{
	std::string path;
	for (; d->parent != nullptr; d = d->parent)
		path = d->name + (path.empty() ? "" : "/") + path;
	return path;
}

// Releases the walk; a handle still held (a walk that ended early) goes
// with it, the top's, the scan's, excepted, and so do the records of a
// directory read alone that no chain took.
static void
delete_walk(walk_t *walk)
{
	for (walk_dir_t &d : walk->dirs)
		if (d.parent != nullptr && d.fd >= 0)
			dir_close(d.fd);
	const walk_dir_t &top = walk->dirs.front();
	for (int k = 0; k < kind_count && !walk->recursive && top.kind_start != nullptr; k++)
		for (uint32_t i = top.kind_start[k]; i < top.kind_start[k + 1] && !walk->chained[k]; i++)
			delete top.nodes[i];
	for (node_pages_t &pages : walk->node_pages)
		node_pages_put(&pages);
	delete walk;
}

// Called under the walk's lock by a walker that the program's own limits
// stop and that no other walker will free: the walk ends, and says why, of
// a directory (is_dir; "" the top) or of a picture. Of
// pictures of one directory that failed so side by side, the first in
// order is named, as a scan taking them in turn would name it.
static void
starve(walk_t *walk, const std::string &name, bool is_dir, int err, size_t order)
{
	if (walk->stopping && order >= walk->starved_order)
		return;
	walk->starved_order = order;
	walk->stopping = true;
	walk->stop_seen.store(true);
	walk->tree->out_of_descriptors = true;
	walk->tree->starved_name = name;
	walk->tree->starved_dir = is_dir;
	walk->tree->starved_errno = err;
	walk->changed.notify_all();
	walk->probed.notify_all();
}

// Called under the walk's lock: queues item on the stack of the walker
// whose table its handle is in.
static void
push_item(walk_t *walk, walk_item_t item)
{
	walk_dir_t *from = item.read ? item.base : item.dir;
	size_t stack = from == nullptr || from->owner < 0 ? 0 : static_cast<size_t>(from->owner) + 1;
	if (walk->stacks.size() <= stack)
		walk->stacks.resize(stack + 1);
	walk->stacks[stack].push_back(std::move(item));
	walk->queued++;
}

// Called under the walk's lock: takes into item the walker slot's next
// item: its own, a shared one, or a child waiting in another's stack.
static bool
pick_item(walk_t *walk, int slot, walk_item_t *item)
{
	size_t own = static_cast<size_t>(slot) + 1;
	for (size_t stack : {own, size_t{0}}) {
		if (stack < walk->stacks.size() && !walk->stacks[stack].empty()) {
			*item = std::move(walk->stacks[stack].back());
			walk->stacks[stack].pop_back();
			return true;
		}
	}
	for (size_t stack = 1; stack < walk->stacks.size(); stack++) {
		std::vector<walk_item_t> &other = walk->stacks[stack];
		if (stack == own)
			continue;
		for (size_t i = other.size(); i-- > 0;) {
			if (other[i].read && !other[i].given_back) {
				*item = std::move(other[i]);
				other.erase(other.begin() + static_cast<std::ptrdiff_t>(i));
				return true;
			}
		}
	}
	return false;
}

// Closes the handles of w's table that other walkers let go. Called under
// the walk's lock.
static void
close_let_go(walker_t *w)
{
	for (int fd : w->to_close)
		dir_close(fd);
	w->to_close.clear();
}

// Takes w's next item into item, waiting while none can be taken but other
// items are being worked on, which may queue more. Returns false once the
// walk is done or ends; a walker that ends a walk ended early closes what
// its table still holds.
static bool
take_item(walker_t *w, crew_t *crew, walk_item_t *item)
{
	walk_t *walk = w->walk;
	std::unique_lock<std::mutex> hold(walk->lock);
	for (;;) {
		close_let_go(w);
		if (!walk->stopping && pick_item(walk, w->slot, item)) {
			walk->queued--;
			walk->in_progress++;
			return true;
		}
		if (walk->stopping || (walk->queued == 0 && walk->in_progress == 0))
			break;
		// Idle, it holds nothing: a walker out of descriptors waits on the
		// others at work, not on it.
		crew_pause(crew);
		walk->changed.wait(hold);
		crew_resume(crew);
	}
	if (walk->stopping)
		for (walk_dir_t &d : walk->dirs)
			if (d.owner == w->slot && d.fd >= 0) {
				dir_close(d.fd);
				d.fd = -1;
			}
	walk->changed.notify_all();
	return false;
}

static void
walk_member(crew_t *crew, void *slot)
{
	walker_t *w = static_cast<walker_t *>(slot);
	walk_item_t item;
	while (take_item(w, crew, &item)) {
		if (item.read)
			read_dir(w, crew, &item);
		else if (item.found != nullptr)
			probe_found(w, crew, &item);
		else
			probe_batch(w, crew, &item);
		crew_item_done(crew);
		// A reading may have queued items, and the last item done ends the
		// walk; a batch done changes nothing another walker waits for.
		std::lock_guard<std::mutex> hold(w->walk->lock);
		if (--w->walk->in_progress == 0 || item.read)
			w->walk->changed.notify_all();
	}
}

// Opens the directory of item from its base, a name at a time, so that no
// path passes the host's limit however deep the tree; from the top, by its
// path, when base's handle is in another walker's table. Returns its handle
// (the top's for the top), or -1 with errno set.
static int
open_dir(walker_t *w, const walk_item_t *item)
{
	if (item->base == nullptr)
		return w->walk->topfd;
	const walk_dir_t *base = item->base;
	std::string from_base = item->from_base;
	if (base->owner >= 0 && base->owner != w->slot) {
		base = &w->walk->dirs.front();
		from_base = item->dir->prefix.substr(0, item->dir->prefix.size() - 1);
	}
	int fd = base->fd;
	for (size_t at = 0;;) {
		size_t slash = from_base.find('/', at);
		std::string name = from_base.substr(at, slash == std::string::npos ? slash : slash - at);
		int next = dir_open_at(fd, name.c_str());
		int err = errno;
		if (fd != base->fd)
			dir_close(fd);
		if (next < 0 || slash == std::string::npos) {
			errno = err;
			return next;
		}
		fd = next;
		at = slash + 1;
	}
}

// Opens the directory of item under the crew's rule for descriptors: an
// open the program's own limits stop is tried again once another walker
// has let one go, and once none is left at work a last time; then the walk
// ends. Returns the handle, or -1; -2 when the item went back to the
// parent's owner.
static int
open_dir_ruled(walker_t *w, crew_t *crew, const walk_item_t *item, const std::string &path)
{
	for (bool last_try = false;;) {
		int fd = open_dir(w, item);
		int err = errno;
		if (fd >= 0)
			return fd;
		// Taken from another walker's stack, its path from the top may lead
		// nowhere now: its owner opens it from the parent's handle.
		if (item->base->owner >= 0 && item->base->owner != w->slot &&
		    (err == ENOENT || err == ENOTDIR || err == ELOOP)) {
			std::lock_guard<std::mutex> hold(w->walk->lock);
			walk_item_t back = *item;
			back.given_back = true;
			push_item(w->walk, std::move(back));
			w->walk->changed.notify_all();
			return -2;
		}
		if (!probe_out_of_own_resources(err)) {
			w->unreadable.push_back({path, err});
			return -1;
		}
		if (last_try) {
			std::lock_guard<std::mutex> hold(w->walk->lock);
			starve(w->walk, path, true, err, SIZE_MAX);
			return -1;
		}
		last_try = !crew_wait_for_descriptor(crew);
	}
}

// Reads the directory open on fd into entries, under the same rule.
static void
read_entries(walker_t *w, crew_t *crew, walk_dir_t *d, int fd, const std::string &path,
             std::vector<dir_entry_t> *entries)
{
	walk_t *walk = w->walk;
	for (bool last_try = false;;) {
		int read = dir_read(fd, walk->patterns.data(), walk->patterns.size(), true, entries);
		int err = errno;
		// The reading's own memory ran out, as any allocation of the run's
		// may: the run ends on that, as it would there.
		if (read == -1 && err == ENOMEM)
			out_of_memory();
		bool starved = read == -1 && entries->empty() && probe_out_of_own_resources(err);
		if (!starved) {
			if (read == -1 && d->parent == nullptr)
				walk->tree->top_errno = err;
			else if (read == -1)
				w->unreadable.push_back({path, err});
			return;
		}
		if (last_try) {
			std::lock_guard<std::mutex> hold(walk->lock);
			starve(walk, path, true, err, SIZE_MAX);
			return;
		}
		last_try = !crew_wait_for_descriptor(crew);
	}
}

// Called under the walk's lock by walker slot when d may hold no more: its
// handle goes (not the top's, the scan's), closed by its owner, in whose
// table it is, and what its reading kept for its batches.
static void
let_go(walk_t *walk, walk_dir_t *d, int slot)
{
	if (d->holds > 0 || d->parent == nullptr)
		return;
	// Read and probed: its path is in its records, and its children have
	// their own; only its name may still lead a child's path.
	d->prefix = std::string();
	if (d->fd >= 0) {
		if (d->owner == slot)
			dir_close(d->fd);
		else
			(*walk->walkers)[static_cast<size_t>(d->owner)].to_close.push_back(d->fd);
		d->fd = -1;
		walk->handles--;
	}
}

// Reads the directory of item: its pictures kept by kind for its batches,
// its directories queued to be read.
static void
read_dir(walker_t *w, crew_t *crew, walk_item_t *item)
{
	walk_t *walk = w->walk;
	walk_dir_t *d = item->dir;
	std::string path = d->prefix.empty() ? "" : d->prefix.substr(0, d->prefix.size() - 1);
	int fd = open_dir_ruled(w, crew, item, path);
	if (fd == -2)
		return;
	bool first_met = hold_opened(w, item, fd, path);
	std::vector<dir_entry_t> entries;
	std::vector<walk_dir_t *> children;
	if (first_met) {
		read_entries(w, crew, d, fd, path, &entries);
		keep_found(w, d, &entries, &children);
	}
	std::lock_guard<std::mutex> hold(walk->lock);
	if (first_met)
		queue_found(walk, d, children);
	if (fd >= 0) {
		d->holds--;  // its reading
		let_go(walk, d, w->slot);
	}
}

// Takes the walk's lock to let the base of item go, which it was opened
// from, and to hold its directory, open on fd (-1: it could not be opened),
// for its reading. Returns true when that directory is met for the first
// time; one met again by another path is noted, and not read again.
static bool
hold_opened(walker_t *w, walk_item_t *item, int fd, const std::string &path)
{
	walk_t *walk = w->walk;
	walk_dir_t *d = item->dir;
	std::lock_guard<std::mutex> hold(walk->lock);
	if (item->base != nullptr) {
		item->base->holds--;
		let_go(walk, item->base, w->slot);
	}
	if (fd < 0)
		return false;
	if (d->parent != nullptr) {
		d->fd = fd;
		d->owner = w->slot;
		walk->handles++;
	}
	d->holds++;  // its reading
	file_id_t id;
	if (dir_id(fd, &id) != 0)
		return true;
	auto known = walk->seen.emplace(std::make_pair(id.dev, id.ino), d);
	if (known.second)
		return true;
	walk->again.push_back({path_of(known.first->second), path});
	return false;
}

// Sorts what the reading of d found: its directories into children, new
// directories of the walk, its pictures into records in d's lists.
static void
keep_found(walker_t *w, walk_dir_t *d, std::vector<dir_entry_t> *entries,
           std::vector<walk_dir_t *> *children)
{
	walk_t *walk = w->walk;
	std::vector<std::vector<found_t>> found(1);
	found[0].reserve(entries->size());
	for (dir_entry_t &e : *entries) {
		if (e.type == entry_directory) {
			std::lock_guard<std::mutex> hold(walk->lock);
			walk->dirs.emplace_back();
			walk_dir_t *c = &walk->dirs.back();
			c->parent = d;
			c->name = std::move(e.name);
			c->prefix.reserve(d->prefix.size() + c->name.size() + 1);
			c->prefix.append(d->prefix).append(c->name).append("/");
			children->push_back(c);
			continue;
		}
		if (walk->skip && same_file(e.id, *walk->skip))
			continue;
		found[0].push_back(make_found(walk, d, &e));
		w->found[found[0].back().kind]++;
	}
	// Every entry is moved out: the reading's own list goes before the
	// records are sorted.
	*entries = std::vector<dir_entry_t>();
	place_found(walk, &walk->node_pages[static_cast<size_t>(w->slot)], d, &found, nullptr);
}

// The record of the picture e that the reading of d found, named by its
// path from the top, exactly as long as it is: a million paths cost no
// spare bytes. e's name is moved out.
static found_t
make_found(walk_t *walk, const walk_dir_t *d, dir_entry_t *e)
{
	file_node_t *node = new file_node_t;
	if (d->prefix.empty()) {
		node->filename = std::move(e->name);
	} else {
		node->filename.reserve(d->prefix.size() + e->name.size());
		node->filename.append(d->prefix).append(e->name);
	}
	return {node, walk->kinds[static_cast<size_t>(e->pattern)]};
}

// Puts the records found in d, in the parts the reading found them in,
// into d's lists, each in the catalogue's order whatever order the
// directory keeps, kind after kind unless the walk makes one list; the
// parts are emptied, and so are ids, their files part by part, where the
// walk keeps them. Each list is laid out in the reading's order and the
// parts let go before it is sorted.
static void
place_found(walk_t *walk, node_pages_t *pages, walk_dir_t *d, std::vector<std::vector<found_t>> *parts,
            std::vector<std::vector<file_id_t>> *ids)
{
	size_t counts[kind_count] = {};
	size_t total = 0;
	for (const std::vector<found_t> &part : *parts)
		for (const found_t &f : part)
			counts[walk->one_list ? 0 : f.kind]++, total++;
	if (total > 0) {
		d->kind_start = static_cast<uint32_t *>(node_pages_cut(pages, (kind_count + 1) * sizeof(uint32_t)));
		uint32_t next[kind_count];
		uint32_t at = 0;
		for (int k = 0; k < kind_count; k++) {
			d->kind_start[k] = next[k] = at;
			at += static_cast<uint32_t>(counts[k]);
		}
		d->kind_start[kind_count] = at;
		d->nodes = static_cast<file_node_t **>(node_pages_cut(pages, total * sizeof(file_node_t *)));
		if (ids != nullptr)
			d->ids = static_cast<file_id_t *>(node_pages_cut(pages, total * sizeof(file_id_t)));
		for (size_t p = 0; p < parts->size(); p++) {
			for (size_t f = 0; f < (*parts)[p].size(); f++) {
				uint32_t i = next[walk->one_list ? 0 : (*parts)[p][f].kind]++;
				d->nodes[i] = (*parts)[p][f].node;
				if (d->ids != nullptr)
					d->ids[i] = (*ids)[p][f];
			}
		}
	}
	*parts = std::vector<std::vector<found_t>>();
	if (ids != nullptr)
		*ids = std::vector<std::vector<file_id_t>>();
	if (total > 0)
		sort_lists(d);
}

// Sorts each of d's lists in the catalogue's order: by each name's keys,
// made once, where keys differ, and by the whole names where they do not;
// each record (and its file) then moved once into its place, cycle by
// cycle, so that the sort holds no second list of them. Every run lists
// names that fold alike in their byte order.
static void
sort_lists(walk_dir_t *d)
{
	uint32_t total = d->kind_start[kind_count];
	std::vector<keyed_t> order(total);
	size_t name_at = d->prefix.size();
	for (uint32_t i = 0; i < total; i++)
		order[i] = {catalogue_key(d->nodes[i]->filename, name_at),
		            catalogue_key(d->nodes[i]->filename, name_at + 8), i};
	for (int k = 0; k < kind_count; k++)
		std::sort(order.begin() + d->kind_start[k], order.begin() + d->kind_start[k + 1],
		          [d](const keyed_t &a, const keyed_t &b) {
			          return a.key != b.key ? a.key < b.key
			                 : a.key2 != b.key2 ? a.key2 < b.key2
			                                    : node_before(d->nodes[a.at], d->nodes[b.at]);
		          });
	move_to_places(d, &order);
}

// Moves each of d's records (and its file) to its place in order: place i
// takes the record at order[i].at, and a place filled is marked by pointing
// at itself.
static void
move_to_places(walk_dir_t *d, std::vector<keyed_t> *order_of)
{
	std::vector<keyed_t> &order = *order_of;
	for (uint32_t i = 0; i < order.size(); i++) {
		if (order[i].at == i)
			continue;
		file_node_t *node = d->nodes[i];
		file_id_t id = d->ids != nullptr ? d->ids[i] : file_id_t{};
		uint32_t j = i;
		for (uint32_t from; (from = order[j].at) != i; j = from) {
			d->nodes[j] = d->nodes[from];
			if (d->ids != nullptr)
				d->ids[j] = d->ids[from];
			order[j].at = j;
		}
		d->nodes[j] = node;
		if (d->ids != nullptr)
			d->ids[j] = id;
		order[j].at = j;
	}
}

// Bytes from the pages of one walker, zeroed, at a multiple of 8. Memory
// that runs out ends the run, as the allocator's would.
static void *
node_pages_cut(node_pages_t *pages, size_t bytes)
{
	bytes = (bytes + 7) / 8 * 8;
	if (bytes > pages->left) {
		// A block of 1 MiB, or one list's worth where it is longer.
		size_t size = std::max(bytes, size_t{1} << 20);
		void *block = memory_pages_get(size);
		if (block == nullptr)
			out_of_memory();
		pages->blocks.push_back(static_cast<char *>(block));
		pages->sizes.push_back(size);
		pages->next = pages->blocks.back();
		pages->left = size;
	}
	void *cut = pages->next;
	pages->next += bytes;
	pages->left -= bytes;
	return cut;  // the pages come zeroed
}

static void
node_pages_put(node_pages_t *pages)
{
	for (size_t b = 0; b < pages->blocks.size(); b++)
		memory_pages_put(pages->blocks[b], pages->sizes[b]);
	*pages = node_pages_t{};
}

// Called under the walk's lock: queues what the reading of d found, its
// children to read and, in a tree, its pictures' batches above them, to be
// taken first; the pictures of a directory read alone wait for
// walk_probes_start.
static void
queue_found(walk_t *walk, walk_dir_t *d, const std::vector<walk_dir_t *> &children)
{
	bool batches = walk->recursive && d->kind_start != nullptr && d->kind_start[kind_count] > 0;
	// Children open from d's handle, so that a rename of d while they wait
	// loses none of them, and no path is longer than one name. Past the
	// handles the descriptors allow, a d without batches lets its handle go
	// and its children open from the nearest ancestor still open.
	walk_dir_t *base = d;
	std::string from_base;
	if (!batches && d->parent != nullptr && walk->handles > walk->handles_most) {
		do {
			from_base = base->name + (from_base.empty() ? "" : "/") + from_base;
			base = base->parent;
		} while (base->parent != nullptr && (base->fd < 0 || base->owner != d->owner));
	}
	for (size_t i = children.size(); i-- > 0;) {
		walk_item_t r;
		r.dir = children[i];
		r.base = base;
		r.from_base = from_base.empty() ? children[i]->name : from_base + "/" + children[i]->name;
		push_item(walk, std::move(r));
		base->holds++;
	}
	if (!batches)
		return;
	for (int k = kind_count - 1; k >= 0; k--) {
		for (size_t end = d->kind_start[k + 1] - d->kind_start[k]; end > 0;) {
			size_t first = end > batch_most ? end - batch_most : 0;
			walk_item_t b;
			b.dir = d;
			b.read = false;
			b.kind = k;
			b.first = first;
			b.end = end;
			push_item(walk, std::move(b));
			d->holds++;
			end = first;
		}
	}
}

// Probes the picture of kind name in the directory open on dirfd into
// result, under the crew's rule for descriptors: a probe that fails for
// want of them (not the file's fault) is tried again once another member
// has let one go, and once none is left at work a last time. Returns 0, or
// the error of that last try.
static int
probe_ruled(crew_t *crew, int kind, int dirfd, const char *name, probe_result_t *result)
{
	for (bool last_try = false;;) {
		errno = 0;
		if (probe_picture(kind, dirfd, name, result) == 0) {
			// The date's offset from UTC, which its row asks for later, is
			// looked up now and remembered: the C library answers one thread
			// at a time, and the probes, spread over the files' opens, queue
			// on it far less than the rows, made at once, would.
			file_date(result->mtime);
			return 0;
		}
		int err = errno;
		if (!probe_out_of_own_resources(err)) {
			*result = probe_result_t{};
			result->Invalid = 1;
			return 0;
		}
		if (last_try)
			return err;
		last_try = !crew_wait_for_descriptor(crew);
	}
}

// The kind of the first catalogued pattern that name matches.
static int
kind_of_name(const walk_t *walk, const char *name)
{
	int pattern = dir_pattern_of(name, walk->patterns.data(), walk->patterns.size());
	return pattern < 0 ? -1 : walk->kinds[static_cast<size_t>(pattern)];
}

// Probes picture i of d's list into its record; returns false when the
// walk ends for want of descriptors.
static bool
probe_one(walk_t *walk, crew_t *crew, walk_dir_t *d, int list, size_t i)
{
	size_t at = d->kind_start[list] + i;
	file_node_t *node = d->nodes[at];
	const char *name = node->filename.c_str() + d->prefix.size();
	// Walked as one list, a picture's kind is the one its name matches, as
	// the reading found it: a byte for each of a million records saved.
	int kind = walk->one_list ? kind_of_name(walk, name) : list;
	int err = probe_ruled(crew, kind, d->fd, name, &node->probe);
	if (err == 0)
		return true;
	std::lock_guard<std::mutex> hold(walk->lock);
	starve(walk, node->filename, false, err, i);
	return false;
}

// Probes the pictures of item that the reading of the top has just found.
// One that cannot be probed for want of descriptors gives up the probes
// with the reading: each kind's are made again as its scan comes to it,
// under the scan's own rule, which names the picture that could not be.
static void
probe_found(walker_t *w, crew_t *crew, const walk_item_t *item)
{
	walk_t *walk = w->walk;
	for (size_t i = item->first; i < item->end && !walk->early_failed.load(); i++) {
		const found_t &f = item->found[i];
		if (probe_ruled(crew, f.kind, walk->topfd, f.node->filename.c_str(), &f.node->probe) != 0)
			walk->early_failed.store(true);
	}
}

// Tells a scan that shows the probes of walk_probes that picture i, of the
// batch beginning at first, is probed, and wakes it if it waits for i.
static void
publish(walk_t *walk, size_t i, size_t first)
{
	walk->batch_probed[first / walk->batch_size].store(i + 1 - first);
	if (walk->awaited.load() == i) {
		std::lock_guard<std::mutex> hold(walk->lock);
		walk->probed.notify_all();
	}
}

// Probes the batch of item. A batch taken is probed to its end, though the
// walk ends meanwhile, so that what is probed stays the pictures from the
// first on.
static void
probe_batch(walker_t *w, crew_t *crew, const walk_item_t *item)
{
	walk_t *walk = w->walk;
	walk_dir_t *d = item->dir;
	for (size_t i = item->first; i < item->end; i++) {
		if (!probe_one(walk, crew, d, item->kind, i))
			break;
		if (walk->batch_probed)
			publish(walk, i, item->first);
	}
	std::lock_guard<std::mutex> hold(walk->lock);
	d->holds--;
	let_go(walk, d, w->slot);
}

// Makes count walkers' slots of walk in walkers, each with its stack, for
// a crew of them to run.
static void
seat_walkers(walk_t *walk, std::vector<walker_t> *walkers, int count)
{
	walkers->resize(static_cast<size_t>(count));
	for (size_t s = 0; s < walkers->size(); s++) {
		(*walkers)[s].walk = walk;
		(*walkers)[s].slot = static_cast<int>(s);
	}
	walk->walkers = walkers;
	walk->stacks.resize(walkers->size() + 1);
}

// Runs the walk's items with a crew of members, the caller one of them, and
// hands what the walkers found in to tree.
static void
run_walk(walk_t *walk, int members, tree_t *tree)
{
	std::vector<walker_t> walkers;
	seat_walkers(walk, &walkers, members < 1 ? 1 : members);
	walk->node_pages.resize(walkers.size());
	// Each walker has a slot of its own, read here once the crew is joined.
	crew_t *crew = crew_start(walk_member, walkers.data(), sizeof(walker_t),
	                          static_cast<int>(walkers.size()), crew_opens_files);
	crew_run_slot(crew, 0);
	crew_join(crew);
	walk->walkers = nullptr;
	hand_in(tree, walkers);
}

static void
hand_in(tree_t *tree, const std::vector<walker_t> &walkers)
{
	for (const walker_t &w : walkers) {
		for (int k = 0; k < kind_count; k++)
			tree->found[k] += w.found[k];
		tree->unreadable.insert(tree->unreadable.end(), w.unreadable.begin(), w.unreadable.end());
	}
}

// The runs of kind's records (of every kind, walked as one list, for the
// first kind), one for each directory's, each in the catalogue's order,
// where the directories' lists hold them.
static void
runs_of(walk_t *walk, int kind, runs_t *runs)
{
	if (walk->one_list && kind != 0)
		return;
	// As many runs as directories with records of the kind, and no more room:
	// a tree's every kind has one a directory.
	size_t count = 0;
	for (const walk_dir_t &d : walk->dirs)
		count += d.kind_start != nullptr && d.kind_start[kind_count] > 0 &&
		         (walk->one_list || d.kind_start[kind] < d.kind_start[kind + 1]);
	runs->reserve(count);
	for (walk_dir_t &d : walk->dirs) {
		if (d.kind_start == nullptr)
			continue;
		size_t first = walk->one_list ? 0 : d.kind_start[kind];
		size_t end = walk->one_list ? d.kind_start[kind_count] : d.kind_start[kind + 1];
		if (first >= end)
			continue;
		runs->push_back({d.nodes + first, end - first});
	}
}

void
walk_tree(int topfd, int walkers, const file_id_t *skip, bool one_list, tree_t *tree)
{
	walk_t *walk = new_walk(topfd, true, skip, one_list, tree);
	walk_item_t top;
	top.dir = &walk->dirs.front();
	walk->stacks[0].push_back(top);
	walk->queued = 1;
	int members = walkers < 1 ? 1 : walkers;
	// Each walker holds, at most, a directory being opened, its reading and a
	// picture; the handles held beside those stay within what is left.
	walk->handles_most = descriptors_free(1 << 20) - 3 * members;
	run_walk(walk, members, tree);
	// A directory met again renames the records of every kind at once;
	// otherwise each kind's runs are gathered as it is chained, and let go.
	runs_t runs[kind_count];
	bool at_once = !walk->again.empty();
	for (int k = 0; k < kind_count && at_once; k++)
		runs_of(walk, k, &runs[k]);
	if (at_once)
		name_by_first_paths(walk, runs);
	for (int k = 0; k < kind_count; k++) {
		if (!at_once)
			runs_of(walk, k, &runs[k]);
		tree->pictures[k] = chain_of_runs(&runs[k], members);
	}
	// The records are linked; the directories' lists of them go with the walk.
	delete_walk(walk);
}

void
walk_top(int topfd, const file_id_t *skip, bool probe_now, bool keep_ids, tree_t *tree)
{
	walk_t *walk = new_walk(topfd, false, skip, false, tree);
	walk->keep_ids = keep_ids;
	walk->node_pages.resize(1);
	read_top(walk, probe_now);
	tree->held = walk;
}

// The entries a reading of the top finds a part at a time: few enough that
// the walkers soon have the first to probe, enough that each part is worth
// the walk's lock.
constexpr size_t top_part = 512;

// Reads the top of a directory read alone a part at a time, each picture's
// record made as it is found. With probe_now, once the first part shows
// more to come, a crew of walkers probes each part while the next is read,
// the reading's thread joining them at its end.
static void
read_top(walk_t *walk, bool probe_now)
{
	walk_dir_t *d = &walk->dirs.front();
	std::vector<std::vector<found_t>> parts;
	std::vector<std::vector<file_id_t>> ids;  // where the walk keeps them
	std::vector<dir_entry_t> entries;
	std::vector<walker_t> walkers;
	crew_t *crew = nullptr;
	dir_reading_t *reading = dir_read_start(walk->topfd);
	int read = reading == nullptr ? -1 : 1;
	int err = errno;
	while (read == 1) {
		entries.clear();
		read = dir_read_some(reading, walk->patterns.data(), walk->patterns.size(), false, top_part, &entries);
		err = errno;
		keep_part(walk, &entries, &parts, &ids);
		if (probe_now && crew == nullptr && read == 1)
			crew = start_top_probes(walk, &walkers);
		if (crew != nullptr)
			queue_part(walk, parts.back());
	}
	dir_read_end(reading);
	// The reading's own memory ran out, as any allocation of the run's may:
	// the run ends on that, as it would there.
	if (read == -1 && err == ENOMEM)
		out_of_memory();
	if (read == -1)
		walk->tree->top_errno = err;
	if (crew != nullptr)
		end_top_probes(walk, crew);
	entries = std::vector<dir_entry_t>();
	place_found(walk, &walk->node_pages[0], d, &parts, walk->keep_ids ? &ids : nullptr);
}

// Keeps the pictures of entries, a part of the top's reading, as records
// in a part of their own (and their files in one of ids, where the walk
// keeps them), and counts them.
static void
keep_part(walk_t *walk, std::vector<dir_entry_t> *entries, std::vector<std::vector<found_t>> *parts,
          std::vector<std::vector<file_id_t>> *ids)
{
	parts->emplace_back().reserve(entries->size());
	if (walk->keep_ids)
		ids->emplace_back().reserve(entries->size());
	for (dir_entry_t &e : *entries) {
		if (walk->skip && same_file(e.id, *walk->skip))
			continue;
		if (walk->keep_ids)
			ids->back().push_back(e.id);
		parts->back().push_back(make_found(walk, &walk->dirs.front(), &e));
		walk->tree->found[parts->back().back().kind]++;
	}
}

// Ends the probes with the top's reading, once it has ended: the reading's
// thread probes what is left beside the walkers, and then the records are
// probed unless the probes gave way for want of descriptors.
static void
end_top_probes(walk_t *walk, crew_t *crew)
{
	{
		std::lock_guard<std::mutex> hold(walk->lock);
		walk->in_progress--;  // the reading
		walk->changed.notify_all();
	}
	crew_run_slot(crew, 0);
	crew_join(crew);
	walk->walkers = nullptr;
	walk->dirs.front().probed = !walk->early_failed.load();
}

// Starts the walkers that probe the top's pictures with its reading, as
// many as a large directory's; the reading counts as an item at work, so
// that they wait for its parts until it ends. Returns the crew, whose slot
// 0 is the reading's thread; null when threads do not pay.
static crew_t *
start_top_probes(walk_t *walk, std::vector<walker_t> *walkers)
{
	int n = walk_workers(4096, processor_count(), descriptors_free(walk_workers_most));
	if (n == 0)
		return nullptr;
	seat_walkers(walk, walkers, n + 1);
	walk->in_progress++;
	// Behind the reading, which every one of them waits on for more.
	return crew_start(walk_member, walkers->data(), sizeof(walker_t), n + 1,
	                  crew_opens_files | crew_behind_caller);
}

// Queues the pictures of part, just read, for the walkers, a batch at a time.
static void
queue_part(walk_t *walk, const std::vector<found_t> &part)
{
	std::lock_guard<std::mutex> hold(walk->lock);
	for (size_t first = 0; first < part.size(); first += batch_most) {
		walk_item_t b;
		b.dir = &walk->dirs.front();
		b.read = false;
		b.found = part.data();
		b.first = first;
		b.end = std::min(part.size(), first + batch_most);
		push_item(walk, std::move(b));
		walk->changed.notify_one();
	}
}

void
walk_pass_over(tree_t *tree, const file_id_t &id)
{
	walk_t *walk = tree->held;
	walk_dir_t *top = walk != nullptr ? &walk->dirs.front() : nullptr;
	if (top == nullptr || top->kind_start == nullptr || top->ids == nullptr)
		return;
	// The records kept close up over those dropped, list by list.
	uint32_t to = 0;
	for (int k = 0; k < kind_count; k++) {
		uint32_t first = top->kind_start[k], end = top->kind_start[k + 1];
		top->kind_start[k] = to;
		for (uint32_t i = first; i < end; i++) {
			if (same_file(top->ids[i], id)) {
				delete top->nodes[i];
				tree->found[k]--;
				continue;
			}
			top->nodes[to] = top->nodes[i];
			top->ids[to] = top->ids[i];
			to++;
		}
	}
	top->kind_start[kind_count] = to;
}

void
walk_end(tree_t *tree)
{
	if (tree->held != nullptr)
		delete_walk(tree->held);
	tree->held = nullptr;
}

walk_probes_t *
walk_probes_start(tree_t *tree, int kind, int walkers)
{
	walk_probes_t *probes = new walk_probes_t;
	walk_t *walk = tree->held;
	probes->walk = walk;
	probes->kind = kind;
	walk_dir_t *top = walk != nullptr ? &walk->dirs.front() : nullptr;
	if (top == nullptr || top->kind_start == nullptr || top->kind_start[kind] == top->kind_start[kind + 1])
		return probes;
	probes->count = top->kind_start[kind + 1] - top->kind_start[kind];
	// Probed with the reading: nothing is left to wait for.
	if (top->probed) {
		probes->ready = probes->count;
		return probes;
	}
	probes->members = walkers + 1;
	// Batches: a few for each walker, so that they end together, and the
	// scan sees the pictures probed from the first on.
	size_t size = probes->count / (4 * static_cast<size_t>(probes->members));
	walk->batch_size = size < 1 ? 1 : size > batch_most ? batch_most : size;
	probes->batches = (probes->count + walk->batch_size - 1) / walk->batch_size;
	walk->batch_probed.reset(new std::atomic<size_t>[probes->batches]);
	for (size_t b = probes->batches; b-- > 0;) {
		walk->batch_probed[b].store(0);
		walk_item_t item;
		item.dir = top;
		item.read = false;
		item.kind = kind;
		item.first = b * walk->batch_size;
		item.end = std::min(probes->count, item.first + walk->batch_size);
		push_item(walk, std::move(item));
	}
	seat_walkers(walk, &probes->walkers, probes->members);
	// Slot 0 is the scan's: it works in walk_probes_end, after what it shows.
	probes->crew = crew_start(walk_member, probes->walkers.data(), sizeof(walker_t),
	                          probes->members, crew_opens_files);
	// No thread to wait for: a scan that shows the probes probes each
	// picture as it comes to it.
	probes->alone = crew_started(probes->crew) == 0;
	return probes;
}

size_t
walk_probes_count(const walk_probes_t *probes)
{
	return probes->count;
}

size_t
walk_probes_ready(walk_probes_t *probes)
{
	walk_t *walk = probes->walk;
	while (probes->ready < probes->count && walk->batch_probed) {
		size_t b = probes->ready / walk->batch_size;
		size_t to = b * walk->batch_size + walk->batch_probed[b].load();
		if (to <= probes->ready)
			break;
		probes->ready = to;
	}
	return probes->ready;
}

size_t
walk_probes_wait(walk_probes_t *probes, size_t shown)
{
	walk_t *walk = probes->walk;
	if (probes->alone) {
		if (!probes->taken_all) {
			std::lock_guard<std::mutex> hold(walk->lock);
			walk->stacks[0].clear();
			walk->queued = 0;
			probes->taken_all = true;
		}
		if (probes->ready == shown && shown < probes->count && !walk->stop_seen.load() &&
		    probe_one(walk, probes->crew, &walk->dirs.front(), probes->kind, shown))
			publish(walk, shown, shown / walk->batch_size * walk->batch_size);
		return walk_probes_ready(probes);
	}
	for (;;) {
		size_t ready = walk_probes_ready(probes);
		if (ready > shown || ready == probes->count)
			return ready;
		std::unique_lock<std::mutex> hold(walk->lock);
		walk->awaited.store(shown);
		ready = walk_probes_ready(probes);
		if (ready == shown && !walk->stopping)
			walk->probed.wait(hold);
		walk->awaited.store(SIZE_MAX);
		if (walk->stopping)
			return walk_probes_ready(probes);
	}
}

size_t
walk_probes_end(walk_probes_t *probes, tree_t *tree)
{
	walk_t *walk = probes->walk;
	size_t probed = probes->ready;  // all, when probed with the reading
	if (probes->crew != nullptr) {
		crew_run_slot(probes->crew, 0);
		crew_join(probes->crew);
		walk->walkers = nullptr;
		hand_in(tree, probes->walkers);
		probed = walk_probes_ready(probes);
		walk->batch_probed.reset();
	}
	delete probes;
	return probed;
}

void
walk_chain_held(tree_t *tree, int first, int last, int threads)
{
	walk_t *walk = tree->held;
	if (walk == nullptr)
		return;
	runs_t runs;
	for (int k = first; k <= last; k++) {
		runs_of(walk, k, &runs);
		walk->chained[k] = true;
	}
	tree->pictures[first] = chain_of_runs(&runs, threads);
}

// A directory met under several paths was walked under whichever came
// first; its pictures, and any directory below it that could not be read,
// are named by the first of its paths in the catalogue's order instead.
static void
name_by_first_paths(walk_t *walk, runs_t *runs)
{
	std::map<std::string, std::string> rename;  // walked path -> first path
	for (const auto &a : walk->again) {
		auto it = rename.emplace(a.first, a.first).first;
		if (catalogue_before(a.second, it->second))
			it->second = a.second;
	}
	bool renamed = false;
	for (const auto &r : rename) {
		if (r.first == r.second)
			continue;
		renamed = true;
		std::string from = r.first + "/", to = r.second + "/";
		for (int k = 0; k < kind_count; k++)
			for (run_t &run : runs[k])
				for (size_t i = 0; i < run.size; i++)
					if (run.first[i]->filename.compare(0, from.size(), from) == 0)
						run.first[i]->filename.replace(0, from.size(), to);
		for (unreadable_dir_t &u : walk->tree->unreadable) {
			if (u.path == r.first)
				u.path = r.second;
			else if (u.path.compare(0, from.size(), from) == 0)
				u.path.replace(0, from.size(), to);
		}
	}
	// The runs in order again, once every path is renamed.
	if (renamed)
		for (int k = 0; k < kind_count; k++)
			for (run_t &run : runs[k])
				std::sort(run.first, run.first + run.size, node_before);
}

namespace {

// One part of a merge side by side: the parts from[r] to to[r] of each
// run r, merged into chain.
struct merge_slot_t {
	const runs_t *runs = nullptr;
	bool in_order = false;                  // the runs follow one another: link, not merge
	size_t from_run = 0, to_run = 0;        // in order: the runs of this part
	// Else: the part's records of every run are those not before from and
	// before to (null: from the first, to the last).
	const file_node_t *from = nullptr, *to = nullptr;
	tree_chain_t chain;
};

}  // namespace

static void join_following(runs_t *runs, std::vector<std::vector<file_node_t *>> *joined,
                           std::vector<const file_node_t *> *samples);
static tree_chain_t parts_in_turn(std::vector<merge_slot_t> *merged);

static void
merge_member(crew_t *, void *slot)
{
	merge_slot_t *m = static_cast<merge_slot_t *>(slot);
	if (m->in_order)
		link_part(*m->runs, m->from_run, m->to_run, &m->chain);
	else
		merge_part(*m->runs, m->from, m->to, &m->chain);
}

// Merges the records of the runs not before from and before to (null:
// from each run's first, to its last) into the chain part, through the
// records' next and prior links, marking its stretches (all null and empty
// when there are none). Each part finds its own cuts of the runs, side by
// side with the others, and holds a cursor only for a run it has records
// of: the runs of a tree are its directories, each in few parts.
static void
merge_part(const runs_t &runs, const file_node_t *from, const file_node_t *to, tree_chain_t *part)
{
	*part = tree_chain_t{};
	size_t merged = 0;
	// The next record of each run, in a heap whose top is the first of them.
	struct cursor_t {
		size_t run, next, end;
	};
	auto later = [&](const cursor_t &a, const cursor_t &b) {
		return node_before(runs[b.run].first[b.next], runs[a.run].first[a.next]);
	};
	std::vector<cursor_t> heads;
	for (size_t r = 0; r < runs.size(); r++) {
		file_node_t **first = runs[r].first, **last = first + runs[r].size;
		size_t lo = from == nullptr ? 0 : static_cast<size_t>(std::lower_bound(first, last, from, node_before) - first);
		size_t hi = to == nullptr ? runs[r].size
		                          : static_cast<size_t>(std::lower_bound(first + lo, last, to, node_before) - first);
		if (lo < hi)
			heads.push_back({r, lo, hi});
	}
	std::make_heap(heads.begin(), heads.end(), later);
	while (!heads.empty()) {
		std::pop_heap(heads.begin(), heads.end(), later);
		cursor_t &at = heads.back();
		file_node_t *node = runs[at.run].first[at.next];
		node->next = nullptr;
		node->prior = part->tail;
		if (merged++ % catalogue_stretch == 0)
			part->stretches.push_back(node);
		(part->tail != nullptr ? part->tail->next : part->head) = node;
		part->tail = node;
		if (++at.next < at.end)
			std::push_heap(heads.begin(), heads.end(), later);
		else
			heads.pop_back();
	}
}

// Merges the sorted runs into one chain, which it returns; the runs are
// emptied, the lists they lie in left as they were, to be released with
// them. When each run follows the one before it, once they are in the
// order of their first records (the directories of a tree whose pictures
// lie in its leaves, the batches of one directory), the chain is the runs
// linked one after the other, in as many parts side by side as there are
// threads, so many runs to each. Otherwise the runs that follow one another
// are joined, and the merge goes in parts side by side cut at records
// sampled from them, every run's records before a cut going to the parts
// before it.
static tree_chain_t
chain_of_runs(runs_t *runs, int threads)
{
	std::sort(runs->begin(), runs->end(), [](const run_t &a, const run_t &b) {
		return node_before(a.first[0], b.first[0]);
	});
	bool in_order = true;
	size_t total = 0;
	for (size_t r = 0; r < runs->size(); r++) {
		const run_t &run = (*runs)[r], &before = (*runs)[r > 0 ? r - 1 : 0];
		total += run.size;
		if (r > 0 && node_before(run.first[0], before.first[before.size - 1]))
			in_order = false;
	}
	// Linking is a step a record, a part's worth a thread from tens of
	// thousands of records on, and no more parts than runs, which are
	// linked whole; merging takes more, from thousands on.
	size_t parts = 1;
	if (threads > 1 && in_order)
		parts = std::max<size_t>(1, std::min({static_cast<size_t>(threads), runs->size(), total / 16384 + 1}));
	else if (threads > 1 && total >= 4096)
		parts = static_cast<size_t>(threads);
	std::vector<std::vector<file_node_t *>> joined;
	std::vector<const file_node_t *> samples;
	if (!in_order)
		join_following(runs, &joined, &samples);
	// Part c's records are those not before splitter c, and before the next.
	std::vector<merge_slot_t> merged(parts);
	for (size_t c = 0; c < parts; c++) {
		merged[c].runs = runs;
		merged[c].in_order = in_order;
		merged[c].from_run = runs->size() * c / parts;
		merged[c].to_run = runs->size() * (c + 1) / parts;
		if (!in_order) {
			merged[c].from = c == 0 ? nullptr : samples[samples.size() * c / parts];
			merged[c].to = c + 1 == parts ? nullptr : samples[samples.size() * (c + 1) / parts];
		}
	}
	// Each part is made into its own slot; the caller makes the first.
	crew_t *crew = crew_start(merge_member, merged.data(), sizeof(merge_slot_t),
	                          static_cast<int>(parts), 0);
	crew_run_slot(crew, 0);
	crew_join(crew);
	runs->clear();
	runs->shrink_to_fit();
	return parts_in_turn(&merged);
}

// Joins the runs, in the order of their first records, that follow one
// another, into the lists of joined, which the runs then point into; and
// samples of their records, sorted, to cut a merge of them at.
static void
join_following(runs_t *runs, std::vector<std::vector<file_node_t *>> *joined,
               std::vector<const file_node_t *> *samples)
{
	for (const run_t &run : *runs) {
		if (joined->empty() || node_before(run.first[0], joined->back().back()))
			joined->emplace_back();
		joined->back().insert(joined->back().end(), run.first, run.first + run.size);
	}
	runs->clear();
	for (std::vector<file_node_t *> &j : *joined)
		runs->push_back({j.data(), j.size()});
	for (const run_t &run : *runs)
		for (size_t s = 1; s <= 16; s++)
			samples->push_back(run.first[run.size * s / 17]);
	std::sort(samples->begin(), samples->end(), node_before);
}

// The chains of the parts of a merge, one after the other.
static tree_chain_t
parts_in_turn(std::vector<merge_slot_t> *merged)
{
	tree_chain_t chain;
	for (merge_slot_t &m : *merged) {
		tree_chain_t &part = m.chain;
		if (part.head == nullptr)
			continue;
		if (chain.tail != nullptr)
			chain.tail->next = part.head;
		else
			chain.head = part.head;
		part.head->prior = chain.tail;
		chain.tail = part.tail;
		chain.stretches.insert(chain.stretches.end(), part.stretches.begin(), part.stretches.end());
	}
	return chain;
}

// Links the runs from to to (not its own), in order, into the chain part,
// marking its stretches.
static void
link_part(const runs_t &runs, size_t from, size_t to, tree_chain_t *part)
{
	*part = tree_chain_t{};
	size_t linked = 0;
	for (size_t r = from; r < to; r++) {
		for (size_t i = 0; i < runs[r].size; i++) {
			file_node_t *node = runs[r].first[i];
			node->next = nullptr;
			node->prior = part->tail;
			if (linked++ % catalogue_stretch == 0)
				part->stretches.push_back(node);
			(part->tail != nullptr ? part->tail->next : part->head) = node;
			part->tail = node;
		}
	}
}

namespace {

// One part of the measure of the widest name: names from one list, or the
// stretches first to end of a chain.
struct widest_slot_t {
	file_node_t *const *names = nullptr;
	const tree_chain_t *chain = nullptr;
	size_t first = 0, end = 0;
	const out_stream_t *out = nullptr;
	size_t widest = 0;
};

}  // namespace

static void
widest_member(crew_t *, void *slot)
{
	widest_slot_t *m = static_cast<widest_slot_t *>(slot);
	m->widest = 0;
	if (m->names != nullptr) {
		for (size_t i = m->first; i < m->end; i++)
			m->widest = std::max(m->widest, name_columns(m->names[i]->filename, m->out));
		return;
	}
	const tree_chain_t *chain = m->chain;
	const file_node_t *stop = m->end < chain->stretches.size() ? chain->stretches[m->end] : nullptr;
	for (const file_node_t *node = chain->stretches[m->first]; node != stop; node = node->next)
		m->widest = std::max(m->widest, name_columns(node->filename, m->out));
}

size_t
walk_widest_name(const tree_t *tree, const out_stream_t *out)
{
	// Each list of names or chain is measured in as many parts as there are
	// processors, side by side, each part into its slot.
	size_t parts_most = static_cast<size_t>(processor_count());
	const walk_t *walk = tree->held;
	const walk_dir_t *top = walk != nullptr ? &walk->dirs.front() : nullptr;
	size_t widest = 0;
	for (int k = 0; k < kind_count; k++) {
		std::vector<widest_slot_t> parts;
		// A directory read alone holds a kind's records until its chain takes them.
		bool held = top != nullptr && top->kind_start != nullptr && !walk->chained[k];
		file_node_t *const *names = held ? top->nodes : nullptr;
		size_t names_first = held ? top->kind_start[k] : 0;
		const tree_chain_t &chain = tree->pictures[k];
		size_t n = held ? top->kind_start[k + 1] - top->kind_start[k] : chain.stretches.size();
		// A part of names is worth a thread from many thousand names on.
		size_t count = names != nullptr ? std::min(parts_most, n / 16384 + 1) : std::min(n, parts_most);
		for (size_t p = 0; p < count; p++) {
			widest_slot_t part;
			part.names = names;
			part.chain = &chain;
			part.first = (names != nullptr ? names_first : 0) + n * p / count;
			part.end = (names != nullptr ? names_first : 0) + n * (p + 1) / count;
			part.out = out;
			parts.push_back(part);
		}
		if (parts.empty() || n == 0)
			continue;
		crew_t *crew = crew_start(widest_member, parts.data(), sizeof(widest_slot_t),
		                          static_cast<int>(parts.size()), 0);
		crew_run_slot(crew, 0);
		crew_join(crew);
		for (const widest_slot_t &part : parts)
			widest = std::max(widest, part.widest);
	}
	return widest;
}
