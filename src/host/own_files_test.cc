// A thread's own descriptor table, for real: what the thread opens after
// taking it is not in the process's table, and what was open before it is
// still the thread's to use, whatever the thread closes.
#include "host/own_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

// What the thread saw and did, for the main thread to look at after the join.
struct thread_view_t {
	int taken = -2;          // own_files_take's result
	int refused_errno = 0;   // errno when it was refused
	int opened = -1;         // a descriptor the thread opened after it
	std::string read_back;   // what it read through the descriptor opened before
	int closed_before = -1;  // its close of the descriptor opened before
};

TEST(own_files, thread_opens_and_closes_only_in_its_own_table)
{
	const char *tmp = getenv("TMPDIR");
	std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/piclog-files-XXXXXX";
	ASSERT_NE(nullptr, mkdtemp(dir.data()));
	std::string path = dir + "/head.gif";
	std::ofstream(path, std::ios::binary) << "GIF89a";
	int before = open(path.c_str(), O_RDONLY | O_CLOEXEC);
	ASSERT_LE(0, before);

	thread_view_t view;
	std::thread reader([&] {
		errno = 0;
		view.taken = own_files_take();
		view.refused_errno = errno;
		view.opened = open(path.c_str(), O_RDONLY | O_CLOEXEC);
		char buf[8] = {0};
		ssize_t n = pread(before, buf, sizeof buf, 0);
		if (n > 0)
			view.read_back.assign(buf, static_cast<size_t>(n));
		view.closed_before = close(before);
		// The thread's table, and the descriptor it opened, end with it.
	});
	reader.join();

	// A sandbox may refuse the call (seccomp, EPERM): the thread then has
	// the shared table, and there is nothing of its own to look at.
	if (view.taken == -1 && view.refused_errno == EPERM)
		GTEST_SKIP() << "this system refuses a thread its own descriptor table";
	ASSERT_EQ(0, view.taken);
	ASSERT_LE(0, view.opened);
	EXPECT_EQ("GIF89a", view.read_back);
	EXPECT_EQ(0, view.closed_before);
	// The thread's open is not in the process's table ...
	errno = 0;
	EXPECT_EQ(-1, fcntl(view.opened, F_GETFD));
	EXPECT_EQ(EBADF, errno);
	// ... and its close took the descriptor from its own table alone.
	EXPECT_LE(0, fcntl(before, F_GETFD));
	char buf[8] = {0};
	EXPECT_EQ(6, pread(before, buf, sizeof buf, 0));
	close(before);
	std::filesystem::remove_all(dir);
}

}  // namespace
