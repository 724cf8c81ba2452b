// The walk: the directories of a scan read by a crew, and each kind's
// pictures probed and sorted into its chain. A tree is walked whole, every
// picture probed as it is found; a directory read alone keeps its pictures
// for the probes of each kind when the scan comes to it. The walkers make
// the records; the scan takes the chains.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "file_node.h"
#include "host/file_id.h"
#include "host/out_stream.h"
#include "scan.h"

// The records of a walk, probed, named by their paths from the top, in the
// catalogue's order: a chain through their next and prior links, no list of
// them beside it, so that a million records cost nothing more; and the
// first record of each of its stretches, as the catalogue keeps them, for
// walks of it side by side.
struct tree_chain_t {
	file_node_t *head = nullptr;
	file_node_t *tail = nullptr;
	std::vector<file_node_t *> stretches;  // in order, the first being head
};

struct walk_t;

struct tree_t {
	// The pictures of each kind, or, walked as one list, of every kind in
	// the first chain.
	tree_chain_t pictures[kind_count];
	size_t found[kind_count] = {};  // the pictures of each kind, probed or held
	std::vector<unreadable_dir_t> unreadable;  // in no order
	int top_errno = 0;       // why the top itself could not be read in full; 0 when it was
	bool out_of_descriptors = false;  // the walk ended for want of descriptors
	std::string starved_name;          // then: the file or directory it could not open
	bool starved_dir = false;          // that was a directory ("" the top)
	int starved_errno = 0;
	walk_t *held = nullptr;  // a directory read alone: its pictures, until walk_end
};

// How many walkers to start for that many pictures (or a tree's, as many as
// for a large directory) on that many processors with that many
// descriptors free; 0 where threads cannot pay and the scan works alone.
int walk_workers(size_t pictures, int processors, int descriptors_free);

// The most walkers of one walk.
constexpr int walk_workers_most = 32;

// Walks the tree below the directory open on topfd with up to walkers
// threads (0: the calling thread alone), probing every picture as it is
// found. Directories are every entry that is a directory itself, whose name
// does not begin with a full stop, at any depth, each opened from its
// parent's handle; a symbolic link to a directory is never followed, and a
// directory met again by another path (the same device and inode) is walked
// once, and its pictures named by the first of its paths in the catalogue's
// order. The report file (skip, when not null) is never among the pictures.
// With one_list the kinds are merged into one chain, as a report of every
// kind in one list lists them: a tree holds every path once, so a name's
// place does not depend on its kind.
void walk_tree(int topfd, int walkers, const file_id_t *skip, bool one_list, tree_t *tree);

// Reads the directory open on topfd alone, as a walk of one directory
// reads it, and keeps its pictures' records of each kind, sorted, for
// walk_probes_start; topfd stays the base they are opened from until
// walk_end. With probe_now a large directory's pictures are probed as the
// reading finds them, by walkers side by side with it, and walk_probes_start
// finds them probed; else each kind's wait for its probes. With keep_ids
// each picture's file is kept for walk_pass_over.
void walk_top(int topfd, const file_id_t *skip, bool probe_now, bool keep_ids, tree_t *tree);

struct walk_probes_t;

// Starts up to walkers threads probing the held pictures of kind (none
// after walk_tree) in the catalogue's order, a batch at a time. With none
// started, walk_probes_wait probes each picture itself.
walk_probes_t *walk_probes_start(tree_t *tree, int kind, int walkers);

// The held pictures of the probes' kind.
size_t walk_probes_count(const walk_probes_t *probes);

// How many of them, from the first, are probed: without waiting.
size_t walk_probes_ready(walk_probes_t *probes);

// Waits until more than shown of them, from the first, are probed, or the
// probes end for want of descriptors; returns how many are.
size_t walk_probes_wait(walk_probes_t *probes, size_t shown);

// Waits for the probes to end (the caller's thread probing what is left);
// returns how many, from the first, were probed: all, unless the probes
// ended for want of descriptors (tree->out_of_descriptors).
size_t walk_probes_end(walk_probes_t *probes, tree_t *tree);

// Makes one chain of the held pictures of the kinds first to last, each
// kind's probes ended, in tree->pictures[first], in the catalogue's order:
// a kind's own (first == last), or every kind's, as a report of them all in
// one list lists them, their lists merged side by side by up to threads
// threads. The chain owns its records from then on; those of a kind no
// chain took go with walk_end.
void walk_chain_held(tree_t *tree, int first, int last, int threads);

// The columns (as name_columns measures them on out) of the widest name of
// the pictures walked, held or in the chains.
size_t walk_widest_name(const tree_t *tree, const out_stream_t *out);

// Drops the picture whose file is id from what walk_top held with
// keep_ids, if it is among them.
void walk_pass_over(tree_t *tree, const file_id_t &id);

// Releases what walk_top held.
void walk_end(tree_t *tree);
