// The probe pool on a real directory: every picture's result, in order, is
// the one the scan would get by probing alone, with one worker or many, and
// whatever becomes of a name between the directory read and its probe.
#include "scan/probe_pool.h"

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

class probe_pool_test : public ::testing::Test {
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
	// The GIF files of the directory, as the scan reads them.
	std::vector<dir_entry_t> gif_names()
	{
		static const char *const gif[] = {"*.gif"};
		std::vector<dir_entry_t> names;
		EXPECT_EQ(0, dir_read(dirfd, gif, 1, false, &names));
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

// Every result of the pool with workers workers, taken in order.
std::vector<std::string>
pool_results(int dirfd, const std::vector<dir_entry_t> &names, int workers, int late_ms = 0)
{
	probe_pool_t *pool = probe_pool_start(0, dirfd, names, workers);
	// A scan that comes late finds the workers waiting at the window's end,
	// each slot holding the result of the picture it is for.
	if (late_ms > 0)
		std::this_thread::sleep_for(std::chrono::milliseconds(late_ms));
	std::vector<std::string> out;
	for (size_t i = 0; i < names.size(); i++) {
		probe_result_t result;
		int probed = probe_pool_take(pool, i, &result);
		out.push_back(result_line(names[i].name, probed, result));
	}
	probe_pool_stop(pool);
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

TEST_F(probe_pool_test, every_result_in_order_with_one_worker_or_many)
{
	// One picture, a few, and more than the window holds, so that slots are
	// used again while later pictures are still read.
	for (unsigned count : {1u, 200u, static_cast<unsigned>(probe_window) * 2 + 123}) {
		SCOPED_TRACE(std::to_string(count) + " pictures");
		for (const fs::directory_entry &e : fs::directory_iterator(dir))
			fs::remove(e.path());
		write_pictures(count);
		std::vector<dir_entry_t> names = gif_names();
		ASSERT_EQ(count, names.size());
		std::vector<std::string> want = probed_alone(dirfd, names);
		for (int workers : {0, 1, 4, 32}) {
			SCOPED_TRACE(std::to_string(workers) + " workers");
			EXPECT_EQ(want, pool_results(dirfd, names, workers));
		}
		EXPECT_EQ(want, pool_results(dirfd, names, 8, 300)) << "a scan that comes late";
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
	std::vector<dir_entry_t> names = gif_names();
	ASSERT_EQ(305u, names.size());
	for (const auto &c : cases)
		c.change(c.name);
	std::vector<std::string> got = pool_results(dirfd, names, 8);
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
TEST_F(probe_pool_test, names_that_turn_out_no_regular_files_hold_no_descriptor)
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

TEST_F(probe_pool_test, the_scan_catalogues_every_picture_once_in_name_order)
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
	ASSERT_EQ(0, scan_read(".", false));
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
TEST_F(probe_pool_test, readers_out_of_descriptors_wait_for_one_and_never_invalidate_a_picture)
{
	write_pictures(600);
	std::vector<dir_entry_t> names = gif_names();
	std::vector<std::string> want = probed_alone(dirfd, names);
	// The lowest free descriptor and the one above it are the only two the
	// sixteen readers may share.
	int lowest_free = lowest_free_descriptor();
	ASSERT_LE(0, lowest_free);
	ASSERT_TRUE(limit_open_files(lowest_free + 2));
	std::vector<std::string> shared = pool_results(dirfd, names, 16);
	ASSERT_TRUE(limit_open_files(lowest_free));
	probe_result_t result;
	probe_pool_t *pool = probe_pool_start(0, dirfd, names, 1);
	int alone = probe_pool_take(pool, 0, &result);
	int why = errno;
	probe_pool_stop(pool);
	pool = probe_pool_start(0, dirfd, names, 0);
	int by_scan = probe_pool_take(pool, 0, &result);
	probe_pool_stop(pool);
	ASSERT_TRUE(limit_open_files(0));
	EXPECT_EQ(want, shared);
	EXPECT_EQ(probe_out_of_resources, alone);
	EXPECT_EQ(EMFILE, why);
	EXPECT_EQ(probe_out_of_resources, by_scan);
}

TEST(probe_pool_size, no_pool_for_a_few_pictures_and_a_bounded_one_for_many)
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
		EXPECT_EQ(c.want, probe_pool_size(c.pictures, c.processors, c.descriptors));
	}
}
