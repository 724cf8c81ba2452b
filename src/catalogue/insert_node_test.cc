// Name comparison and sorted insertion into the catalogue.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "catalogue.h"
#include "run_state.h"

namespace {

// Inserts records named names in order, starting from an empty catalogue.
std::vector<file_node_t *>
insert_all(const std::vector<std::string> &names)
{
	release_catalogue();
	std::vector<file_node_t *> nodes;
	for (const std::string &n : names) {
		file_node_t *node = new file_node_t;
		node->filename = n;
		nodes.push_back(node);
		insert_node(node);
	}
	return nodes;
}

// The names from head to tail, checking on the way that every prior link
// mirrors its next link and that the tail is the last record.
std::vector<std::string>
walk()
{
	std::vector<std::string> names;
	file_node_t *prev = nullptr;
	for (file_node_t *n = start_node; n; n = n->next) {
		EXPECT_EQ(prev, n->prior) << n->filename;
		names.push_back(n->filename);
		prev = n;
	}
	EXPECT_EQ(prev, last_node);
	return names;
}

void
release_all()
{
	release_catalogue();
	EXPECT_EQ(nullptr, start_node);
	EXPECT_EQ(nullptr, last_node);
	EXPECT_EQ(nullptr, curr_node);
}

}  // namespace

TEST(compare_names, folds_small_letters_only)
{
	struct {
		const char *a, *b;
		int sign;
	} cases[] = {
		{"A1.GIF", "AB.GIF", -1}, {"AB.GIF", "ABC.GIF", -1}, {"A_B.GIF", "AB.GIF", 1},
		{"a_b.gif", "AB.GIF", 1}, {"abc", "ABC", 0},           {"ab", "abc", -1},
		{"", "a", -1},            {"\xE9.gif", "z.gif", 1},    {"~", "a", 1},
		{"z.gif", "_a.gif", -1},  {"Z.GIF", "z.gif", 0},       {"a.gif", "@.gif", 1},
		{"{", "_", 1},            {"`", "A", 1},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
		int got = compare_names(c.a, c.b);
		EXPECT_EQ(c.sign, (got > 0) - (got < 0));
	}
}

// Keys that differ order names as the catalogue does: every pair of a set
// of names that differ in case, in length, past their eighth byte, below and
// above the letters and outside ASCII.
TEST(catalogue_key, differing_keys_order_as_the_catalogue)
{
	const std::vector<std::string> names = {
		"", "a", "A", "ab", "AB", "abcdefgh", "ABCDEFGH", "abcdefghi", "abcdefgh.gif", "ABCDEFGH.GIF",
		"abcdefgZ", "abcdefg_", "abcdefg`", "abcdefg{", "\xE9.gif", "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF",
		"z.gif", "_a.gif", "@.gif", "~", "Z.GIF", "a_b.gif", "A1.GIF"};
	for (const std::string &a : names)
		for (const std::string &b : names) {
			SCOPED_TRACE(a + " vs " + b);
			uint64_t ka = catalogue_key(a), kb = catalogue_key(b);
			if (ka < kb) {
				EXPECT_TRUE(catalogue_before(a, b));
			} else if (ka == kb) {
				EXPECT_EQ(a.substr(0, 8).size(), b.substr(0, 8).size());
				if (a.size() < 8) {
					EXPECT_EQ(0, compare_names(a, b));
				}
			}
		}
}

TEST(insert_node, sorts_by_folded_name)
{
	insert_all({"b.gif", "A.GIF", "C.GIF"});
	EXPECT_EQ((std::vector<std::string>{"A.GIF", "b.gif", "C.GIF"}), walk());
	release_all();
}

TEST(insert_node, equal_names_keep_arrival_order)
{
	insert_all({"x.gif", "X.GIF", "a.gif", "x.GIF", "A.gif"});
	EXPECT_EQ((std::vector<std::string>{"a.gif", "A.gif", "x.gif", "X.GIF", "x.GIF"}), walk());
	release_all();
}

TEST(insert_node, head_tail_and_cursor)
{
	std::vector<file_node_t *> n = insert_all({"m"});
	EXPECT_EQ(n[0], start_node);
	EXPECT_EQ(n[0], last_node);
	EXPECT_EQ(nullptr, curr_node);

	file_node_t *z = new file_node_t;
	z->filename = "z";
	insert_node(z);  // after every other: the new tail
	EXPECT_EQ(z, last_node);
	EXPECT_EQ(nullptr, curr_node);

	file_node_t *a = new file_node_t;
	a->filename = "a";
	insert_node(a);  // before the head: the new head, tail unchanged
	EXPECT_EQ(a, start_node);
	EXPECT_EQ(z, last_node);
	EXPECT_EQ(n[0], curr_node);

	file_node_t *p = new file_node_t;
	p->filename = "p";
	insert_node(p);  // in the middle: the cursor is the record it went before
	EXPECT_EQ(z, curr_node);
	EXPECT_EQ((std::vector<std::string>{"a", "m", "p", "z"}), walk());
	release_all();
}

TEST(insert_node, emptied_catalogue_starts_fresh)
{
	// Out of order, so that the index is made; releasing forgets it too.
	insert_all({"c", "b"});
	release_all();  // as a report walk leaves it
	file_node_t *d = new file_node_t;
	d->filename = "d";
	insert_node(d);
	EXPECT_EQ(d, start_node);
	EXPECT_EQ(d, last_node);
	EXPECT_EQ(nullptr, d->prior);
	EXPECT_EQ(nullptr, d->next);
	for (const char *name : {"z", "a"}) {
		file_node_t *n = new file_node_t;
		n->filename = name;
		insert_node(n);
	}
	EXPECT_EQ((std::vector<std::string>{"a", "d", "z"}), walk());
	release_all();
}

// A record far from where the last one went is placed through the index;
// the catalogue's release forgets the index with its records, so that a
// new catalogue never meets a record already released.
TEST(insert_node, a_new_catalogue_never_meets_the_index_of_the_last)
{
	std::vector<std::string> names, want;
	for (int i = 0; i < 600; i++) {
		char name[16];
		snprintf(name, sizeof name, "n%03d", i);
		names.push_back(name);
	}
	want = names;
	names.push_back("n300x");  // 300 records from the head and from the tail
	want.insert(want.begin() + 301, "n300x");
	for (int round = 0; round < 3; round++) {
		SCOPED_TRACE(round);
		insert_all(names);
		EXPECT_EQ(want, walk());
		release_all();
	}
}

TEST(insert_node, mixed_names_in_folded_order_equal_ones_as_they_came)
{
	// Full stop, capitals and the underscore lie on both sides of the small
	// letters' place once folded; equal folded names keep their arrival.
	insert_all({"b_", "A.", ".", "a", "B", "_a", "A", "ab", "AB", "a_", "b", "_", "zz", "Z"});
	EXPECT_EQ((std::vector<std::string>{".", "a", "A", "A.", "ab", "AB", "a_", "B", "b", "b_",
	                                    "Z", "zz", "_", "_a"}),
	          walk());
	release_all();
}

namespace {

// A chain of records named names (in the catalogue's order), linked both
// ways; every every-th record, from the first, in *stretches.
file_node_t *
chain_of(const std::vector<std::string> &names, size_t every, file_node_t **tail,
         std::vector<file_node_t *> *stretches)
{
	file_node_t *head = nullptr;
	*tail = nullptr;
	stretches->clear();
	for (size_t i = 0; i < names.size(); i++) {
		file_node_t *node = new file_node_t;
		node->filename = names[i];
		node->prior = *tail;
		(*tail ? (*tail)->next : head) = node;
		*tail = node;
		if (i % every == 0)
			stretches->push_back(node);
	}
	return head;
}

// Takes the catalogue: its names in order, and for each stretch the
// number of records in it, checking that the stretches begin at the head
// and follow each other down the list.
std::vector<std::string>
take_all(std::vector<size_t> *lengths)
{
	std::vector<file_node_t *> stretches;
	file_node_t *node = take_catalogue(&stretches);
	EXPECT_EQ(nullptr, start_node);
	std::vector<std::string> names;
	lengths->clear();
	size_t s = 0;
	for (file_node_t *next; node != nullptr; node = next) {
		if (s < stretches.size() && stretches[s] == node) {
			lengths->push_back(0);
			s++;
		}
		EXPECT_FALSE(lengths->empty()) << "no stretch begins at the head";
		if (!lengths->empty())
			lengths->back()++;
		names.push_back(node->filename);
		next = node->next;
		delete node;
	}
	EXPECT_EQ(stretches.size(), s) << "a stretch begins out of the list or out of order";
	return names;
}

std::vector<std::string>
numbered(const char *prefix, int first, int count)
{
	std::vector<std::string> names;
	for (int i = first; i < first + count; i++) {
		char name[32];
		snprintf(name, sizeof name, "%s%05d", prefix, i);
		names.push_back(name);
	}
	return names;
}

}  // namespace

// Records inserted in order are marked a stretch at a time; one that goes
// before the head begins the first stretch, one between lengthens its own.
TEST(catalogue_stretches, marked_as_records_go_in)
{
	const int S = static_cast<int>(catalogue_stretch);
	std::vector<size_t> lengths;
	insert_all(numbered("n", 0, 2 * S + 100));
	EXPECT_EQ(numbered("n", 0, 2 * S + 100), take_all(&lengths));
	EXPECT_EQ((std::vector<size_t>{catalogue_stretch, catalogue_stretch, 100}), lengths);

	insert_all(numbered("n", 1, 2 * S));
	std::vector<std::string> want = numbered("n", 0, 2 * S + 1);
	std::string between = want[static_cast<size_t>(S + S / 2)] + "x";
	for (const std::string &name : {want.front(), between}) {
		file_node_t *node = new file_node_t;
		node->filename = name;
		insert_node(node);
	}
	want.insert(want.begin() + S + S / 2 + 1, between);
	EXPECT_EQ(want, take_all(&lengths));
	EXPECT_EQ((std::vector<size_t>{1, catalogue_stretch, catalogue_stretch + 1}), lengths);
}

// A chain joins the catalogue whole, with its stretches, when the catalogue
// is empty or the chain goes after its tail; else record by record, in
// order all the same.
TEST(catalogue_stretches, chains_join_whole_or_record_by_record)
{
	std::vector<file_node_t *> stretches;
	std::vector<size_t> lengths;
	file_node_t *tail;
	release_catalogue();
	file_node_t *head = chain_of(numbered("c", 0, 3000), 1000, &tail, &stretches);
	insert_chain(head, tail, stretches);
	EXPECT_EQ(head, start_node);
	EXPECT_EQ(tail, last_node);
	EXPECT_EQ(numbered("c", 0, 3000), take_all(&lengths));
	EXPECT_EQ((std::vector<size_t>{1000, 1000, 1000}), lengths);

	insert_all({"a", "b"});
	head = chain_of(numbered("c", 0, 10), 4, &tail, &stretches);
	insert_chain(head, tail, stretches);
	std::vector<std::string> want = {"a", "b"};
	for (const std::string &n : numbered("c", 0, 10))
		want.push_back(n);
	EXPECT_EQ(want, walk());
	EXPECT_EQ(want, take_all(&lengths));
	EXPECT_EQ((std::vector<size_t>{2, 4, 4, 2}), lengths);

	insert_all({"b", "d"});
	head = chain_of({"a", "c", "e"}, 1, &tail, &stretches);
	insert_chain(head, tail, stretches);
	EXPECT_EQ((std::vector<std::string>{"a", "b", "c", "d", "e"}), walk());
	EXPECT_EQ((std::vector<std::string>{"a", "b", "c", "d", "e"}), take_all(&lengths));
}

// A chain that lies among the list's records is merged in: each record
// where insert_node would have put it, after the list's records of a name
// equal to its own, and more records after it go in as they would; the
// merged list's stretches are marked anew, a stretch's length each.
TEST(catalogue_stretches, a_chain_among_the_records_is_merged_as_each_would_go_in)
{
	const size_t S = catalogue_stretch;
	std::vector<std::string> list = numbered("p", 0, 700), chain = numbered("p", 350, 700);
	for (std::string &name : chain)
		name[0] = 'P';  // each of the first 350 folds like one of the list's
	std::vector<std::string> later = {"p00100x", "zz"};
	std::vector<std::string> want;
	{
		insert_all(list);
		for (const std::string &name : chain) {
			file_node_t *node = new file_node_t;
			node->filename = name;
			insert_node(node);
		}
		for (const std::string &name : later) {
			file_node_t *node = new file_node_t;
			node->filename = name;
			insert_node(node);
		}
		want = walk();
		release_all();
	}
	insert_all(list);
	std::vector<file_node_t *> stretches;
	file_node_t *tail;
	file_node_t *head = chain_of(chain, 100, &tail, &stretches);
	insert_chain(head, tail, stretches);
	std::vector<size_t> lengths;
	for (const std::string &name : later) {
		file_node_t *node = new file_node_t;
		node->filename = name;
		insert_node(node);
	}
	EXPECT_EQ(want, walk());
	EXPECT_EQ(want, take_all(&lengths));
	// 1,400 records merged, in stretches of S; one record more, between,
	// lengthens its own, and one after the tail goes in the last.
	EXPECT_EQ((std::vector<size_t>{S + 1, S, S, S, S, 1400 - 5 * S + 1}), lengths);
}
