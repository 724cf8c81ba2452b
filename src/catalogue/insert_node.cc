// Sorted insertion into the catalogue. The list is the catalogue. Records
// that come in order, or in sorted runs merged into it, find their place in
// a few steps; an ordered index beside it, made once a record goes far from
// where the last one went, finds each record's place in logarithmic time.
#include <cstdint>
#include <cstring>
#include <iterator>
#include <set>
#include <vector>

#include "catalogue.h"
#include "host/letter_fold.h"
#include "run_state.h"

namespace {

struct by_name {
	bool operator()(const file_node_t *a, const file_node_t *b) const
	{
		return compare_names(a->filename, b->filename) < 0;
	}
};

}  // namespace

// Every record of the catalogue, by name; equal names in arrival order,
// since a multiset inserts at the end of an equal range.
static std::multiset<file_node_t *, by_name> name_index;

// The record inserted last. Records of a sorted run go in order, each after
// the one before it: while there is no index, a record's place is looked
// for a short way on from there (or from the head), so that merging a
// sorted run into the catalogue costs a step or two a record and no index.
static file_node_t *last_inserted;
constexpr int walk_most = 256;

// The first record of each stretch of the list, in order; and the records
// that went after the tail since the last of them.
static std::vector<file_node_t *> stretch_marks;
static size_t since_mark;

static file_node_t *place_nearby(const file_node_t *new_node);
static void merge_chain(file_node_t *head);

int
compare_names(const std::string &a, const std::string &b)
{
	const char *p = a.data(), *q = b.data();
	size_t n = a.size() < b.size() ? a.size() : b.size();
	size_t i = 0;
	while (i < n) {
		// Bytes equal as they stand are equal folded: paths of one tree
		// share long beginnings, passed over eight bytes at a time.
		uint64_t x, y;
		while (i + 8 <= n && (memcpy(&x, p + i, 8), memcpy(&y, q + i, 8), x == y))
			i += 8;
		while (i < n && p[i] == q[i])
			i++;
		if (i == n)
			break;
		int d = letter_fold(static_cast<unsigned char>(p[i])) - letter_fold(static_cast<unsigned char>(q[i]));
		if (d != 0)
			return d;
		i++;
	}
	return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

file_node_t *
take_catalogue(std::vector<file_node_t *> *stretches)
{
	file_node_t *first = start_node;
	// A record that went in before the head begins the first stretch.
	if (first != nullptr && (stretch_marks.empty() || stretch_marks.front() != first))
		stretch_marks.insert(stretch_marks.begin(), first);
	stretches->swap(stretch_marks);
	stretch_marks.clear();
	since_mark = 0;
	name_index.clear();
	start_node = last_node = curr_node = last_inserted = nullptr;
	return first;
}

void
release_catalogue()
{
	std::vector<file_node_t *> stretches;
	for (file_node_t *node = take_catalogue(&stretches); node != nullptr;) {
		file_node_t *done = node;
		node = node->next;
		delete done;  // written by the walk, and gone
	}
}

// The record that new_node goes in front of (new_node sorting before the
// tail), found within walk_most steps of the last inserted record or of the
// head; null when it is farther.
static file_node_t *
place_nearby(const file_node_t *new_node)
{
	file_node_t *at = start_node;
	if (last_inserted != nullptr && compare_names(new_node->filename, last_inserted->filename) >= 0)
		at = last_inserted->next;
	for (int steps = 0; at != nullptr && steps < walk_most; steps++, at = at->next)
		if (compare_names(new_node->filename, at->filename) < 0)
			return at;
	return nullptr;
}

bool
catalogue_before(const std::string &a, const std::string &b)
{
	int d = compare_names(a, b);
	return d != 0 ? d < 0 : a < b;
}

uint64_t
catalogue_key(const std::string &name, size_t from)
{
	uint64_t key = 0;
	for (size_t i = from; i < from + 8; i++) {
		unsigned c = i < name.size() ? static_cast<unsigned>(letter_fold(static_cast<unsigned char>(name[i]))) : 0;
		key = key << 8 | c;
	}
	return key;
}

int
insert_node(file_node_t *new_node)
{
	// The scan hands records over in order, so a record mostly goes after
	// the tail, or near the one before it, and the index is not needed until
	// one goes elsewhere: it is made from the list then, and kept from then
	// on.
	curr_node = nullptr;
	if (start_node == nullptr || compare_names(new_node->filename, last_node->filename) >= 0) {
		if (!name_index.empty())
			name_index.insert(name_index.end(), new_node);
	} else {
		if (name_index.empty())
			curr_node = place_nearby(new_node);
		if (curr_node == nullptr) {
			if (name_index.empty())
				for (file_node_t *n = start_node; n != nullptr; n = n->next)
					name_index.insert(name_index.end(), n);
			auto after = std::next(name_index.insert(new_node));
			curr_node = *after;  // new_node sorts before the tail: it has a successor
		}
	}
	last_inserted = new_node;
	if (curr_node == nullptr && (start_node == nullptr || ++since_mark == catalogue_stretch)) {
		stretch_marks.push_back(new_node);
		since_mark = 0;
	}
	if (start_node == nullptr) {
		start_node = last_node = new_node;
	} else if (curr_node == nullptr) {
		last_node->next = new_node;
		new_node->prior = last_node;
		last_node = new_node;
	} else {
		new_node->next = curr_node;
		new_node->prior = curr_node->prior;
		if (curr_node->prior)
			curr_node->prior->next = new_node;
		else
			start_node = new_node;
		curr_node->prior = new_node;
	}
	return 0;
}

// Merges the chain from head into the list, both in order, placing each of
// its records as insert_node would in turn: after every record of the list
// whose name is not after its own. One step a record, where insert_node
// would make the index for a chain that lies among the list's records; the
// stretches are marked anew along the merged list.
static void
merge_chain(file_node_t *head)
{
	file_node_t *list = start_node, *chain = head, *tail = nullptr;
	size_t linked = 0;
	stretch_marks.clear();
	start_node = nullptr;
	while (list != nullptr || chain != nullptr) {
		bool from_chain = list == nullptr ||
		                  (chain != nullptr && compare_names(chain->filename, list->filename) < 0);
		file_node_t *node = from_chain ? chain : list;
		(from_chain ? chain : list) = node->next;
		if (from_chain)
			last_inserted = node;
		node->prior = tail;
		(tail != nullptr ? tail->next : start_node) = node;
		tail = node;
		if (linked++ % catalogue_stretch == 0)
			stretch_marks.push_back(node);
	}
	tail->next = nullptr;
	last_node = tail;
	since_mark = (linked - 1) % catalogue_stretch;
}

void
insert_chain(file_node_t *head, file_node_t *tail, const std::vector<file_node_t *> &stretches)
{
	if (head == nullptr)
		return;
	curr_node = nullptr;
	if (start_node == nullptr) {
		start_node = head;
	} else if (name_index.empty() && compare_names(head->filename, last_node->filename) >= 0) {
		last_node->next = head;
		head->prior = last_node;
	} else if (name_index.empty()) {
		merge_chain(head);
		return;
	} else {
		file_node_t *next;
		for (file_node_t *node = head; node != nullptr; node = next) {
			next = node->next;
			node->next = node->prior = nullptr;
			insert_node(node);
		}
		return;
	}
	stretch_marks.insert(stretch_marks.end(), stretches.begin(), stretches.end());
	since_mark = 0;
	last_node = last_inserted = tail;
}
