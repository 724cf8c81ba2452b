// Long names on a terminal: the name column held to the window's width, and
// the pause of a listing whose rows or heading wrap, so that no line of a
// page scrolls away before its pause; and the window's size from LINES and
// COLUMNS when the terminal cannot tell it.
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fixture.h"
#include "pty_run.h"
#include "run.h"

namespace {

const std::string picture = gif_bytes(320, 200, 0xF7);

// A name of 33 characters, numbered: a_picture_with_a_long_name_01.gif.
std::string
long_name(int i)
{
	char name[64];
	snprintf(name, sizeof name, "a_picture_with_a_long_name_%02d.gif", i);
	return name;
}

std::string
short_name(int i)
{
	char name[32];
	snprintf(name, sizeof name, "p%03d.gif", i);
	return name;
}

// The screen lines that text, as written to standard output, fills on a
// window cols wide, after the line it begins on: each LF starts a line, and
// a character that finds the line full starts the next one.
size_t
lines_shown(const std::string &written, int cols)
{
	size_t lines = 0;
	int col = 0;
	for (char c : written) {
		if (c == '\n') {
			lines++;
			col = 0;
		} else if (c == '\t') {
			col = std::min((col / 8 + 1) * 8, cols - 1);
		} else {
			if (col == cols) {
				lines++;
				col = 0;
			}
			col++;
		}
	}
	return lines;
}

class long_names : public piclog_dir {
protected:
	void SetUp() override
	{
		piclog_dir::SetUp();
		if (built_style() == 4)
			GTEST_SKIP() << "the macro report of style 4 has no columns and does not pause";
	}
	void TearDown() override
	{
		pty_release(&run);
		piclog_dir::TearDown();
	}

	// Runs the program on a window of rows and cols (0 and 0: a terminal
	// never told its size) with env and args, typing a key at each pause
	// after the rows counted in pauses; the screen must show what was
	// written, and at each pause the whole page, its first line included.
	// rows_seen and cols_seen are the size the program is to take.
	void expect_pages(const std::vector<std::string> &args, const std::vector<std::string> &env,
	                  unsigned short rows, unsigned short cols, int rows_seen, int cols_seen,
	                  const std::string &before, const std::vector<std::string> &lines,
	                  const std::vector<int> &pauses, const std::string &after)
	{
		pty_options_t opt;
		opt.window.ws_row = rows;
		opt.window.ws_col = cols;
		for (const std::string &e : env)
			opt.env.push_back(e);
		std::string why;
		run = pty_run_t{};
		ASSERT_TRUE(pty_start(&run, dir, args, &why, opt)) << why;
		std::string written = before, page = before;
		size_t next = 0;
		for (size_t i = 0; i < lines.size(); i++) {
			written += lines[i], page += lines[i];
			if (next == pauses.size() || static_cast<int>(i + 1) != pauses[next])
				continue;
			SCOPED_TRACE("pause after row " + std::to_string(i + 1));
			written += pause_prompt(), page += pause_prompt();
			std::string want = on_screen(written);
			EXPECT_TRUE(pty_wait_for(&run, want)) << "not shown in time";
			EXPECT_EQ(want, run.screen);
			EXPECT_GE(static_cast<size_t>(rows_seen), lines_shown(page, cols_seen))
				<< "lines of the page scrolled away";
			// Not paused too soon: one more row would not have fitted.
			if (i + 1 < lines.size()) {
				EXPECT_LT(static_cast<size_t>(rows_seen),
				          lines_shown(page + lines[i + 1], cols_seen));
			}
			pty_type(&run, "x");
			written += after_pause(), page = after_pause();
			next++;
		}
		EXPECT_EQ(pauses.size(), next) << "fewer pauses than expected";
		written += after;
		ASSERT_TRUE(pty_finish(&run));
		EXPECT_TRUE(WIFEXITED(run.wait_status));
		EXPECT_EQ(on_screen(written), run.screen);
	}

	pty_run_t run;
};

// The rows of names, in a name column width wide, and the blank lines of
// style 1 after them; all the names are GIF files.
std::vector<std::string>
rows_of(const std::vector<std::string> &names, size_t width)
{
	std::vector<std::string> lines;
	for (const std::string &n : names)
		lines.push_back(row({n, "320x200x256", 14}, on_stdout, width));
	return lines;
}

std::string
gifs_after()
{
	return built_style() == 1 ? "\n\n" : "";
}

}  // namespace

// On a terminal the name column is as wide as the widest name, but at most
// the window's width less 55 and never less than 12, so that the heading
// and every row of names up to that width fit the window; a longer name
// widens its own row. A file or a pipe gets the widest name's bytes.
TEST_F(long_names, the_name_column_is_held_to_the_window)
{
	const std::vector<std::string> names = {"a.gif", "a_name_of_twenty.gif", long_name(1)};
	for (const std::string &n : names)
		write_file(path(n), picture);
	struct {
		unsigned short cols;
		size_t width;  // the name column on that window
	} cases[] = {
		{132, 33},
		{88, 33},
		{87, 32},
		{80, 25},
		{68, 13},
		{67, 12},
		{40, 12},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.cols);
		std::vector<std::string> lines = rows_of(names, c.width);
		ASSERT_NO_FATAL_FAILURE(expect_pages({}, {}, 50, c.cols, 50, c.cols, heading(on_stdout, c.width),
		                                     lines, {}, gifs_after() + summary(3, 0, 0)));
		pty_release(&run);
	}

	// Standard output a file, and the report file: the bytes of the longest name.
	std::string listing = dir + ".listing";
	pty_options_t opt;
	opt.window = {24, 40, 0, 0};
	opt.stdout_path = listing;
	std::string why;
	run = pty_run_t{};
	ASSERT_TRUE(pty_start(&run, dir, {}, &why, opt)) << why;
	ASSERT_TRUE(pty_finish(&run));
	std::string got = read_file(listing);
	std::remove(listing.c_str());
	std::string rows;
	for (const std::string &r : rows_of(names, 33))
		rows += r;
	EXPECT_EQ(heading(on_stdout, 33) + rows + gifs_after() + summary(3, 0, 0), got);
}

// Rows that wrap count as the screen lines they take, and so do the
// heading's lines and a message before them: each page, from its first line
// to the prompt, stays on the window until its key. Thirty names of 33
// characters on a window of 80 columns take two lines a row; on 40 columns
// even the heading and the rows of short names wrap.
TEST_F(long_names, pages_of_rows_that_wrap_fit_the_window)
{
	std::vector<std::string> longs, shorts, mixed;
	for (int i = 1; i <= 30; i++)
		longs.push_back(long_name(i));
	for (int i = 1; i <= 30; i++)
		shorts.push_back(short_name(i));
	// Rows of one line, then from the 18th on rows of two.
	for (int i = 1; i <= 17; i++) {
		char name[16];
		snprintf(name, sizeof name, "a%03d.gif", i);
		mixed.push_back(name);
	}
	for (int i = 1; i <= 13; i++)
		mixed.push_back(long_name(i));
	struct {
		const char *name;
		const std::vector<std::string> *names;
		unsigned short rows, cols;
		size_t width;
		std::vector<std::string> args;
		std::vector<int> pauses;
	} cases[] = {
		// The heading's 6 lines, then 9 rows of 2 lines, the blank line
		// and the prompt: 26 lines.
		{"long names, 80 columns", &longs, 26, 80, 25, {}, {9, 21}},
		{"long names, 80 columns, 50 rows", &longs, 50, 80, 25, {}, {21}},
		// Row 17 leaves room for a row of one line, not for the 18th.
		{"rows that begin to wrap", &mixed, 26, 80, 25, {}, {17, 29}},
		// The heading takes 11 lines on 40 columns, each row 2.
		{"short names, 40 columns", &shorts, 26, 40, 12, {}, {6, 18, 30}},
		// Rows of long names take 3 lines there.
		{"long names, 40 columns", &longs, 26, 40, 12, {}, {4, 12, 20, 28}},
		// Three lines for the message and its reason, and the first page
		// has three rows less, or two of two lines.
		{"a report file that cannot be made", &shorts, 26, 80, 12, {"missing/report.txt"}, {15}},
		{"a report file that cannot be made, long names", &longs, 26, 80, 25, {"missing/report.txt"},
		 {7, 19}},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		ASSERT_NO_FATAL_FAILURE(TearDown());
		ASSERT_NO_FATAL_FAILURE(SetUp());
		for (const std::string &n : *c.names)
			write_file(path(n), picture);
		std::string before = heading(on_stdout, c.width);
		if (!c.args.empty())
			before = cannot_open_message("missing/report.txt", "No such file or directory") + before;
		ASSERT_NO_FATAL_FAILURE(expect_pages(c.args, {}, c.rows, c.cols, c.rows, c.cols, before,
		                                     rows_of(*c.names, c.width), c.pauses,
		                                     gifs_after() + summary(30, 0, 0)));
	}
}

// A window whose size the terminal cannot tell takes LINES and COLUMNS where
// they hold a positive number, then 26 rows of 80 columns; a size the
// terminal tells comes first.
TEST_F(long_names, lines_and_columns_stand_in_for_an_unknown_window)
{
	std::vector<std::string> names;
	for (int i = 1; i <= 30; i++)
		names.push_back(long_name(i));
	for (const std::string &n : names)
		write_file(path(n), picture);
	struct {
		const char *name;
		unsigned short rows, cols;     // the window as the terminal tells it
		std::vector<std::string> env;
		int rows_seen, cols_seen;      // what the program takes
		size_t width;
		std::vector<int> pauses;
	} cases[] = {
		// 12 rows of 100 columns: rows of one line, 4 on the first page.
		{"LINES and COLUMNS", 0, 0, {"LINES=12", "COLUMNS=100"}, 12, 100, 33, {4, 14, 24}},
		{"LINES alone", 0, 0, {"LINES=30"}, 30, 80, 25, {11, 25}},
		{"COLUMNS alone", 0, 0, {"COLUMNS=40"}, 26, 40, 12, {4, 12, 20, 28}},
		{"not numbers", 0, 0, {"LINES=12x", "COLUMNS=abc"}, 26, 80, 25, {9, 21}},
		{"not positive", 0, 0, {"LINES=0", "COLUMNS=-100"}, 26, 80, 25, {9, 21}},
		{"empty", 0, 0, {"LINES=", "COLUMNS="}, 26, 80, 25, {9, 21}},
		{"the window's own size first", 26, 80, {"LINES=12", "COLUMNS=100"}, 26, 80, 25, {9, 21}},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		ASSERT_NO_FATAL_FAILURE(expect_pages({}, c.env, c.rows, c.cols, c.rows_seen, c.cols_seen,
		                                     heading(on_stdout, c.width), rows_of(names, c.width),
		                                     c.pauses, gifs_after() + summary(30, 0, 0)));
		pty_release(&run);
	}
}

// On a terminal a name is measured as it shows there: a right-to-left
// override, which would take no column, shows as "?" and takes one.
TEST_F(long_names, a_masked_name_is_measured_as_it_shows)
{
	write_file(path("a.gif"), picture);
	write_file(path("right\xe2\x80\xaeto_left.gif"), picture);
	const std::vector<std::string> shown = {"a.gif", "right?to_left.gif"};
	ASSERT_NO_FATAL_FAILURE(expect_pages({}, {}, 50, 80, 50, 80, heading(on_stdout, 17), rows_of(shown, 17),
	                                     {}, gifs_after() + summary(2, 0, 0)));
}
