// The directory read on a real directory: what is found, in what order, and
// what is passed over without being opened.
#include "host/dir_read.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

class dir_read_test : public ::testing::Test {
protected:
	void SetUp() override
	{
		const char *tmp = getenv("TMPDIR");
		std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/piclog-dir-XXXXXX";
		ASSERT_NE(nullptr, mkdtemp(tmpl.data()));
		dir = tmpl;
		old = std::filesystem::current_path();
		std::filesystem::current_path(dir);
	}
	void TearDown() override
	{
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

// The names found, in byte order.
std::vector<std::string>
names(const std::vector<dir_entry_t> &found)
{
	std::vector<std::string> out;
	for (const dir_entry_t &e : found)
		out.push_back(e.name);
	std::sort(out.begin(), out.end());
	return out;
}

std::vector<std::string>
dirs(const std::vector<dir_entry_t> &found)
{
	std::vector<std::string> out;
	for (const dir_entry_t &e : found)
		if (e.type == entry_directory)
			out.push_back(e.name);
	std::sort(out.begin(), out.end());
	return out;
}

// The entries of the current directory for one pattern, read in full.
std::vector<dir_entry_t>
search(const char *pattern, bool with_dirs = false)
{
	int fd = dir_open(".");
	EXPECT_LE(0, fd);
	std::vector<dir_entry_t> found;
	EXPECT_EQ(0, dir_read(fd, &pattern, 1, with_dirs, &found)) << pattern;
	dir_close(fd);
	return found;
}

}  // namespace

TEST(dir_name_match, wildcards_without_regard_to_case)
{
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
		EXPECT_EQ(c.want, dir_name_match(c.pattern, c.name));
	}
}

TEST_F(dir_read_test, regular_files_only_and_directories_when_asked)
{
	touch("b.gif");
	touch("A.GIF");
	touch("a.gif");
	touch("C.Gif");
	touch(".hidden.gif");
	touch("x.pcx");
	touch("target");
	ASSERT_EQ(0, mkdir("PICS.GIF", 0755));
	ASSERT_EQ(0, mkdir("sub", 0755));
	ASSERT_EQ(0, mkdir(".hidden", 0755));
	ASSERT_EQ(0, mkfifo("pipe.gif", 0644));
	ASSERT_EQ(0, symlink("nowhere", "dangling.gif"));
	ASSERT_EQ(0, symlink("PICS.GIF", "dirlink.gif"));
	ASSERT_EQ(0, symlink("sub", "sublink"));
	ASSERT_EQ(0, symlink("target", "link.gif"));
	int s = socket(AF_UNIX, SOCK_STREAM, 0);
	struct sockaddr_un addr = {};
	addr.sun_family = AF_UNIX;
	strcpy(addr.sun_path, "sock.gif");
	ASSERT_EQ(0, bind(s, reinterpret_cast<struct sockaddr *>(&addr), sizeof addr));

	EXPECT_EQ((std::vector<std::string>{"A.GIF", "C.Gif", "a.gif", "b.gif", "link.gif"}),
	          names(search("*.gif")));
	EXPECT_EQ((std::vector<std::string>{"x.pcx"}), names(search("*.pcx")));
	EXPECT_TRUE(search("*.puz").empty());
	// Directories themselves, never through a link, hidden ones passed over.
	EXPECT_EQ((std::vector<std::string>{"A.GIF", "C.Gif", "PICS.GIF", "a.gif", "b.gif", "link.gif", "sub"}),
	          names(search("*.gif", true)));
	EXPECT_EQ((std::vector<std::string>{"PICS.GIF", "sub"}), dirs(search("*.gif", true)));
	close(s);
}

// Each entry carries the identity of the file it names, a link's target's
// for a link, so that the scan can pass over the report file by any name.
TEST_F(dir_read_test, entries_carry_the_identity_of_their_file)
{
	touch("list.gif");
	touch("other.gif");
	ASSERT_EQ(0, symlink("list.gif", "alias.gif"));
	struct stat st;
	ASSERT_EQ(0, stat("list.gif", &st));
	std::vector<std::string> same;
	for (const dir_entry_t &e : search("*.gif"))
		if (e.id.dev == st.st_dev && e.id.ino == st.st_ino)
			same.push_back(e.name);
	std::sort(same.begin(), same.end());
	EXPECT_EQ((std::vector<std::string>{"alias.gif", "list.gif"}), same);
}

// Each read reads the directory as it is then, through the same handle.
TEST_F(dir_read_test, each_read_sees_the_directory_anew_through_one_handle)
{
	static const char *const gif[] = {"*.gif"};
	int fd = dir_open(".");
	ASSERT_LE(0, fd);
	touch("a.gif");
	std::vector<dir_entry_t> found;
	ASSERT_EQ(0, dir_read(fd, gif, 1, false, &found));
	EXPECT_EQ(1u, found.size());
	touch("b.gif");
	ASSERT_EQ(0, dir_read(fd, gif, 1, false, &found));
	EXPECT_EQ(2u, found.size());
	dir_close(fd);
}

// With no descriptor free the directory cannot be read: that is a failure,
// with its reason, and not an empty directory.
TEST_F(dir_read_test, directory_that_cannot_be_read_is_a_failure)
{
	static const char *const gif[] = {"*.gif"};
	touch("a.gif");
	int fd = dir_open(".");
	ASSERT_LE(0, fd);
	struct rlimit old_limit;
	ASSERT_EQ(0, getrlimit(RLIMIT_NOFILE, &old_limit));
	int lowest_free = dup(0);
	ASSERT_LE(0, lowest_free);
	close(lowest_free);
	struct rlimit low = old_limit;
	low.rlim_cur = static_cast<rlim_t>(lowest_free);
	ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &low));
	std::vector<dir_entry_t> found = {{"left over", entry_file, {0, 0}, 0}};
	errno = 0;
	int got = dir_read(fd, gif, 1, false, &found);
	int why = errno;
	ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &old_limit));
	EXPECT_EQ(-1, got);
	EXPECT_EQ(EMFILE, why);
	EXPECT_TRUE(found.empty());
	EXPECT_EQ(-1, dir_open("no such directory"));
	dir_close(fd);
}

TEST_F(dir_read_test, keeps_only_the_names_a_pattern_matches)
{
	static const char *const kinds[] = {"*.gif", "*.pcx"};
	touch("a.gif");
	touch("b.PCX");
	touch("notes.txt");
	touch("gif");
	int fd = dir_open(".");
	ASSERT_LE(0, fd);
	std::vector<dir_entry_t> found;
	ASSERT_EQ(0, dir_read(fd, kinds, 2, false, &found));
	EXPECT_EQ((std::vector<std::string>{"a.gif", "b.PCX"}), names(found));
	dir_close(fd);
}
