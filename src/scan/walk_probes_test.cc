// The probes of a directory read alone, on a real directory: every picture's
// result, in order, is the one the scan would get by probing alone, with one
// walker or many, and whatever becomes of a name between the directory read
// and its probe.
#include "scan/tree_walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "catalogue.h"
#include "fixture.h"
#include "host/dir_read.h"
#include "run_state.h"
#include "scan.h"

namespace {

namespace fs = std::filesystem;

class walk_probes_test : public ::testing::Test {
protected:
	void SetUp() override
	{
		dir = make_temp_dir("piclog-pool");
		ASSERT_NE("", dir);
		old = fs::current_path();
		fs::current_path(dir);
		dirfd = dir_open(".");
		ASSERT_LE(0, dirfd);
	}
	void TearDown() override
	{
		dir_close(dirfd);
		fs::current_path(old);
		remove_tree(dir);
	}
	// The GIF files of the directory, as the scan reads them, in the
	// catalogue's order.
	std::vector<dir_entry_t> gif_names()
	{
		static const char *const gif[] = {"*.gif"};
		std::vector<dir_entry_t> names;
		EXPECT_EQ(0, dir_read(dirfd, gif, 1, false, &names));
		std::sort(names.begin(), names.end(), [](const dir_entry_t &a, const dir_entry_t &b) {
			return catalogue_before(a.name, b.name);
		});
		return names;
	}
	int dirfd = -1;
	std::string dir;
	fs::path old;
};

// Picture i of a directory: GIFs of width i, every seventh with a broken
// signature and every eleventh cut short, each with a date of its own.
void
write_picture(const std::string &name, unsigned i)
{
	std::string b = "GIF89a";
	b += static_cast<char>(i & 0xFF);
	b += static_cast<char>(i >> 8 & 0xFF);
	b += "\x10";
	b += '\0';
	b += static_cast<char>(i & 7);
	if (i % 7 == 3)
		b[0] = 'X';
	if (i % 11 == 5)
		b.resize(8);
	b += std::string(i % 50, 'p');
	write_file(name, b, fixture_mtime + 86400 * static_cast<int64_t>(i % 400));
}

void
write_pictures(unsigned count)
{
	char name[32];
	for (unsigned i = 0; i < count; i++) {
		snprintf(name, sizeof name, "P%06u.gif", i);
		write_picture(name, i);
	}
}

// One picture's result as one line, so that a difference names its field.
std::string
result_line(const std::string &name, int probed, const probe_result_t &n)
{
	char line[256];
	snprintf(line, sizeof line, "%s probed %d size %lld time %lld %ld %ld %llu invalid %d",
	         name.c_str(), probed, static_cast<long long>(n.filesize),
	         static_cast<long long>(n.mtime), static_cast<long>(n.Hres), static_cast<long>(n.Vres),
	         static_cast<unsigned long long>(n.Clrs), n.Invalid);
	return line;
}

// The results of a chain's records, in its order, releasing them: a
// picture that could not be opened as one shows as the probe's -1.
std::vector<std::string>
chain_results(tree_chain_t *chain)
{
	std::vector<std::string> out;
	for (file_node_t *n = chain->head, *next; n != nullptr; n = next) {
		next = n->next;
		bool opened = !(n->probe.Invalid && n->probe.mtime == 0);
		out.push_back(result_line(n->filename, opened ? 0 : -1, opened ? n->probe : probe_result_t{}));
		delete n;
	}
	*chain = tree_chain_t{};
	return out;
}

// Ends probes of kind's held pictures of tree, of which probed were, and
// returns the results of the kind's chain, releasing it.
std::vector<std::string>
ended_results(walk_probes_t *probes, tree_t *tree, int kind, size_t probed)
{
	EXPECT_EQ(probed, walk_probes_end(probes, tree));
	walk_chain_held(tree, kind, kind, 1);
	return chain_results(&tree->pictures[kind]);
}

// Every GIF's result of the directory read alone into tree, probed by up to
// walkers walkers, as a scan that shows each picture probed takes them: in
// order, each seen once its probe is done.
std::vector<std::string>
probe_results(tree_t *held, int walkers, int late_ms = 0)
{
	tree_t &tree = *held;
	walk_probes_t *probes = walk_probes_start(&tree, 0, walkers);
	// A scan that comes late finds the walkers done.
	if (late_ms > 0)
		std::this_thread::sleep_for(std::chrono::milliseconds(late_ms));
	size_t shown = 0, count = walk_probes_count(probes);
	while (shown < count) {
		size_t ready = walk_probes_wait(probes, shown);
		EXPECT_LT(shown, ready);
		if (ready == shown)
			break;
		shown = ready;
	}
	std::vector<std::string> out = ended_results(probes, &tree, 0, count);
	EXPECT_FALSE(tree.out_of_descriptors);
	walk_end(&tree);
	return out;
}

// The same, from a fresh read of the directory; with probe_now, probed as
// it is read.
std::vector<std::string>
walk_results(int dirfd, int walkers, int late_ms = 0, bool probe_now = false)
{
	tree_t tree;
	walk_top(dirfd, nullptr, probe_now, true, &tree);
	return probe_results(&tree, walkers, late_ms);
}

// The GIFs of a directory read alone with probe_now: their results, and
// whether every one was probed by the time the read ended.
std::vector<std::string>
probed_with_reading(int dirfd, bool *all_probed)
{
	tree_t tree;
	walk_top(dirfd, nullptr, true, true, &tree);
	// No walker: what is not probed with the reading waits for the scan.
	walk_probes_t *probes = walk_probes_start(&tree, 0, 0);
	size_t count = walk_probes_count(probes);
	*all_probed = walk_probes_ready(probes) == count;
	std::vector<std::string> out = ended_results(probes, &tree, 0, count);
	EXPECT_FALSE(tree.out_of_descriptors);
	walk_end(&tree);
	return out;
}

// The same, from the probe alone in this thread.
std::vector<std::string>
probed_alone(int dirfd, const std::vector<dir_entry_t> &names)
{
	std::vector<std::string> out;
	for (const dir_entry_t &e : names) {
		probe_result_t result;
		int probed = probe_picture(0, dirfd, e.name.c_str(), &result);
		out.push_back(result_line(e.name, probed, result));
	}
	return out;
}

}  // namespace

TEST_F(walk_probes_test, every_result_in_order_with_one_worker_or_many)
{
	// One picture, a few, and many, in batches of every size.
	for (unsigned count : {1u, 200u, 4096u * 2 + 123}) {
		SCOPED_TRACE(std::to_string(count) + " pictures");
		for (const fs::directory_entry &e : fs::directory_iterator(dir))
			fs::remove(e.path());
		write_pictures(count);
		std::vector<dir_entry_t> names = gif_names();
		ASSERT_EQ(count, names.size());
		std::vector<std::string> want = probed_alone(dirfd, names);
		for (int workers : {0, 1, 4, 32}) {
			SCOPED_TRACE(std::to_string(workers) + " workers");
			EXPECT_EQ(want, walk_results(dirfd, workers));
		}
		EXPECT_EQ(want, walk_results(dirfd, 8, 300)) << "a scan that comes late";
		// Probed as read: a directory of more than a part of the reading
		// is probed whole by the time its read ends; a smaller one as
		// each kind's scan comes to it.
		bool all_probed = false;
		EXPECT_EQ(want, probed_with_reading(dirfd, &all_probed));
		EXPECT_EQ(count > 512, all_probed);
	}
}

TEST_F(walk_probes_test, names_changed_after_the_directory_read_are_not_opened_pictures)
{
	struct {
		const char *name;
		void (*change)(const char *name);
	} cases[] = {
		{"vanished.gif", [](const char *n) { fs::remove(n); }},
		{"now_a_directory.gif", [](const char *n) { fs::remove(n), fs::create_directory(n); }},
		{"now_a_fifo.gif", [](const char *n) { fs::remove(n), make_fifo(n); }},
		{"now_dangling.gif", [](const char *n) { fs::remove(n), fs::create_symlink("nowhere", n); }},
		{"now_a_loop.gif", [](const char *n) { fs::remove(n), fs::create_symlink(n, n); }},
	};
	write_pictures(300);
	for (const auto &c : cases)
		write_picture(c.name, 320);
	std::vector<dir_entry_t> names = gif_names();
	ASSERT_EQ(305u, names.size());
	tree_t tree;
	walk_top(dirfd, nullptr, false, true, &tree);
	for (const auto &c : cases)
		c.change(c.name);
	std::vector<std::string> got = probe_results(&tree, 8);
	ASSERT_EQ(names.size(), got.size());
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		size_t i = 0;
		while (i < names.size() && names[i].name != c.name)
			i++;
		ASSERT_LT(i, names.size());
		// Not opened: the record keeps its starting values.
		EXPECT_EQ(result_line(c.name, -1, probe_result_t{}), got[i]);
	}
	// The pictures beside them are read as ever.
	EXPECT_EQ(probed_alone(dirfd, names), got);
}

// A name that is no regular file when it is probed is opened and let go at
// once: at a limit that leaves a few descriptors free, thousands of them
// leave every picture after them readable.
TEST_F(walk_probes_test, names_that_turn_out_no_regular_files_hold_no_descriptor)
{
	for (int i = 0; i < 1500; i++) {
		std::string name = "d" + std::to_string(i) + ".gif";
		if (i % 2 == 0)
			fs::create_directory(name);
		else
			make_fifo(name);
	}
	write_picture("z_last.gif", 320);
	int lowest = lowest_free_descriptor();
	ASSERT_LE(0, lowest);
	ASSERT_TRUE(limit_open_files(lowest + 4));
	probe_result_t r;
	int not_regular = 0;
	for (int i = 0; i < 1500; i++)
		not_regular += probe_picture(0, dirfd, ("d" + std::to_string(i) + ".gif").c_str(), &r) == -1;
	errno = 0;
	int last = probe_picture(0, dirfd, "z_last.gif", &r);
	int err = errno;
	ASSERT_TRUE(limit_open_files(0));
	EXPECT_EQ(1500, not_regular);
	EXPECT_EQ(0, last) << strerror(err);
	EXPECT_EQ(320u, r.Hres);
	EXPECT_EQ(0, r.Invalid);
}

TEST_F(walk_probes_test, the_scan_catalogues_every_picture_once_in_name_order)
{
	write_pictures(1000);
	write_picture("a_first.GIF", 1);
	write_picture("b.PCX", 2);
	write_file("notes.txt", "not a picture");
	std::vector<std::string> want = probed_alone(dirfd, gif_names());
	std::sort(want.begin(), want.end(), [](const std::string &a, const std::string &b) {
		return compare_names(a.substr(0, a.find(' ')), b.substr(0, b.find(' '))) < 0;
	});
	release_catalogue();
	report = false;
	files_found[0] = 0;
	ASSERT_EQ(0, scan_read(".", false, scan_plan_t{}));
	ASSERT_EQ(0, do_list(0));
	EXPECT_EQ(1001, files_found[0]);
	std::vector<std::string> got;
	for (file_node_t *n = start_node; n != nullptr; n = n->next) {
		int probed = n->probe.Invalid && n->probe.mtime == 0 ? -1 : 0;
		got.push_back(result_line(n->filename, probed, n->probe));
	}
	release_catalogue();
	EXPECT_EQ(want, got);
	// The other kinds were read with it, and only they.
	files_found[1] = 0;
	ASSERT_EQ(0, do_list(1));
	EXPECT_EQ(1, files_found[1]);
	ASSERT_NE(nullptr, start_node);
	EXPECT_EQ("b.PCX", start_node->filename);
	EXPECT_EQ(nullptr, start_node->next);
	release_catalogue();
	scan_close();
}

// Readers that find the program out of descriptors wait for another reader
// to free its own and try again: every result is what one reader alone
// gets. With none left to free one, the picture says so, and is never
// taken for an invalid file.
TEST_F(walk_probes_test, readers_out_of_descriptors_wait_for_one_and_never_invalidate_a_picture)
{
	write_pictures(600);
	std::vector<dir_entry_t> names = gif_names();
	std::vector<std::string> want = probed_alone(dirfd, names);
	// The lowest free descriptor and the one above it are the only two the
	// sixteen readers may share.
	int lowest_free = lowest_free_descriptor();
	ASSERT_LE(0, lowest_free);
	tree_t held, alone[2];
	walk_top(dirfd, nullptr, false, true, &held);
	for (tree_t &t : alone)
		walk_top(dirfd, nullptr, false, true, &t);
	ASSERT_TRUE(limit_open_files(lowest_free + 2));
	std::vector<std::string> shared = probe_results(&held, 16);
	ASSERT_TRUE(limit_open_files(lowest_free));
	for (int walkers : {1, 0}) {
		tree_t &t = alone[walkers];
		ended_results(walk_probes_start(&t, 0, walkers), &t, 0, 0);
		walk_end(&t);
	}
	ASSERT_TRUE(limit_open_files(0));
	EXPECT_EQ(want, shared);
	for (const tree_t &t : alone) {
		EXPECT_TRUE(t.out_of_descriptors);
		EXPECT_EQ(EMFILE, t.starved_errno);
		EXPECT_EQ(names[0].name, t.starved_name);
	}
}

// The probes made as a directory is read give way when they run out of
// descriptors: each kind is probed again as its scan comes to it, under the
// scan's own rule, and gets what a reader alone gets; with no descriptor
// left for that either, the first picture is named, as when nothing was
// probed with the reading.
TEST_F(walk_probes_test, probes_with_the_reading_out_of_descriptors_leave_them_to_the_scan)
{
	write_pictures(2000);
	std::vector<dir_entry_t> names = gif_names();
	std::vector<std::string> want = probed_alone(dirfd, names);
	int lowest_free = lowest_free_descriptor();
	ASSERT_LE(0, lowest_free);
	// One descriptor: the reading's own while it lasts, none for the
	// walkers beside it; the scan's probes have it after the read.
	ASSERT_TRUE(limit_open_files(lowest_free + 1));
	tree_t tree, starved;
	walk_top(dirfd, nullptr, true, true, &tree);
	std::vector<std::string> got = probe_results(&tree, 8);
	walk_top(dirfd, nullptr, true, true, &starved);
	ASSERT_TRUE(limit_open_files(lowest_free));
	walk_probes_t *probes = walk_probes_start(&starved, 0, 0);
	size_t probed = walk_probes_wait(probes, 0);
	ended_results(probes, &starved, 0, 0);
	walk_end(&starved);
	ASSERT_TRUE(limit_open_files(0));
	EXPECT_EQ(0, tree.top_errno);
	EXPECT_EQ(want, got);
	EXPECT_EQ(0u, probed);
	EXPECT_TRUE(starved.out_of_descriptors);
	EXPECT_EQ(EMFILE, starved.starved_errno);
	EXPECT_EQ(names[0].name, starved.starved_name);
}

TEST(walk_workers, none_for_a_few_pictures_and_a_bounded_crew_for_many)
{
	struct {
		size_t pictures;
		int processors, descriptors, want;
	} cases[] = {
		{1, 15, 1000, 0},      {63, 15, 1000, 0},    {64, 15, 1000, 2},    {1000, 15, 1000, 31},
		{100000, 15, 1000, 32}, {100000, 2, 1000, 16}, {100000, 1, 1000, 8}, {100000, 64, 1000, 32},
		// No more readers than descriptors are free for them.
		{100000, 15, 5, 5},    {100000, 15, 1, 1},    {100000, 15, 0, 0},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(std::to_string(c.pictures) + " on " + std::to_string(c.processors) + " with " +
		             std::to_string(c.descriptors) + " descriptors");
		EXPECT_EQ(c.want, walk_workers(c.pictures, c.processors, c.descriptors));
	}
}

// One scan: a directory read alone and probed kind by kind gives the
// records a walk of it as a tree gives, kind for kind, in the same order.
TEST_F(walk_probes_test, a_directory_read_alone_gives_what_its_walk_gives)
{
	write_pictures(700);
	write_picture("a_first.GIF", 1);
	write_file("b.PCX", "not a PCX header");
	write_file("c.puz", "");
	write_file("notes.txt", "not a picture");
	for (int walkers : {0, 8}) {
		SCOPED_TRACE(std::to_string(walkers) + " walkers");
		tree_t alone, walked;
		walk_top(dirfd, nullptr, false, true, &alone);
		walk_tree(dirfd, walkers, nullptr, false, &walked);
		for (int k = 0; k < kind_count; k++) {
			SCOPED_TRACE(picture_kinds[k].label);
			EXPECT_EQ(walked.found[k], alone.found[k]);
			walk_probes_t *probes = walk_probes_start(&alone, k, walkers);
			size_t count = walk_probes_count(probes);
			EXPECT_EQ(chain_results(&walked.pictures[k]), ended_results(probes, &alone, k, count));
		}
		walk_end(&alone);
	}
}
