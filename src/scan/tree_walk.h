// The walk of a tree of directories: every directory below the top read
// side by side by a few walkers, each picture probed as it is found. The
// walkers make the records; the scan takes them, sorted, once the walk is
// done.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "file_node.h"
#include "host/file_id.h"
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

struct tree_t {
	// The pictures of each kind, or, walked as one list, of every kind in
	// the first chain.
	tree_chain_t pictures[kind_count];
	size_t found[kind_count] = {};  // the pictures of each kind
	std::vector<unreadable_dir_t> unreadable;  // in no order
	int top_errno = 0;       // why the top itself could not be read in full; 0 when it was
	bool out_of_descriptors = false;  // the walk ended for want of descriptors
	std::string starved_name;          // then: the file or directory it could not open
	bool starved_dir = false;          // that was a directory ("" the top)
	int starved_errno = 0;
};

// Walks the tree below the directory open on topfd with up to walkers
// threads (0: the calling thread alone). Directories are every entry that is
// a directory itself, whose name does not begin with a full stop, at any
// depth; a symbolic link to a directory is never followed, and a directory
// met again by another path (the same device and inode) is walked once, and
// its pictures named by the first of its paths in the catalogue's order.
// The report file (skip, when not null) is never among the pictures. With
// one_list the kinds are merged into one chain, as a report of every kind
// in one list lists them: a tree holds every path once, so a name's place
// does not depend on its kind.
void walk_tree(int topfd, int walkers, const file_id_t *skip, bool one_list, tree_t *tree);
