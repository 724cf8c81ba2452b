// The window's size as the terminal knows it, on a real pseudo-terminal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>

#include "host/terminal.h"

TEST(terminal_size, the_size_set_on_the_terminal_or_0_when_unknown)
{
	int master = posix_openpt(O_RDWR | O_NOCTTY);
	ASSERT_GE(master, 0);
	ASSERT_EQ(0, grantpt(master));
	ASSERT_EQ(0, unlockpt(master));
	int screen = open(ptsname(master), O_WRONLY | O_NOCTTY);
	ASSERT_GE(screen, 0);
	struct {
		unsigned short rows, cols;
	} cases[] = {
		{24, 80},
		{50, 132},
		{6, 40},
		{0, 0},  // a terminal that was never told its size
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.rows);
		struct winsize size = {};
		size.ws_row = c.rows;
		size.ws_col = c.cols;
		ASSERT_EQ(0, ioctl(master, TIOCSWINSZ, &size));
		EXPECT_EQ(c.rows, terminal_rows(screen));
		EXPECT_EQ(c.cols, terminal_columns(screen));
	}
	close(screen);
	close(master);

	int fds[2];
	ASSERT_EQ(0, pipe(fds));
	EXPECT_EQ(0, terminal_rows(fds[1]));  // no terminal at all
	EXPECT_EQ(0, terminal_columns(fds[1]));
	close(fds[1]);
	close(fds[0]);
}
