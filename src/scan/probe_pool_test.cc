// The probe pool on a real directory: every picture's result, in order, is
// the one the scan would get by probing alone, with one worker or many, and
// whatever becomes of a name between the directory read and its probe.
#include "scan/probe_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "catalogue.h"
#include "fixture.h"
#include "host/dir_search.h"
#include "run_state.h"
#include "scan.h"

namespace {

namespace fs = std::filesystem;

class probe_pool_test : public ::testing::Test {
protected:
	void SetUp() override
	{
		dir = make_temp_dir("piclog-pool");
		ASSERT_NE("", dir);
		old = fs::current_path();
		fs::current_path(dir);
		dir_search_keep(nullptr, 0);
		dir_search_forget();
	}
	void TearDown() override
	{
		fs::current_path(old);
		remove_tree(dir);
		dir_search_forget();
	}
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
result_line(const std::string &name, int probed, const file_node_t &n)
{
	char line[256];
	snprintf(line, sizeof line, "%s probed %d size %lld date %s res %s %ld %ld %llu invalid %d",
	         name.c_str(), probed, static_cast<long long>(n.filesize), n.filedate, n.resolution,
	         static_cast<long>(n.Hres), static_cast<long>(n.Vres),
	         static_cast<unsigned long long>(n.Clrs), n.Invalid);
	return line;
}

// Every result of the pool with workers workers, taken in order.
std::vector<std::string>
pool_results(const std::vector<dir_entry_t> &names, int workers)
{
	probe_pool_t pool;
	probe_pool_start(&pool, names, 0, workers);
	std::vector<std::string> out;
	for (size_t i = 0; i < names.size(); i++) {
		file_node_t node;
		int probed = probe_pool_take(&pool, i, &node);
		out.push_back(result_line(names[i].name, probed, node));
	}
	probe_pool_stop(&pool);
	return out;
}

// The same, from the probe alone in this thread.
std::vector<std::string>
probed_alone(const std::vector<dir_entry_t> &names)
{
	std::vector<std::string> out;
	for (const dir_entry_t &e : names) {
		file_node_t node;
		int probed = probe_picture(0, e.name.c_str(), &node);
		out.push_back(result_line(e.name, probed, node));
	}
	return out;
}

}  // namespace

TEST_F(probe_pool_test, every_result_in_order_with_one_worker_or_many)
{
	// One picture, a few, and more than the window holds, so that slots are
	// used again while later pictures are still read.
	for (unsigned count : {1u, 200u, static_cast<unsigned>(probe_window) * 2 + 123}) {
		SCOPED_TRACE(std::to_string(count) + " pictures");
		for (const fs::directory_entry &e : fs::directory_iterator(dir))
			fs::remove(e.path());
		dir_search_forget();
		write_pictures(count);
		std::vector<dir_entry_t> names;
		ASSERT_EQ(0, dir_search("*.gif", nullptr, &names));
		ASSERT_EQ(count, names.size());
		std::vector<std::string> want = probed_alone(names);
		for (int workers : {0, 1, 4, 32}) {
			SCOPED_TRACE(std::to_string(workers) + " workers");
			EXPECT_EQ(want, pool_results(names, workers));
		}
	}
}

TEST_F(probe_pool_test, names_changed_after_the_directory_read_are_not_opened_pictures)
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
	std::vector<dir_entry_t> names;
	ASSERT_EQ(0, dir_search("*.gif", nullptr, &names));
	ASSERT_EQ(305u, names.size());
	for (const auto &c : cases)
		c.change(c.name);
	std::vector<std::string> got = pool_results(names, 8);
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		size_t i = 0;
		while (i < names.size() && names[i].name != c.name)
			i++;
		ASSERT_LT(i, names.size());
		// Not opened: the record keeps its starting values.
		EXPECT_EQ(result_line(c.name, -1, file_node_t{}), got[i]);
	}
	// The pictures beside them are read as ever.
	EXPECT_EQ(probed_alone(names), got);
}

TEST_F(probe_pool_test, the_scan_catalogues_every_picture_once_in_name_order)
{
	write_pictures(1000);
	write_picture("a_first.GIF", 1);
	std::vector<dir_entry_t> names;
	ASSERT_EQ(0, dir_search("*.gif", nullptr, &names));
	std::vector<std::string> want = probed_alone(names);
	std::sort(want.begin(), want.end(), [](const std::string &a, const std::string &b) {
		return compare_names(a.substr(0, a.find(' ')), b.substr(0, b.find(' '))) < 0;
	});
	dir_search_forget();
	start_node = last_node = curr_node = nullptr;
	report = false;
	filetype = 0;
	gif_files = 0;
	ASSERT_EQ(0, do_list("*.gif"));
	EXPECT_EQ(1001, gif_files);
	std::vector<std::string> got;
	for (file_node_t *n = start_node; n != nullptr;) {
		int probed = n->Invalid && n->filedate[0] == '\0' ? -1 : 0;
		got.push_back(result_line(n->filename, probed, *n));
		file_node_t *next = n->next;
		delete n;  // the test's walk releases what the scan made
		n = next;
	}
	start_node = last_node = curr_node = nullptr;
	EXPECT_EQ(want, got);
}

// The scan's read of the directory holds the picture names and no others,
// so that a directory of many other files costs the scan nothing for them.
TEST_F(probe_pool_test, the_scan_keeps_only_picture_names_of_the_directory)
{
	write_picture("a.gif", 1);
	write_picture("b.PCX", 2);
	write_file("notes.txt", "not a picture");
	write_file("gif", "no extension");
	start_node = last_node = curr_node = nullptr;
	report = false;
	filetype = 0;
	gif_files = 0;
	ASSERT_EQ(0, do_list("*.gif"));
	for (file_node_t *n = start_node; n != nullptr;) {
		file_node_t *next = n->next;
		delete n;
		n = next;
	}
	start_node = last_node = curr_node = nullptr;
	// Searches after the scan see the directory as it read it.
	std::vector<dir_entry_t> found;
	ASSERT_EQ(0, dir_search("*", nullptr, &found));
	std::vector<std::string> got;
	for (const dir_entry_t &e : found)
		got.push_back(e.name);
	EXPECT_EQ((std::vector<std::string>{"a.gif", "b.PCX"}), got);
}

TEST(probe_pool_size, no_pool_for_a_few_pictures_and_a_bounded_one_for_many)
{
	struct {
		size_t pictures;
		int processors, want;
	} cases[] = {
		{1, 15, 0},      {63, 15, 0},    {64, 15, 2},    {1000, 15, 31},
		{100000, 15, 32}, {100000, 2, 16}, {100000, 1, 8}, {100000, 64, 32},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(std::to_string(c.pictures) + " on " + std::to_string(c.processors));
		EXPECT_EQ(c.want, probe_pool_size(c.pictures, c.processors));
	}
}
