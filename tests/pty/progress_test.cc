// Progress on a terminal while a report file is written: what is on the
// screen while the program waits for the directory or for one slow picture.
// A preloaded library holds the open of one name until the test lets it go
// on, so each wait is certain and each look at the screen has a deadline.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fixture.h"
#include "pty_run.h"

namespace {

class progress : public piclog_dir {
protected:
	void TearDown() override
	{
		pty_release(&run);
		piclog_dir::TearDown();
	}
	pty_run_t run;
};

// Waits, under a deadline, until path exists.
bool
appears(const std::string &path, int timeout_ms)
{
	for (int waited = 0; waited < timeout_ms; waited += 5) {
		if (access(path.c_str(), F_OK) == 0)
			return true;
		usleep(5000);
	}
	return false;
}

std::string
numbered(const char *stem, int i)
{
	char name[32];
	snprintf(name, sizeof name, "%s%03d.gif", stem, i);
	return name;
}

}  // namespace

TEST_F(progress, everything_written_shows_while_the_scan_waits)
{
	struct {
		const char *name;
		int pictures;     // p000.gif on
		std::string slow;  // the name whose open waits
		int dots_before;  // dots of the pictures before it; -1: nothing written yet
	} cases[] = {
		// The directory is read through once before anything is written,
		// so that a directory that fails fails the run alone: the screen
		// stays empty while that read waits.
		{"the directory read", 3, ".", -1},
		{"the third of three pictures", 3, "p002.gif", 2},
		{"picture 150 of 200, read ahead side by side", 200, "p150.gif", 150},
	};
	const std::string picture = gif_bytes(320, 200, 0xF7);
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		remove_tree(dir);
		dir = make_temp_dir("piclog-progress");
		ASSERT_NE("", dir);
		for (int i = 0; i < c.pictures; i++)
			write_file(path(numbered("p", i)), picture);
		std::string gate = make_temp_dir("piclog-gate");
		ASSERT_NE("", gate);
		std::string release = gate + "/release";

		pty_options_t opt;
		opt.env.push_back(std::string("LD_PRELOAD=") + PICLOG_SLOW_OPEN);
		opt.env.push_back("PICLOG_SLOW_OPEN_NAME=" + c.slow);
		opt.env.push_back("PICLOG_SLOW_OPEN_RELEASE=" + release);
		// The sanitizers' runtime need not come first for this library.
		const char *asan = getenv("ASAN_OPTIONS");
		opt.env.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") +
		                  ":verify_asan_link_order=0");
		pty_release(&run);
		run = pty_run_t{};
		std::string why;
		ASSERT_TRUE(pty_start(&run, dir, {"report.txt"}, &why, opt)) << why;

		std::string shown =
			c.dots_before < 0 ? "" : on_screen(processing(0) + std::string(c.dots_before, '.'));
		EXPECT_TRUE(appears(release + ".waiting", 10000)) << "the slow open was never reached";
		EXPECT_TRUE(pty_wait_for(&run, shown)) << "on the screen: " << run.screen;
		// While the open waits, nothing more comes.
		EXPECT_TRUE(pty_stays_quiet(&run, 200));
		EXPECT_EQ(shown, run.screen);

		write_file(release, "");
		ASSERT_TRUE(pty_finish(&run));
		EXPECT_EQ(on_screen(processing(0) + std::string(c.pictures, '.') +
		                    report_summary(c.pictures, 0, 0, "report.txt", on_stdout)),
		          run.screen);
		remove_tree(gate);
	}
}
