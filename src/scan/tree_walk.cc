// The tree walk. One mutex guards the walk's shared state: the directories
// waiting to be read, how many walkers are reading one, the directories
// seen, the handles held for the directories still to be opened in them,
// and what the walkers hand in at their end. Reading a directory and
// probing its pictures run outside it, each walker on its own directory.
// Every directory is opened by its name in its parent's open handle, so no
// path from the top is ever too long or goes stale when a directory above
// is renamed. A walker's handles are in its own descriptor table: each
// walker reads first the directories it found itself, from the handles it
// holds, and takes another's only when it has none left, opening it then by
// the names from the top's handle, which every table has.
#include "scan/tree_walk.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "catalogue.h"
#include "failure.h"
#include "host/dir_read.h"
#include "host/own_files.h"
#include "host/processors.h"
#include "side_by_side.h"

namespace {

// A directory of the walk, from when it is found until the last directory
// in it has been opened. Its parent lives as long as it does, so that a
// handle let go can be had again by the names from an open one above.
struct dir_node_t {
	std::shared_ptr<dir_node_t> parent;  // null for the top
	std::string name;                    // its name in the parent
	std::string path;                    // from the top ("" the top); dropped once read
	int fd = -1;                         // open while directories in it wait to be opened
	int owner = -1;                      // the walker in whose table fd is; -1 for the top's
	size_t children_left = 0;            // directories in it not yet opened
};
typedef std::shared_ptr<dir_node_t> dir_ptr;

// What the walkers found of one kind: a run of records each, each run in
// the catalogue's order.
typedef std::vector<std::vector<file_node_t *>> runs_t;

struct walk_t {
	int topfd = -1;
	const file_id_t *skip = nullptr;
	bool one_list = false;  // every kind's records go in the first runs
	std::vector<const char *> patterns;  // the names of the catalogued kinds' pictures
	std::vector<int> kinds;              // the kind of each pattern
	tree_t *tree = nullptr;

	std::mutex lock;
	std::condition_variable changed;     // a directory was queued or finished, or the walk ended
	// Directories to read, found by each walker, the last found first.
	std::vector<std::deque<dir_ptr>> pending;
	size_t pending_count = 0;
	std::vector<std::vector<dir_ptr>> held;  // each walker's directories with a handle open
	std::vector<long> tids;               // each walker's thread, whose table /proc shows
	size_t held_count = 0;                // handles held for directories' subdirectories
	size_t hold_most = 0;                 // and the most of them the free descriptors allow
	int reading = 0;                      // walkers reading a directory now
	int starved = 0;                      // of them, those waiting for another to end one
	size_t finished = 0;                  // directories read to their end
	bool stopping = false;                // the walk ends early
	// Every directory read, by identity, with the path it was read under;
	// and every other path met for one of them.
	std::map<std::pair<uint64_t, uint64_t>, std::string> seen;
	std::vector<std::pair<std::string, std::string>> again;  // (walked path, other path)
	runs_t runs[kind_count];
};

struct walker_found_t {
	std::vector<file_node_t *> pictures[kind_count];
	std::vector<unreadable_dir_t> unreadable;
	std::vector<dir_ptr> dirs;  // directories found in the one being read
};

}  // namespace

static void run_walker(walk_t *walk, int me, bool own_files);
static void read_one(walk_t *walk, const dir_ptr &node, int me, walker_found_t *found);
static int open_in_parent(walk_t *walk, dir_node_t *node, int me);
static void child_opened(walk_t *walk, dir_node_t *parent, int me);
static void children_found(walk_t *walk, const dir_ptr &node, int me, int fd, size_t children);
static void let_go(walk_t *walk, int me, bool all);
static bool wait_for_another(walk_t *walk, const std::string &name, bool is_dir, int err);
static void name_by_first_paths(walk_t *walk);
static tree_chain_t merge_runs(runs_t *runs, int threads);
static void merge_part(const runs_t &runs, const std::vector<size_t> &from,
                       const std::vector<size_t> &to, tree_chain_t *part);
static bool node_before(const file_node_t *a, const file_node_t *b);

static bool
node_before(const file_node_t *a, const file_node_t *b)
{
	return catalogue_before(a->filename, b->filename);
}

// Called with the lock held by a walker that the program's own limits stop
// (out of descriptors or kernel memory). Waits until another walker has
// ended a directory, and so let its descriptors go; returns true then, to
// try again. With no other walker at work, nothing will free any: the walk
// ends, and says why.
static bool
wait_for_another(walk_t *walk, const std::string &name, bool is_dir, int err)
{
	std::unique_lock<std::mutex> hold(walk->lock, std::adopt_lock);
	size_t seen = walk->finished;
	walk->starved++;
	walk->changed.notify_all();
	walk->changed.wait(hold, [&] {
		return walk->finished != seen || walk->reading == walk->starved || walk->stopping;
	});
	walk->starved--;
	bool again = walk->finished != seen && !walk->stopping;
	if (!again && !walk->stopping) {
		walk->stopping = true;
		walk->tree->out_of_descriptors = true;
		walk->tree->starved_name = name;
		walk->tree->starved_dir = is_dir;
		walk->tree->starved_errno = err;
		walk->changed.notify_all();
	}
	hold.release();
	return again;
}

// Opens the directory of node in its parent's handle: where walker me holds
// that, directly; where another walker does, through that walker's table as
// /proc shows it (the handle stays open until this open is counted); else
// by the names from the nearest directory above whose handle it holds, or
// from the top's. Returns the descriptor, or -1 with errno set.
static int
open_in_parent(walk_t *walk, dir_node_t *node, int me)
{
	std::vector<dir_node_t *> down = {node};
	int fd;
	long their_tid = 0;
	int their_fd = -1;
	{
		std::lock_guard<std::mutex> hold(walk->lock);
		dir_node_t *parent = node->parent.get();
		if (parent->fd >= 0 && parent->owner != me && parent->owner != -1) {
			their_tid = walk->tids[static_cast<size_t>(parent->owner)];
			their_fd = parent->fd;
		}
		dir_node_t *open = parent;
		for (; open->fd < 0 || (open->owner != me && open->owner != -1); open = open->parent.get())
			down.push_back(open);
		fd = open->fd;
	}
	if (their_fd >= 0) {
		int parent_fd = dir_open_theirs(their_tid, their_fd);
		if (parent_fd >= 0) {
			int child = dir_open_at(parent_fd, node->name.c_str());
			int err = errno;
			dir_close(parent_fd);
			errno = err;
			return child;
		}
	}
	// The handles above are the walker's own or the top's: no other
	// walker closes them meanwhile.
	int base = fd;
	for (auto it = down.rbegin(); it != down.rend(); ++it) {
		int next = dir_open_at(fd, (*it)->name.c_str());
		int err = errno;
		if (fd != base)
			dir_close(fd);
		if (next < 0) {
			errno = err;
			return -1;
		}
		fd = next;
	}
	return fd;
}

// One directory in parent has been opened by walker me, or given up; once
// the last has, the handle of the parent goes, closed by its own walker.
static void
child_opened(walk_t *walk, dir_node_t *parent, int me)
{
	std::lock_guard<std::mutex> hold(walk->lock);
	parent->children_left--;
	if (parent->owner == me)
		let_go(walk, me, false);
}

// Closes the handles walker me holds of directories whose subdirectories
// have all been opened, or all of them; called with the lock held.
static void
let_go(walk_t *walk, int me, bool all)
{
	std::vector<dir_ptr> &mine = walk->held[static_cast<size_t>(me)];
	size_t kept = 0;
	for (size_t i = 0; i < mine.size(); i++) {
		if (!all && mine[i]->children_left > 0) {
			mine[kept++] = std::move(mine[i]);
			continue;
		}
		dir_close(mine[i]->fd);
		mine[i]->fd = -1;
		walk->held_count--;
	}
	mine.resize(kept);
}

// The directory of node, read by walker me and open on fd, has children
// directories in it: its handle is kept for their opens while the free
// descriptors allow, else let go.
static void
children_found(walk_t *walk, const dir_ptr &node, int me, int fd, size_t children)
{
	if (node->parent == nullptr)
		return;  // the top's handle is its caller's, open to the end
	std::lock_guard<std::mutex> hold(walk->lock);
	node->children_left = children;
	if (children > 0 && walk->held_count < walk->hold_most) {
		node->fd = fd;
		node->owner = me;
		walk->held_count++;
		walk->held[static_cast<size_t>(me)].push_back(node);
	} else {
		dir_close(fd);
	}
}

// Reads the directory of node (the top when it has no parent): its
// pictures probed into found, its directories listed for the walk.
static void
read_one(walk_t *walk, const dir_ptr &node, int me, walker_found_t *found)
{
	const std::string path = std::move(node->path);
	node->path.clear();
	node->path.shrink_to_fit();
	int fd = walk->topfd;
	if (node->parent != nullptr) {
		for (;;) {
			fd = open_in_parent(walk, node.get(), me);
			if (fd >= 0)
				break;
			int err = errno;
			walk->lock.lock();
			bool again = probe_out_of_own_resources(err) && wait_for_another(walk, path, true, err);
			walk->lock.unlock();
			if (!again) {
				if (!probe_out_of_own_resources(err))
					found->unreadable.push_back({path, err});
				child_opened(walk, node->parent.get(), me);
				return;
			}
		}
		child_opened(walk, node->parent.get(), me);
	}
	file_id_t id;
	if (dir_id(fd, &id) == 0) {
		std::lock_guard<std::mutex> hold(walk->lock);
		auto known = walk->seen.emplace(std::make_pair(id.dev, id.ino), path);
		if (!known.second) {
			walk->again.push_back({known.first->second, path});
			if (node->parent != nullptr)
				dir_close(fd);
			return;
		}
	}
	std::vector<dir_entry_t> entries;
	int read;
	for (;;) {
		read = dir_read(fd, walk->patterns.data(), walk->patterns.size(), true, &entries);
		int err = errno;
		// The reading's own memory ran out, as any allocation of the run's
		// may: the run ends on that, as it would there.
		if (read == -1 && err == ENOMEM)
			out_of_memory();
		if (read == 0 || !probe_out_of_own_resources(err) || !entries.empty())
			break;
		walk->lock.lock();
		bool again = wait_for_another(walk, path, true, err);
		walk->lock.unlock();
		if (!again) {
			if (node->parent != nullptr)
				dir_close(fd);
			return;
		}
	}
	if (read == -1) {
		if (node->parent == nullptr)
			walk->tree->top_errno = errno;
		else
			found->unreadable.push_back({path, errno});
	}
	std::string prefix = path.empty() ? "" : path + "/";
	size_t dirs_before = found->dirs.size();
	for (dir_entry_t &e : entries) {
		if (e.type == entry_directory) {
			dir_ptr child = std::make_shared<dir_node_t>();
			child->name = e.name;
			child->path = prefix + e.name;
			found->dirs.push_back(std::move(child));
			continue;
		}
		if (walk->skip && e.id.dev == walk->skip->dev && e.id.ino == walk->skip->ino)
			continue;
		int kind = walk->kinds[static_cast<size_t>(e.pattern)];
		file_node_t *node_found = new file_node_t;
		for (;;) {
			errno = 0;
			if (probe_picture(kind, fd, e.name.c_str(), &node_found->probe) == 0)
				break;
			int err = errno;
			if (!probe_out_of_own_resources(err)) {
				node_found->probe = probe_result_t{};
				node_found->probe.Invalid = 1;
				break;
			}
			walk->lock.lock();
			bool again = wait_for_another(walk, prefix + e.name, false, err);
			walk->lock.unlock();
			if (!again) {
				delete node_found;
				found->dirs.resize(dirs_before);
				if (node->parent != nullptr)
					dir_close(fd);
				return;
			}
		}
		// Exactly as long as it is: a million paths cost no spare bytes.
		node_found->filename.reserve(prefix.size() + e.name.size());
		node_found->filename.append(prefix).append(e.name);
		found->pictures[kind].push_back(node_found);
	}
	children_found(walk, node, me, fd, found->dirs.size() - dirs_before);
}

static void
run_walker(walk_t *walk, int me, bool own_files)
{
	// The walker's opens and closes touch its own table alone; the top's
	// descriptor, open before, is in it too.
	if (own_files && own_files_wanted)
		own_files_take();
	walker_found_t found;
	std::unique_lock<std::mutex> hold(walk->lock);
	walk->tids[static_cast<size_t>(me)] = dir_thread_id();
	std::deque<dir_ptr> &mine = walk->pending[static_cast<size_t>(me)];
	for (;;) {
		walk->changed.wait(hold, [&] {
			return walk->stopping || walk->pending_count > 0 || walk->reading == 0;
		});
		if (walk->stopping || walk->pending_count == 0)
			break;
		// Its own last found first, whose parents' handles it holds and
		// which keep the handles held those on the way down; else the
		// oldest of another's, nearest the top.
		dir_ptr node;
		if (!mine.empty()) {
			node = std::move(mine.back());
			mine.pop_back();
		} else {
			for (std::deque<dir_ptr> &other : walk->pending)
				if (!other.empty()) {
					node = std::move(other.front());
					other.pop_front();
					break;
				}
		}
		walk->pending_count--;
		walk->reading++;
		hold.unlock();
		found.dirs.clear();
		read_one(walk, node, me, &found);
		hold.lock();
		walk->reading--;
		walk->finished++;
		walk->pending_count += found.dirs.size();
		for (dir_ptr &d : found.dirs) {
			d->parent = node;
			mine.push_back(std::move(d));
		}
		found.dirs.clear();
		node.reset();
		walk->changed.notify_all();
	}
	// The walk is over, or ends early: every handle this walker holds goes.
	let_go(walk, me, true);
	// What this walker found joins the tree, sorted here, beside the other
	// walkers sorting theirs.
	hold.unlock();
	for (std::vector<file_node_t *> &run : found.pictures) {
		std::sort(run.begin(), run.end(), node_before);
		run.shrink_to_fit();
	}
	hold.lock();
	for (int k = 0; k < kind_count; k++) {
		walk->tree->found[k] += found.pictures[k].size();
		if (!found.pictures[k].empty())
			walk->runs[walk->one_list ? 0 : k].push_back(std::move(found.pictures[k]));
	}
	walk->tree->unreadable.insert(walk->tree->unreadable.end(), found.unreadable.begin(),
	                              found.unreadable.end());
	walk->changed.notify_all();
}

// A directory met under several paths was walked under whichever came
// first; its pictures, and any directory below it that could not be read,
// are named by the first of its paths in the catalogue's order instead.
static void
name_by_first_paths(walk_t *walk)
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
		for (runs_t &kind : walk->runs)
			for (std::vector<file_node_t *> &run : kind)
				for (file_node_t *n : run)
					if (n->filename.compare(0, from.size(), from) == 0)
						n->filename.replace(0, from.size(), to);
		for (unreadable_dir_t &u : walk->tree->unreadable) {
			if (u.path == r.first)
				u.path = r.second;
			else if (u.path.compare(0, from.size(), from) == 0)
				u.path.replace(0, from.size(), to);
		}
	}
	// The runs in order again, once every path is renamed.
	if (renamed)
		for (runs_t &kind : walk->runs)
			for (std::vector<file_node_t *> &run : kind)
				std::sort(run.begin(), run.end(), node_before);
}

void
walk_tree(int topfd, int walkers, const file_id_t *skip, bool one_list, tree_t *tree)
{
	walk_t walk;
	walk.topfd = topfd;
	walk.skip = skip;
	walk.one_list = one_list;
	walk.tree = tree;
	catalogued_patterns(&walk.patterns, &walk.kinds);
	dir_ptr top = std::make_shared<dir_node_t>();
	top->fd = topfd;
	size_t tables = static_cast<size_t>(walkers > 0 ? walkers : 1);
	walk.pending.resize(tables);
	walk.held.resize(tables);
	walk.tids.resize(tables);
	walk.pending[0].push_back(std::move(top));
	walk.pending_count = 1;
	// Each walker needs three descriptors of its own (its directory, the
	// reading of it, a picture); what is left may hold directories open.
	int spare = descriptors_free(1 << 20) - 3 * (walkers > 0 ? walkers : 1);
	walk.hold_most = spare > 0 ? static_cast<size_t>(spare) : 0;
	std::vector<std::thread> threads;
	for (int w = 0; w < walkers; w++) {
		// A thread the system will not give is one walker fewer.
		try {
			threads.emplace_back(run_walker, &walk, w, true);
		} catch (const std::system_error &) {
			break;
		}
	}
	if (threads.empty())
		run_walker(&walk, 0, false);
	for (std::thread &t : threads)
		t.join();
	walk.pending.clear();
	name_by_first_paths(&walk);
	for (int k = 0; k < kind_count; k++)
		tree->pictures[k] = merge_runs(&walk.runs[k], walkers);
}

// Merges the parts of the runs from[r] to to[r] (each run r) into the chain
// part, through the records' next and prior links, marking its stretches
// (all null and empty when the parts are).
static void
merge_part(const runs_t &runs, const std::vector<size_t> &from, const std::vector<size_t> &to,
           tree_chain_t *part)
{
	*part = tree_chain_t{};
	size_t merged = 0;
	// The next record of each run, in a heap whose top is the first of them.
	struct cursor_t {
		size_t run, next;
	};
	auto later = [&](const cursor_t &a, const cursor_t &b) {
		return node_before(runs[b.run][b.next], runs[a.run][a.next]);
	};
	std::vector<cursor_t> heads;
	for (size_t r = 0; r < runs.size(); r++)
		if (from[r] < to[r])
			heads.push_back({r, from[r]});
	std::make_heap(heads.begin(), heads.end(), later);
	while (!heads.empty()) {
		std::pop_heap(heads.begin(), heads.end(), later);
		cursor_t &at = heads.back();
		file_node_t *node = runs[at.run][at.next];
		node->next = nullptr;
		node->prior = part->tail;
		if (merged++ % catalogue_stretch == 0)
			part->stretches.push_back(node);
		(part->tail != nullptr ? part->tail->next : part->head) = node;
		part->tail = node;
		if (++at.next < to[at.run])
			std::push_heap(heads.begin(), heads.end(), later);
		else
			heads.pop_back();
	}
}

// Merges the sorted runs into one chain, which it returns, in as many parts
// side by side as there are threads: the parts are cut at records sampled
// from the runs, every run's records before a cut going to the parts before
// it. The runs are emptied.
static tree_chain_t
merge_runs(runs_t *runs, int threads)
{
	size_t total = 0;
	for (const std::vector<file_node_t *> &run : *runs)
		total += run.size();
	size_t parts = threads > 1 && total >= 4096 ? static_cast<size_t>(threads) : 1;
	std::vector<const file_node_t *> samples;
	for (const std::vector<file_node_t *> &run : *runs)
		for (size_t s = 1; s <= 16; s++)
			if (!run.empty())
				samples.push_back(run[run.size() * s / 17]);
	std::sort(samples.begin(), samples.end(), node_before);
	// Cut c of each run: its first record not before the part's splitter.
	std::vector<std::vector<size_t>> cuts(parts + 1, std::vector<size_t>(runs->size()));
	for (size_t r = 0; r < runs->size(); r++) {
		const std::vector<file_node_t *> &run = (*runs)[r];
		cuts[0][r] = 0;
		cuts[parts][r] = run.size();
		for (size_t c = 1; c < parts; c++) {
			const file_node_t *splitter = samples[samples.size() * c / parts];
			cuts[c][r] = static_cast<size_t>(
				std::lower_bound(run.begin(), run.end(), splitter, node_before) - run.begin());
		}
	}
	std::vector<tree_chain_t> merged(parts);
	side_by_side(parts, [&](size_t c) { merge_part(*runs, cuts[c], cuts[c + 1], &merged[c]); });
	runs->clear();
	runs->shrink_to_fit();
	// The parts one after the other.
	tree_chain_t chain;
	for (tree_chain_t &part : merged) {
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
