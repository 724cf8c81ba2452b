// The walk of a tree of directories: every directory below the top read
// side by side by a few walkers, each picture probed as it is found. The
// walkers make the records; the scan takes them, sorted, once the walk is
// done.
#pragma once

#include <string>
#include <vector>

#include "file_node.h"
#include "host/file_id.h"
#include "scan.h"

struct tree_t {
	// The records of each kind's pictures, named by their paths from the
	// top, probed, in the catalogue's order: a chain through their next
	// links (their prior links null), no list of them beside it, so that a
	// million records cost nothing more.
	file_node_t *pictures[kind_count] = {};
	std::vector<unreadable_dir_t> unreadable;  // in no order
	int top_errno = 0;       // why the top itself could not be read in full; 0 when it was
	bool out_of_descriptors = false;  // the walk ended for want of descriptors
	std::string starved_name;          // then: the file or directory it could not open
	int starved_errno = 0;
};

// Walks the tree below the directory open on topfd with up to walkers
// threads (0: the calling thread alone). Directories are every entry that is
// a directory itself, whose name does not begin with a full stop, at any
// depth; a symbolic link to a directory is never followed, and a directory
// met again by another path (the same device and inode) is walked once, and
// its pictures named by the first of its paths in the catalogue's order.
// The report file (skip, when not null) is never among the pictures.
void walk_tree(int topfd, int walkers, const file_id_t *skip, tree_t *tree);
