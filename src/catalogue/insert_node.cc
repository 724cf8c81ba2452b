// Sorted insertion into the catalogue. The list is the catalogue; an ordered
// index beside it, made once a record arrives out of order, finds each
// record's place in logarithmic time.
#include <iterator>
#include <set>

#include "catalogue.h"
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

static int fold(unsigned char c);

static int
fold(unsigned char c)
{
	return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}

int
compare_names(const std::string &a, const std::string &b)
{
	size_t n = a.size() < b.size() ? a.size() : b.size();
	for (size_t i = 0; i < n; i++) {
		int d = fold(a[i]) - fold(b[i]);
		if (d != 0)
			return d;
	}
	return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

void
release_catalogue()
{
	for (file_node_t *node = start_node; node != nullptr;) {
		file_node_t *done = node;
		node = node->next;
		delete done;  // written by the walk, and gone
	}
	name_index.clear();
	start_node = last_node = curr_node = nullptr;
}

int
insert_node(file_node_t *new_node)
{
	// The scan hands records over in order, so a record mostly goes after
	// the tail, and the index is not needed until one does not: it is made
	// from the list then, and kept from then on.
	if (start_node == nullptr || compare_names(new_node->filename, last_node->filename) >= 0) {
		if (!name_index.empty())
			name_index.insert(name_index.end(), new_node);
		curr_node = nullptr;
	} else {
		if (name_index.empty())
			for (file_node_t *n = start_node; n != nullptr; n = n->next)
				name_index.insert(name_index.end(), n);
		auto after = std::next(name_index.insert(new_node));
		curr_node = after == name_index.end() ? nullptr : *after;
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
