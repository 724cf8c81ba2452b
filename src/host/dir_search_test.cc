// The directory search on a real directory: what is found, in what order,
// and what is passed over without being opened.
#include "host/dir_search.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

class dir_search_test : public ::testing::Test {
protected:
	void SetUp() override
	{
		const char *tmp = getenv("TMPDIR");
		std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/piclog-dir-XXXXXX";
		ASSERT_NE(nullptr, mkdtemp(tmpl.data()));
		dir = tmpl;
		old = std::filesystem::current_path();
		std::filesystem::current_path(dir);
		dir_search_forget();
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

std::vector<std::string>
names(const std::vector<dir_entry_t> &found)
{
	std::vector<std::string> out;
	for (const dir_entry_t &e : found)
		out.push_back(e.name);
	return out;
}

}  // namespace

TEST(dir_search_match, wildcards_without_regard_to_case)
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
	ASSERT_EQ(0, mkdir("PICS.GIF", 0755));
	ASSERT_EQ(0, mkfifo("pipe.gif", 0644));
	ASSERT_EQ(0, symlink("nowhere", "dangling.gif"));
	ASSERT_EQ(0, symlink("PICS.GIF", "dirlink.gif"));
	ASSERT_EQ(0, symlink("target", "link.gif"));
	int s = socket(AF_UNIX, SOCK_STREAM, 0);
	struct sockaddr_un addr = {};
	addr.sun_family = AF_UNIX;
	strcpy(addr.sun_path, "sock.gif");
	ASSERT_EQ(0, bind(s, reinterpret_cast<struct sockaddr *>(&addr), sizeof addr));

	EXPECT_EQ((std::vector<std::string>{"A.GIF", "C.Gif", "a.gif", "b.gif", "link.gif"}),
	          names(dir_search("*.gif", nullptr)));
	EXPECT_EQ((std::vector<std::string>{"x.pcx"}), names(dir_search("*.pcx", nullptr)));
	EXPECT_TRUE(dir_search("*.puz", nullptr).empty());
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
	EXPECT_EQ((std::vector<std::string>{"other.gif"}), names(dir_search("*.gif", &id)));
}

TEST_F(dir_search_test, reads_the_directory_once_until_forgotten)
{
	touch("a.gif");
	EXPECT_EQ(1u, dir_search("*.gif", nullptr).size());
	touch("b.gif");
	touch("c.pcx");
	EXPECT_EQ(1u, dir_search("*.gif", nullptr).size());
	EXPECT_TRUE(dir_search("*.pcx", nullptr).empty());
	dir_search_forget();
	EXPECT_EQ(2u, dir_search("*.gif", nullptr).size());
	EXPECT_EQ(1u, dir_search("*.pcx", nullptr).size());
}
