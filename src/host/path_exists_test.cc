// Standard output's own file, told by its identity: every name that leads to
// it, and no other file, even one beside it on the same device.
#include "host/path_exists.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

TEST(path_exists, standard_output_is_its_file_under_any_name_and_nothing_beside_it)
{
	const char *tmp = getenv("TMPDIR");
	std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/piclog-stdout-XXXXXX";
	ASSERT_NE(nullptr, mkdtemp(dir.data()));
	std::ofstream(dir + "/out.txt", std::ios::binary) << "";
	std::ofstream(dir + "/other.txt", std::ios::binary) << "";
	ASSERT_EQ(0, link((dir + "/out.txt").c_str(), (dir + "/hard.txt").c_str()));
	ASSERT_EQ(0, symlink("out.txt", (dir + "/soft.txt").c_str()));
	struct {
		const char *name;
		bool want;
	} cases[] = {
		{"out.txt", true},
		{"hard.txt", true},    // another name of the same inode
		{"soft.txt", true},    // a link to it
		{"other.txt", false},  // the same device, another inode
		{"missing.txt", false},
	};
	bool got[sizeof cases / sizeof cases[0]];
	// Nothing may write to standard output while it is the file: the
	// answers are looked at once it is back.
	fflush(stdout);
	int saved = dup(STDOUT_FILENO);
	int out = open((dir + "/out.txt").c_str(), O_WRONLY | O_CLOEXEC);
	ASSERT_LE(0, out);
	ASSERT_EQ(STDOUT_FILENO, dup2(out, STDOUT_FILENO));
	for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++)
		got[i] = path_is_standard_output((dir + "/" + cases[i].name).c_str());
	dup2(saved, STDOUT_FILENO);
	close(saved);
	close(out);
	for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
		SCOPED_TRACE(cases[i].name);
		EXPECT_EQ(cases[i].want, got[i]);
	}
	std::filesystem::remove_all(dir);
}
