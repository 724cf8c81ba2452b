// The directory search on a real directory: what is found, in what order,
// and what is passed over without being opened.
#include "host/dir_search.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// Gives each fixture test a fresh temporary directory as the current one, because the searches
// take a pattern but no path. Tests create entries by relative name, then compare the names found
// in the order returned. The search keeps the listing it has read, so a test that changes the
// directory sees the change only after dir_search_forget.
class dir_search_test : public ::testing::Test {
protected:
	void SetUp() override
	{
		const char *tmp = getenv("TMPDIR");
		std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/piclog-dir-XXXXXX";
		// mkdtemp writes the final name over the X's in place, so dir is set only afterwards.
		ASSERT_NE(nullptr, mkdtemp(tmpl.data()));
		dir = tmpl;
		old = std::filesystem::current_path();
		std::filesystem::current_path(dir);
		// Without this, a listing kept from an earlier test would answer for the new directory.
		dir_search_forget();
	}
	void TearDown() override
	{
		// Leaves the directory before it is removed; otherwise the next SetUp could not read its
		// current path.
		std::filesystem::current_path(old);
		std::filesystem::remove_all(dir);
	}
	std::string dir;
	std::filesystem::path old;
};

void
touch(const char *name)
{
	std::ofstream(name, std::ios::binary) << "x";
}

std::vector<std::string>
names(const std::vector<dir_entry_t> &found)
{
	std::vector<std::string> out;
	for (const dir_entry_t &e : found)
		out.push_back(e.name);
	return out;
}

// A search of a directory that reads in full.
std::vector<dir_entry_t>
search(const char *pattern, const file_id_t *skip)
{
	std::vector<dir_entry_t> found;
	EXPECT_EQ(0, dir_search(pattern, skip, &found)) << pattern;
	return found;
}

}  // namespace

TEST(dir_search_match, wildcards_without_regard_to_case)
{
	// In a.gif.gif the star must stretch past the first .gif; in aXXcYYb nothing is left after b
	// to match c.
	struct {
		const char *pattern, *name;
		bool want;
	} cases[] = {
		{"*.gif", "a.gif", true},     {"*.gif", "A.GIF", true},    {"*.gif", ".gif", true},
		{"*.gif", "a.gifx", false},   {"*.gif", "agif", false},    {"*.gif", "a.gif.gif", true},
		{"*.gif", "a.pcx", false},    {"?.gif", "ab.gif", false},  {"?.gif", "b.GiF", true},
		{"a*b*c", "aXXbYYc", true},   {"a*b*c", "aXXcYYb", false}, {"*", "", true},
		{"*.gif", "\xc3\xa9.GIF", true},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.name);
		EXPECT_EQ(c.want, dir_search_match(c.pattern, c.name));
	}
}

TEST_F(dir_search_test, regular_files_only_in_byte_order)
{
	touch("b.gif");
	touch("A.GIF");
	touch("a.gif");
	touch("C.Gif");
	touch(".hidden.gif");
	touch("x.pcx");
	touch("target");
	// This and the entries below have matching names, so only their type can exclude them.
	ASSERT_EQ(0, mkdir("PICS.GIF", 0755));
	ASSERT_EQ(0, mkfifo("pipe.gif", 0644));
	ASSERT_EQ(0, symlink("nowhere", "dangling.gif"));
	ASSERT_EQ(0, symlink("PICS.GIF", "dirlink.gif"));
	// The target's own name does not match: a link to a regular file is found under the link's
	// name.
	ASSERT_EQ(0, symlink("target", "link.gif"));
	int s = socket(AF_UNIX, SOCK_STREAM, 0);
	struct sockaddr_un addr = {};
	addr.sun_family = AF_UNIX;
	// A relative name fits the short sun_path however long TMPDIR is.
	strcpy(addr.sun_path, "sock.gif");
	ASSERT_EQ(0, bind(s, reinterpret_cast<struct sockaddr *>(&addr), sizeof addr));

	// Capitals sort first (C is 0x43, a is 0x61), and .hidden.gif is left out although the pattern
	// alone would match it.
	EXPECT_EQ((std::vector<std::string>{"A.GIF", "C.Gif", "a.gif", "b.gif", "link.gif"}),
	          names(search("*.gif", nullptr)));
	EXPECT_EQ((std::vector<std::string>{"x.pcx"}), names(search("*.pcx", nullptr)));
	EXPECT_TRUE(search("*.puz", nullptr).empty());
	close(s);
}

TEST_F(dir_search_test, skips_the_file_named_and_links_to_it)
{
	touch("list.gif");
	touch("other.gif");
	ASSERT_EQ(0, symlink("list.gif", "alias.gif"));
	struct stat st;
	ASSERT_EQ(0, stat("list.gif", &st));
	file_id_t id = {st.st_dev, st.st_ino};
	EXPECT_EQ((std::vector<std::string>{"other.gif"}), names(search("*.gif", &id)));
}

TEST_F(dir_search_test, reads_the_directory_once_until_forgotten)
{
	touch("a.gif");
	EXPECT_EQ(1u, search("*.gif", nullptr).size());
	touch("b.gif");
	touch("c.pcx");
	EXPECT_EQ(1u, search("*.gif", nullptr).size());
	// The kept listing serves every pattern: c.pcx is missed though *.pcx was not asked before.
	EXPECT_TRUE(search("*.pcx", nullptr).empty());
	dir_search_forget();
	EXPECT_EQ(2u, search("*.gif", nullptr).size());
	EXPECT_EQ(1u, search("*.pcx", nullptr).size());
}

// With no descriptor free the directory cannot be opened: that is a failure,
// and it stays one for the searches that follow, not an empty directory.
TEST_F(dir_search_test, directory_that_cannot_be_opened_is_a_failure)
{
	touch("a.gif");
	struct rlimit old_limit;
	ASSERT_EQ(0, getrlimit(RLIMIT_NOFILE, &old_limit));
	// dup gives the lowest free number; with the limit set to it, say 3, no new descriptor can be
	// had.
	int lowest_free = dup(0);
	ASSERT_LE(0, lowest_free);
	close(lowest_free);
	struct rlimit low = old_limit;
	low.rlim_cur = static_cast<rlim_t>(lowest_free);
	ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &low));
	std::vector<dir_entry_t> found = {{"left over"}};
	int got = dir_search("*.gif", nullptr, &found);
	std::vector<dir_entry_t> again;
	int got_again = dir_search("*.pcx", nullptr, &again);
	// Restored before the results are checked, so that later opens work again.
	ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &old_limit));
	EXPECT_EQ(-1, got);
	EXPECT_TRUE(found.empty());
	EXPECT_EQ(-1, got_again);
	dir_search_forget();
	EXPECT_EQ(1u, search("*.gif", nullptr).size());
}
