// The program at a terminal, on a real pseudo-terminal: the screen pause, the
// overwrite question and the new-name prompt as a person types at them,
// Ctrl-C and end of input during a key read, names with control bytes, and
// what the screen shows while a report file is written.
//
// The terminal keeps its usual output modes, so each LF the program writes
// reaches the screen as CR LF, and the expected screens say so through
// on_screen(). Turning that translation off would compare the program's own
// bytes more directly, but it would no longer be the terminal a person has,
// and a key read that disturbed the output modes would go unseen.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "fixture.h"
#include "run.h"
#include "pty_run.h"

namespace {

// ThreadSanitizer runs a signal's default action only for its own
// handlers, so a signal the program raises again to end or stop itself as
// the default would leaves it running; those tests say so and stop there.
#ifdef PICLOG_TSAN
#define SKIP_WHERE_DEFAULT_ACTIONS_ARE_EMULATED() \
	GTEST_SKIP() << "ThreadSanitizer does not run a re-raised signal's default action"
#else
#define SKIP_WHERE_DEFAULT_ACTIONS_ARE_EMULATED() ((void)0)
#endif

const std::string pause_text = pause_prompt();
const std::string question = overwrite_question();
const std::string name_prompt = new_name_prompt();

// Every picture of these tests is the same small GIF, 14 bytes long.
const std::string picture = gif_bytes(320, 200, 0xF7);

// The PCX and PUZ pictures of these tests: 320x200x256 too, 144 bytes long.
const std::string pcx_picture = pcx_bytes(0, 0, 319, 199, 8, 1);
const std::string puz_picture = puz_bytes(320, 200, 8, 1);

// The line the report writes for one of the pictures, under the name given,
// in a name column width wide.
std::string
line(const std::string &name, stream_t to, size_t width = 12)
{
	pic_t p = {name, "320x200x256", 14};
	return built_style() == 4 ? csv_line(p, to) : row(p, to, width);
}

// The report body of pictures that are all GIF files, given their lines:
// style 1 adds the blank lines of the empty PCX and PUZ sections.
std::string
gifs_body(const std::string &lines)
{
	return built_style() == 1 ? lines + "\n\n" : lines;
}

std::string
numbered(int i)
{
	char name[32];
	snprintf(name, sizeof name, "p%03d.gif", i);
	return name;
}

class terminal : public piclog_dir {
protected:
	void TearDown() override
	{
		pty_release(&run);
		piclog_dir::TearDown();
	}

	void start(const std::vector<std::string> &args, const std::string &stdout_path = "",
	           bool job_control = false)
	{
		pty_release(&run);
		std::vector<int> ignored = run.ignored_signals;
		run = pty_run_t{};
		run.ignored_signals = ignored;
		std::string why;
		pty_options_t opt;
		opt.stdout_path = stdout_path;
		opt.job_control = job_control;
		opt.window = window;
		opt.every_kind = every_kind;
		ASSERT_TRUE(pty_start(&run, dir, args, &why, opt)) << why;
		// A terminal in line mode with echo, as a person's is; otherwise
		// what follows would prove nothing.
		ASSERT_EQ(tcflag_t(ECHO | ICANON | ISIG), run.before.c_lflag & (ECHO | ICANON | ISIG));
		ASSERT_TRUE(run.before.c_oflag & ONLCR);
	}

	// Waits until the screen holds what the program wrote, as a terminal
	// shows it, and nothing else.
	void expect_screen(const std::string &written)
	{
		std::string want = on_screen(written);
		EXPECT_TRUE(pty_wait_for(&run, want)) << "not shown in time";
		EXPECT_EQ(want, run.screen);
	}

	// The program waits in its key read: the keys typed now are neither
	// echoed nor held for a line.
	void expect_key_read_modes()
	{
		struct termios now = pty_modes(&run);
		EXPECT_EQ(0u, now.c_lflag & (ECHO | ICANON)) << "echo or line mode on during a key read";
	}

	// The same, once the program has had up to timeout_ms to get there.
	void expect_key_read_modes_within(int timeout_ms)
	{
		for (int waited = 0; waited < timeout_ms; waited += 10) {
			if ((pty_modes(&run).c_lflag & (ECHO | ICANON)) == 0)
				break;
			pty_stays_quiet(&run, 10);
		}
		expect_key_read_modes();
	}

	void expect_modes_as_before()
	{
		struct termios now = pty_modes(&run);
		EXPECT_EQ(run.before.c_iflag, now.c_iflag);
		EXPECT_EQ(run.before.c_oflag, now.c_oflag);
		EXPECT_EQ(run.before.c_cflag, now.c_cflag);
		EXPECT_EQ(run.before.c_lflag, now.c_lflag) << "echo or line mode not restored";
		EXPECT_EQ(0, memcmp(run.before.c_cc, now.c_cc, sizeof now.c_cc));
	}

	int exit_status() const
	{
		return WIFEXITED(run.wait_status) ? WEXITSTATUS(run.wait_status) : -1;
	}

	bool killed_by(int sig) const
	{
		return WIFSIGNALED(run.wait_status) && WTERMSIG(run.wait_status) == sig;
	}

	pty_run_t run;
	struct winsize window = {};  // the window the terminal has at each start; all 0: never told
	bool every_kind = false;  // the next start catalogues every kind, not -k gif,pcx,puz
};

// The screen pause belongs to the listing of styles 1 and 2.
class paged_listing : public terminal {
protected:
	void SetUp() override
	{
		terminal::SetUp();
		if (built_style() == 4)
			GTEST_SKIP() << "the macro report of style 4 does not pause";
	}

	// Makes 20 pictures, one pause's worth; returns the whole screen that
	// their listing writes, a key given at the pause.
	std::string make_twenty_pictures()
	{
		std::string written = heading(on_stdout);
		for (int i = 1; i <= 20; i++) {
			write_file(path(numbered(i)), picture);
			written += line(numbered(i), on_stdout);
			if (i == 18)
				written += pause_text + after_pause();
		}
		return written + gifs_body("") + summary(20, 0, 0);
	}
};

}  // namespace

// A terminal that was never told its window's size (0 rows) pauses as a
// window of 26 rows would: after row 18, then every 24 rows.
TEST_F(paged_listing, unknown_height_pauses_after_row_18_then_every_24_rows_and_waits_for_a_key)
{
	struct {
		int rows;
		std::vector<int> pauses_after;
	} cases[] = {
		{40, {18}},
		{50, {18, 42}},
	};
	int made = 0;
	for (const auto &c : cases) {
		SCOPED_TRACE(c.rows);
		for (; made < c.rows; made++)
			write_file(path(numbered(made + 1)), picture);
		ASSERT_NO_FATAL_FAILURE(start({}));
		std::string written = heading(on_stdout);
		int next = 0;
		for (int pause : c.pauses_after) {
			for (; next < pause; next++)
				written += line(numbered(next + 1), on_stdout);
			written += pause_text;
			expect_screen(written);
			EXPECT_TRUE(pty_stays_quiet(&run, 300)) << "went on without a key";
			pty_type(&run, "x");
			written += after_pause();
		}
		for (; next < c.rows; next++)
			written += line(numbered(next + 1), on_stdout);
		written += gifs_body("") + summary(c.rows, 0, 0);
		ASSERT_TRUE(pty_finish(&run));
		EXPECT_EQ(0, exit_status());
		EXPECT_EQ(on_screen(written), run.screen);  // the keys typed are not on it
		expect_modes_as_before();
	}
}

TEST_F(paged_listing, ctrl_c_at_the_pause_restores_the_terminal)
{
	SKIP_WHERE_DEFAULT_ACTIONS_ARE_EMULATED();
	make_twenty_pictures();
	ASSERT_NO_FATAL_FAILURE(start({}));
	ASSERT_TRUE(pty_wait_for(&run, on_screen(pause_text)));
	ASSERT_TRUE(pty_stays_quiet(&run, 100));
	expect_key_read_modes();
	pty_type(&run, "\x03");
	ASSERT_TRUE(pty_finish(&run));
	EXPECT_TRUE(killed_by(SIGINT)) << "wait status " << run.wait_status;
	expect_modes_as_before();
}

// A program started with Ctrl-C ignored (a job a script put in the
// background) keeps ignoring it at the pause, which still waits for a key.
TEST_F(paged_listing, ctrl_c_ignored_from_the_start_stays_ignored_at_the_pause)
{
	std::string written = make_twenty_pictures();
	run.ignored_signals = {SIGINT};
	ASSERT_NO_FATAL_FAILURE(start({}));
	ASSERT_TRUE(pty_wait_for(&run, on_screen(pause_text)));
	pty_type(&run, "\x03");
	EXPECT_TRUE(pty_stays_quiet(&run, 300)) << "Ctrl-C ended or passed the pause";
	pty_type(&run, "x");
	ASSERT_TRUE(pty_finish(&run));
	EXPECT_EQ(0, exit_status());
	expect_modes_as_before();
}

// Run as the leader of its own session, as here (a terminal window that
// starts piclog with no shell), nothing can stop the program and resume it
// again: Ctrl-Z at the pause must leave the pause as it was, waiting for one
// key without echo.
TEST_F(paged_listing, ctrl_z_that_cannot_stop_the_program_leaves_the_pause_waiting)
{
	std::string written = make_twenty_pictures();
	ASSERT_NO_FATAL_FAILURE(start({}));
	ASSERT_TRUE(pty_wait_for(&run, on_screen(pause_text)));
	ASSERT_TRUE(pty_stays_quiet(&run, 100));
	pty_type(&run, std::string(1, static_cast<char>(run.before.c_cc[VSUSP])));
	EXPECT_TRUE(pty_stays_quiet(&run, 300)) << "went on without a key";
	expect_key_read_modes();
	pty_type(&run, "x");
	EXPECT_TRUE(pty_finish(&run)) << "the key did not end the pause";
	EXPECT_EQ(0, exit_status());
	EXPECT_EQ(on_screen(written), run.screen);
	expect_modes_as_before();
}

// Under a shell with job control, Ctrl-Z at the pause stops the program with
// the terminal as it was before; fg brings the pause back as it was, its
// prompt written again, for the stop gave the screen to the shell.
TEST_F(paged_listing, ctrl_z_stops_with_the_terminal_restored_and_fg_resumes_the_pause)
{
	SKIP_WHERE_DEFAULT_ACTIONS_ARE_EMULATED();
	std::string written = make_twenty_pictures();
	ASSERT_NO_FATAL_FAILURE(start({}, "", true));
	ASSERT_TRUE(pty_wait_for(&run, on_screen(pause_text)));
	ASSERT_TRUE(pty_stays_quiet(&run, 100));
	pty_type(&run, std::string(1, static_cast<char>(run.before.c_cc[VSUSP])));
	ASSERT_TRUE(pty_wait_stopped(&run)) << "Ctrl-Z did not stop it";
	expect_modes_as_before();
	size_t stopped_at = run.screen.size();
	ASSERT_TRUE(pty_resume(&run));
	EXPECT_TRUE(pty_wait_for(&run, on_screen(pause_text), stopped_at)) << "no prompt after fg";
	expect_key_read_modes_within(5000);
	pty_type(&run, "x");
	EXPECT_TRUE(pty_finish(&run)) << "the key did not end the pause";
	EXPECT_EQ(0, exit_status());
	std::string want = on_screen(written);
	want.insert(want.find(on_screen(pause_text)), on_screen(pause_text));
	EXPECT_EQ(want, run.screen);
	expect_modes_as_before();
}

// Likewise a job started with Ctrl-Z ignored is never stopped by the pause.
TEST_F(paged_listing, ctrl_z_ignored_from_the_start_stays_ignored_at_the_pause)
{
	std::string written = make_twenty_pictures();
	run.ignored_signals = {SIGTSTP};
	ASSERT_NO_FATAL_FAILURE(start({}, "", true));
	ASSERT_TRUE(pty_wait_for(&run, on_screen(pause_text)));
	ASSERT_TRUE(pty_stays_quiet(&run, 100));
	pty_type(&run, std::string(1, static_cast<char>(run.before.c_cc[VSUSP])));
	EXPECT_FALSE(pty_wait_stopped(&run, 500)) << "Ctrl-Z stopped it";
	expect_key_read_modes_within(5000);
	pty_type(&run, "x");
	EXPECT_TRUE(pty_finish(&run)) << "the key did not end the pause";
	EXPECT_EQ(0, exit_status());
	EXPECT_EQ(on_screen(written), run.screen);
	expect_modes_as_before();
}

TEST_F(terminal, y_overwrites_without_echo)
{
	write_file(path("CASTLE.GIF"), picture);
	write_file(path("out.txt"), "old contents" + std::string(4096, '#'));
	ASSERT_NO_FATAL_FAILURE(start({"out.txt"}));
	expect_screen(question);
	EXPECT_TRUE(pty_stays_quiet(&run, 200)) << "went on without a key";
	pty_type(&run, "y");
	ASSERT_TRUE(pty_finish(&run));
	EXPECT_EQ(0, exit_status());
	EXPECT_EQ(on_screen(question + overwrite_answered() + processing(1) +
	                    report_summary(1, 0, 0, "out.txt", on_stdout)),
	          run.screen);
	EXPECT_EQ(heading(in_report) + gifs_body(line("CASTLE.GIF", in_report)) + report_summary(1, 0, 0, "out.txt", in_report),
	          read_file(path("out.txt")));
	expect_modes_as_before();
}

TEST_F(terminal, n_asks_for_a_new_name_and_the_line_typed_is_echoed)
{
	write_file(path("CASTLE.GIF"), picture);
	write_file(path("out.txt"), "keep me");
	write_file(path("taken"), "keep me too");
	ASSERT_NO_FATAL_FAILURE(start({"out.txt"}));
	std::string written = question;
	expect_screen(written);
	pty_type(&run, "n");
	written += name_prompt;
	expect_screen(written);
	// Enter sends CR, which the terminal turns into LF and echoes as a line end.
	pty_type(&run, "taken\r");
	written += "taken\n" + exists_message("taken") + name_prompt;
	expect_screen(written);
	pty_type(&run, "new.txt\r");
	ASSERT_TRUE(pty_finish(&run));
	EXPECT_EQ(0, exit_status());
	written += "new.txt\n" + processing(1) + report_summary(1, 0, 0, "new.txt", on_stdout);
	EXPECT_EQ(on_screen(written), run.screen);
	EXPECT_EQ("keep me", read_file(path("out.txt")));
	EXPECT_EQ("keep me too", read_file(path("taken")));
	EXPECT_EQ(heading(in_report) + gifs_body(line("CASTLE.GIF", in_report)) + report_summary(1, 0, 0, "new.txt", in_report),
	          read_file(path("new.txt")));
	expect_modes_as_before();
}

TEST_F(terminal, ctrl_c_at_the_question_restores_the_terminal)
{
	SKIP_WHERE_DEFAULT_ACTIONS_ARE_EMULATED();
	write_file(path("CASTLE.GIF"), picture);
	write_file(path("out.txt"), "keep me");
	ASSERT_NO_FATAL_FAILURE(start({"out.txt"}));
	expect_screen(question);
	ASSERT_TRUE(pty_stays_quiet(&run, 100));
	expect_key_read_modes();
	pty_type(&run, "\x03");
	ASSERT_TRUE(pty_finish(&run));
	EXPECT_TRUE(killed_by(SIGINT)) << "wait status " << run.wait_status;
	expect_modes_as_before();
	EXPECT_EQ("keep me", read_file(path("out.txt")));
}

// The end-of-input key (Ctrl-D) at the question is the end of input, which
// never overwrites; at the new-name prompt it ends the run.
TEST_F(terminal, end_of_input_at_the_question_keeps_the_file_and_the_modes)
{
	write_file(path("CASTLE.GIF"), picture);
	write_file(path("out.txt"), "keep me");
	ASSERT_NO_FATAL_FAILURE(start({"out.txt"}));
	expect_screen(question);
	ASSERT_TRUE(pty_stays_quiet(&run, 100));
	pty_type(&run, std::string(1, static_cast<char>(run.before.c_cc[VEOF])));
	expect_screen(question + name_prompt);
	pty_type(&run, std::string(1, static_cast<char>(run.before.c_cc[VEOF])));
	ASSERT_TRUE(pty_finish(&run));
	EXPECT_EQ(1, exit_status());
	EXPECT_EQ(on_screen(question + name_prompt + no_filename_message()),
	          run.screen);
	EXPECT_EQ("keep me", read_file(path("out.txt")));
	expect_modes_as_before();
}

// A right-to-left override in a name would show the rest of the row
// reversed, so that evil\u202Efig.gif passes for evilgif.gif: it shows as
// "?" too.
TEST_F(terminal, control_bytes_in_names_show_as_question_marks_but_reach_the_file)
{
	const std::string odd = "a\x1b\x07.gif";
	const std::string reversing = "evil\xe2\x80\xae" "fig.gif";
	write_file(path(odd), picture);
	write_file(path("b.gif"), picture);
	write_file(path(reversing), picture);

	ASSERT_NO_FATAL_FAILURE(start({}));
	ASSERT_TRUE(pty_finish(&run));
	EXPECT_EQ(0, exit_status());
	EXPECT_EQ(on_screen(heading(on_stdout) +
	                    gifs_body(line("a??.gif", on_stdout) + line("b.gif", on_stdout) +
	                              line("evil?fig.gif", on_stdout)) +
	                    summary(3, 0, 0)),
	          run.screen);

	const std::string report = "r\x1b\x07\xe2\x80\xae.txt";
	ASSERT_NO_FATAL_FAILURE(start({report}));
	ASSERT_TRUE(pty_finish(&run));
	EXPECT_EQ(0, exit_status());
	EXPECT_EQ(on_screen(processing(3) + report_summary(3, 0, 0, "r???.txt", on_stdout)), run.screen);
	// The override takes 3 bytes in the file, and makes the name 14 wide.
	EXPECT_EQ(heading(in_report, 14) +
	          gifs_body(line(odd, in_report, 14) + line("b.gif", in_report, 14) +
	                    line(reversing, in_report, 14)) +
	          report_summary(3, 0, 0, report, in_report),
	          read_file(path(report)));
	expect_modes_as_before();
}

// More pictures than a page: a report file is never paged, so the run
// never waits for a key.
TEST_F(terminal, report_run_shows_the_banner_and_one_dot_per_file)
{
	write_file(path("broken.gif"), "not a picture");
	std::string lines = built_style() == 4 ? "" : row({"broken.gif", "", 13}, in_report);
	for (int i = 1; i <= 30; i++) {
		write_file(path(numbered(i)), picture);
		lines += line(numbered(i), in_report);
	}
	ASSERT_NO_FATAL_FAILURE(start({"report.txt"}));
	ASSERT_TRUE(pty_finish(&run)) << "waited for a key";
	EXPECT_EQ(0, exit_status());
	EXPECT_EQ(on_screen(processing(31) + report_summary(31, 0, 0, "report.txt", on_stdout)),
	          run.screen);
	EXPECT_EQ(heading(in_report) + gifs_body(lines) +
	              report_summary(31, 0, 0, "report.txt", in_report),
	          read_file(path("report.txt")));
}

// The report file is a FIFO whose reader takes nothing: writing the report
// blocks. The dots of the scan before it are on the screen all the same.
TEST_F(terminal, dots_reach_the_screen_while_the_report_file_blocks)
{
	const int n = 4000;  // rows enough to fill the report's buffer and the FIFO twice
	for (int i = 1; i <= n; i++)
		write_file(path(numbered(i)), picture);
	ASSERT_EQ(0, mkfifo(path("report.fifo").c_str(), 0644));
	int reader = open(path("report.fifo").c_str(), O_RDONLY | O_NONBLOCK);
	ASSERT_LE(0, reader);
	ASSERT_NO_FATAL_FAILURE(start({"report.fifo"}));
	expect_screen(question);
	pty_type(&run, "y");
	const std::string dots = on_screen(question + overwrite_answered() + processing(n));
	bool shown = pty_wait_for(&run, dots, 0, 20000);
	bool blocked = run.screen.find("Files processed") == std::string::npos;
	// Now the report is read to its end, and the run can finish.
	std::string report;
	auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
	for (;;) {
		char buf[65536];
		ssize_t got = read(reader, buf, sizeof buf);
		if (got > 0) {
			report.append(buf, static_cast<size_t>(got));
			continue;
		}
		if (got == 0 && run.pid < 0)
			break;
		if (std::chrono::steady_clock::now() > deadline)
			break;
		pty_stays_quiet(&run, 10);
	}
	close(reader);
	EXPECT_TRUE(shown) << "the dots did not reach the screen while the report blocked";
	EXPECT_TRUE(blocked) << "the report never blocked; the test proves nothing";
	EXPECT_TRUE(pty_finish(&run));
	EXPECT_EQ(0, exit_status());
	EXPECT_EQ(0u, report.find(heading(in_report)));
}

// At a terminal with standard output redirected, the listing is not the
// screen: it never waits, and names keep their bytes. Standard input is still
// the terminal, so a pause would wait for ever.
TEST_F(terminal, redirected_listing_never_waits_and_keeps_names)
{
	const std::string odd = "a\x1b\x07.gif";
	write_file(path(odd), picture);
	for (int i = 1; i <= 40; i++)
		write_file(path(numbered(i)), picture);
	std::string lines = line(odd, on_stdout);
	for (int i = 1; i <= 40; i++)
		lines += line(numbered(i), on_stdout);
	std::string listing = dir + ".listing";
	ASSERT_NO_FATAL_FAILURE(start({}, listing));
	bool ended = pty_finish(&run);
	std::string got = read_file(listing);
	std::remove(listing.c_str());
	ASSERT_TRUE(ended) << "waited for a key";
	EXPECT_EQ(0, exit_status());
	EXPECT_EQ(heading(on_stdout) + gifs_body(lines) + summary(41, 0, 0), got);
	EXPECT_EQ("", run.screen);
	expect_modes_as_before();
}

TEST_F(terminal, macro_report_on_the_screen_never_pauses)
{
	if (built_style() != 4)
		GTEST_SKIP() << "the macro report is style 4";
	std::string lines;
	for (int i = 1; i <= 40; i++) {
		write_file(path(numbered(i)), picture);
		lines += line(numbered(i), on_stdout);
	}
	ASSERT_NO_FATAL_FAILURE(start({}));
	ASSERT_TRUE(pty_finish(&run)) << "waited for a key";
	EXPECT_EQ(0, exit_status());
	EXPECT_EQ(on_screen(heading(on_stdout) + lines + summary(40, 0, 0)), run.screen);
	expect_modes_as_before();
}

namespace {

// The screen as lines, as a terminal lays out what it was sent: CR goes back
// to the start of the line, so that what follows overwrites it, and LF starts
// the next line (the terminal sends every LF as CR LF). The last line is the
// one the cursor is on.
std::vector<std::string>
screen_lines(const std::string &screen)
{
	std::vector<std::string> lines(1);
	size_t col = 0;
	for (char c : screen) {
		if (c == '\r') {
			col = 0;
		} else if (c == '\n') {
			lines.emplace_back();
			col = 0;
		} else {
			std::string &line = lines.back();
			if (col < line.size())
				line[col] = c;
			else
				line += c;
			col++;
		}
	}
	return lines;
}

// What a window of the given height shows of the screen: its last lines.
std::vector<std::string>
window_of(const std::string &screen, size_t rows)
{
	std::vector<std::string> lines = screen_lines(screen);
	if (lines.size() > rows)
		lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(rows));
	return lines;
}

// The lines a page puts on the screen, given all it wrote: its text starts
// with the line end that closes the line before it (the shell's, or the
// previous prompt's), and the lines after that one are the page's.
std::vector<std::string>
page_lines(const std::string &written)
{
	std::vector<std::string> lines = screen_lines(on_screen(written));
	lines.erase(lines.begin());
	return lines;
}

// Pictures of the three kinds, named so that their order by name is GIF,
// PCX, PUZ: then style 1's sections and style 2's one list hold the rows in
// the same order, and differ only in style 1's blank line for each kind with
// no files.
struct listing_t {
	std::vector<std::string> lines;  // rows and blank lines, in the order written
	long gifs = 0, pcxs = 0, puzs = 0;
};

listing_t
make_pictures(const std::string &dir, int gifs, int pcxs, int puzs)
{
	listing_t made;
	made.gifs = gifs, made.pcxs = pcxs, made.puzs = puzs;
	struct {
		int count;
		const char *prefix, *suffix;
		const std::string *bytes;
		int size;
	} kinds[] = {
		{gifs, "p", ".gif", &picture, 14},
		{pcxs, "q", ".pcx", &pcx_picture, 144},
		{puzs, "r", ".puz", &puz_picture, 144},
	};
	for (const auto &k : kinds) {
		for (int i = 1; i <= k.count; i++) {
			char number[16];
			snprintf(number, sizeof number, "%03d", i);
			std::string name = k.prefix + std::string(number) + k.suffix;
			write_file(dir + "/" + name, *k.bytes);
			pic_t p = {name, "320x200x256", k.size};
			made.lines.push_back(built_style() == 4 ? csv_line(p, on_stdout) : row(p, on_stdout));
		}
		if (k.count == 0 && built_style() == 1)
			made.lines.push_back("\n");
	}
	return made;
}

}  // namespace

// At each pause the window shows the whole page, from its first line (the
// heading's, on the first page) to the prompt, and nothing of it has
// scrolled away: the pause comes when the page's rows and blank lines, one
// blank line more and the prompt fill the window. A window too small for
// that still gets one row a page. A window of unknown height pauses as one
// of 26 rows.
TEST_F(paged_listing, each_page_and_its_prompt_fill_the_window)
{
	struct {
		const char *name;
		unsigned short rows;          // the window's height; 0 for unknown
		int gifs, pcxs, puzs;
		std::vector<int> pauses_after;  // rows listed before each pause, style 1
		std::vector<int> style2_pauses;  // the same in style 2, where it differs
		bool every_kind = false;         // no -k: a banner of three lines more
	} cases[] = {
		{"24 rows", 24, 50, 0, 0, {16, 38}, {}},
		{"26 rows", 26, 50, 0, 0, {18, 42}, {}},
		{"50 rows", 50, 100, 0, 0, {42, 90}, {}},
		{"6 rows: a row a page, then 4", 6, 10, 0, 0, {1, 5, 9}, {}},
		{"3 rows: a row a page", 3, 4, 0, 0, {1, 2, 3, 4}, {}},
		{"unknown height", 0, 50, 0, 0, {18, 42}, {}},
		{"24 rows, the blank line of no GIF first", 24, 0, 40, 0, {15, 37}, {16, 38}},
		{"24 rows, the blank line of no PCX inside", 24, 10, 0, 30, {15, 37}, {16, 38}},
		{"50 rows, the blank line of no GIF first", 50, 0, 60, 0, {41}, {42}},
		{"unknown height, the blank line of no GIF first", 0, 0, 20, 0, {17}, {18}},
		{"24 rows, every kind", 24, 50, 0, 0, {14, 36}, {}, true},
		{"unknown height, every kind", 0, 50, 0, 0, {16, 40}, {}, true},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		// Each case in a fresh directory.
		ASSERT_NO_FATAL_FAILURE(TearDown());
		ASSERT_NO_FATAL_FAILURE(SetUp());
		listing_t made = make_pictures(dir, c.gifs, c.pcxs, c.puzs);
		const std::vector<int> &pauses =
			built_style() == 2 && !c.style2_pauses.empty() ? c.style2_pauses : c.pauses_after;
		window = {};
		window.ws_row = c.rows;
		window.ws_col = c.rows ? 80 : 0;
		every_kind = c.every_kind;
		ASSERT_NO_FATAL_FAILURE(start({}));
		every_kind = false;

		const std::string head = c.every_kind ? every_kind_banner(on_stdout) +
		                                            heading(on_stdout).substr(banner(on_stdout).size())
		                                      : heading(on_stdout);
		std::string written = head, page = head;
		size_t next_pause = 0;
		int rows_listed = 0, rows_in_page = 0;
		for (const std::string &line : made.lines) {
			written += line, page += line;
			if (line == "\n")
				continue;
			rows_listed++, rows_in_page++;
			if (next_pause == pauses.size() || rows_listed != pauses[next_pause])
				continue;
			SCOPED_TRACE("pause after row " + std::to_string(rows_listed));
			written += pause_text, page += pause_text;
			expect_screen(written);
			std::vector<std::string> lines = page_lines(page);
			size_t height = c.rows ? c.rows : 26;
			if (rows_in_page > 1) {
				EXPECT_EQ(height, lines.size()) << "the page does not fill the window";
			}
			if (lines.size() > height)
				lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(height));
			EXPECT_EQ(lines, window_of(run.screen, height));
			if (next_pause == 0) {
				EXPECT_TRUE(pty_stays_quiet(&run, 200)) << "went on without a key";
			}
			pty_type(&run, "x");
			written += "\n", page = "\n";
			next_pause++, rows_in_page = 0;
		}
		EXPECT_EQ(pauses.size(), next_pause);
		written += summary(made.gifs, made.pcxs, made.puzs);
		ASSERT_TRUE(pty_finish(&run));
		EXPECT_EQ(0, exit_status());
		EXPECT_EQ(on_screen(written), run.screen);
	}
}

// A window resized at a pause counts from the next page on.
TEST_F(paged_listing, a_window_resized_at_a_pause_sets_the_next_page)
{
	listing_t made = make_pictures(dir, 60, 0, 0);
	window.ws_row = 26;
	window.ws_col = 80;
	ASSERT_NO_FATAL_FAILURE(start({}));
	struct {
		int pause_after;                 // rows listed before the pause
		unsigned short new_rows;         // the height the window takes there
	} steps[] = {{18, 24}, {40, 6}, {44, 50}};
	std::string written = heading(on_stdout), page = heading(on_stdout);
	int listed = 0;  // GIF rows come first, so this indexes made.lines too
	size_t height = 26;
	for (const auto &s : steps) {
		SCOPED_TRACE(s.pause_after);
		for (; listed < s.pause_after; listed++)
			written += made.lines[listed], page += made.lines[listed];
		written += pause_text, page += pause_text;
		expect_screen(written);
		EXPECT_EQ(page_lines(page), window_of(run.screen, height));
		ASSERT_TRUE(pty_resize(&run, s.new_rows, 80));
		height = s.new_rows;
		pty_type(&run, "x");
		written += "\n", page = "\n";
	}
	for (size_t i = static_cast<size_t>(listed); i < made.lines.size(); i++)
		written += made.lines[i];
	written += summary(60, 0, 0);
	ASSERT_TRUE(pty_finish(&run));
	EXPECT_EQ(0, exit_status());
	EXPECT_EQ(on_screen(written), run.screen);
}

// One press of a key passes one pause, however many bytes the keyboard sends
// for it: the second pause still waits.
TEST_F(paged_listing, one_key_press_passes_one_page)
{
	struct {
		const char *name, *keys;
	} cases[] = {
		{"Up", "\x1b[A"},
		{"F1", "\x1bOP"},
		{"F1 of the Linux console", "\x1b[[A"},
		{"Shift-F5", "\x1b[15;2~"},
		{"e acute", "\xc3\xa9"},
		{"an ideograph", "\xe6\x97\xa5"},
		{"an emoji", "\xf0\x9f\x98\x80"},
		{"Alt-x", "\x1bx"},
		{"Esc alone", "\x1b"},
	};
	listing_t made = make_pictures(dir, 50, 0, 0);
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		ASSERT_NO_FATAL_FAILURE(start({}));
		std::string written = heading(on_stdout);
		for (int i = 0; i < 18; i++)
			written += made.lines[i];
		written += pause_text;
		expect_screen(written);
		pty_type(&run, c.keys);
		written += "\n";
		for (int i = 18; i < 42; i++)
			written += made.lines[i];
		written += pause_text;
		expect_screen(written);
		EXPECT_TRUE(pty_stays_quiet(&run, 300)) << "the key passed the second pause too";
		expect_key_read_modes();
		pty_type(&run, "x");
		ASSERT_TRUE(pty_finish(&run));
		EXPECT_EQ(0, exit_status());
		expect_modes_as_before();
	}
}

// Names line up on the screen by the columns they take there: a wide
// character takes two, a combining mark none, a masked byte one. A file or a
// pipe gets the names padded by their bytes, as always, and its name column
// is as wide as the name of the most bytes, 13.
TEST_F(paged_listing, columns_after_a_name_line_up_on_the_screen)
{
	const std::string rest = "    320x200x256      05-11-1991        14 \n\r";
	struct {
		const char *name, *shown;
		int columns;
	} names[] = {
		{"a\x01" "b.gif", "a?b.gif", 7},
		{"cafe\xcc\x81.gif", "cafe\xcc\x81.gif", 8},
		{"caf\xc3\xa9.gif", "caf\xc3\xa9.gif", 8},
		{"plain.gif", "plain.gif", 9},
		{"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.gif", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.gif", 10},
	};
	std::string on_terminal, in_file;
	for (const auto &n : names) {
		write_file(path(n.name), picture);
		on_terminal += as_written(on_stdout, "         " + std::string(n.shown) +
		                                         std::string(12 - n.columns, ' ') + rest);
		in_file += line(n.name, on_stdout, 13);
	}
	ASSERT_NO_FATAL_FAILURE(start({}));
	ASSERT_TRUE(pty_finish(&run));
	EXPECT_EQ(0, exit_status());
	EXPECT_EQ(on_screen(heading(on_stdout) + gifs_body(on_terminal) + summary(5, 0, 0)), run.screen);

	std::string listing = dir + ".listing";
	ASSERT_NO_FATAL_FAILURE(start({}, listing));
	ASSERT_TRUE(pty_finish(&run));
	std::string got = read_file(listing);
	std::remove(listing.c_str());
	EXPECT_EQ(heading(on_stdout, 13) + gifs_body(in_file) + summary(5, 0, 0), got);

	ASSERT_NO_FATAL_FAILURE(start({"report.txt"}));
	ASSERT_TRUE(pty_finish(&run));
	std::string in_report_file;
	for (const auto &n : names)
		in_report_file += line(n.name, in_report, 13);
	EXPECT_EQ(heading(in_report, 13) + gifs_body(in_report_file) +
	          report_summary(5, 0, 0, "report.txt", in_report),
	          read_file(path("report.txt")));
}

// Whatever signal ends the program during a key read, the terminal gets its
// modes back first, at the pause and at the overwrite question alike.
TEST_F(terminal, every_ending_signal_during_a_key_read_restores_the_terminal)
{
	const int signals[] = {SIGALRM, SIGUSR1, SIGUSR2, SIGTERM, SIGHUP,   SIGPIPE,
	                       SIGVTALRM, SIGPROF, SIGIO,  SIGPWR,  SIGRTMIN, SIGRTMAX};
	make_pictures(dir, 20, 0, 0);
	write_file(path("out.txt"), "keep me");
	struct {
		const char *name;
		std::vector<std::string> args;
		std::string prompt;
	} places[] = {
		{"at the pause", {}, pause_text},
		{"at the question", {"out.txt"}, question},
	};
	for (const auto &p : places) {
		SCOPED_TRACE(p.name);
		if (built_style() == 4 && p.args.empty())
			continue;  // the macro report does not pause
		for (int sig : signals) {
			SCOPED_TRACE(strsignal(sig));
			ASSERT_NO_FATAL_FAILURE(start(p.args));
			ASSERT_TRUE(pty_wait_for(&run, on_screen(p.prompt)));
			ASSERT_TRUE(pty_stays_quiet(&run, 50));
			expect_key_read_modes();
			kill(run.pid, sig);
			ASSERT_TRUE(pty_finish(&run));
			EXPECT_TRUE(killed_by(sig)) << "wait status " << run.wait_status;
			expect_modes_as_before();
		}
	}
	EXPECT_EQ("keep me", read_file(path("out.txt")));
}

// Keys typed ahead of the question's answer are kept for the new-name line:
// n, a name and Enter typed at once choose that name.
TEST_F(terminal, n_name_and_enter_typed_at_once_choose_that_name)
{
	write_file(path("CASTLE.GIF"), picture);
	write_file(path("out.txt"), "keep me");
	ASSERT_NO_FATAL_FAILURE(start({"out.txt"}));
	ASSERT_TRUE(pty_wait_for(&run, on_screen(question)));
	ASSERT_TRUE(pty_stays_quiet(&run, 50));
	expect_key_read_modes();
	pty_type(&run, "nnew.txt\r");
	ASSERT_TRUE(pty_finish(&run)) << "the name typed ahead was lost";
	EXPECT_EQ(0, exit_status());
	EXPECT_EQ("keep me", read_file(path("out.txt")));
	EXPECT_EQ(heading(in_report) + gifs_body(line("CASTLE.GIF", in_report)) +
	          report_summary(1, 0, 0, "new.txt", in_report),
	          read_file(path("new.txt")));
	expect_modes_as_before();
}

// With standard output redirected, the question still reaches the person at
// the terminal, on standard error, and only the report's progress goes into
// the redirection.
TEST_F(terminal, question_reaches_the_terminal_when_output_is_redirected)
{
	write_file(path("CASTLE.GIF"), picture);
	write_file(path("out.txt"), "old contents");
	std::string log = dir + ".log";
	ASSERT_NO_FATAL_FAILURE(start({"out.txt"}, log));
	expect_screen(question);
	EXPECT_TRUE(pty_stays_quiet(&run, 200)) << "went on without a key";
	pty_type(&run, "y");
	bool ended = pty_finish(&run);
	std::string got = read_file(log);
	std::remove(log.c_str());
	ASSERT_TRUE(ended);
	EXPECT_EQ(0, exit_status());
	EXPECT_EQ(on_screen("\nFile Exists Overwrite (Y/N): \n\n"), run.screen);
	EXPECT_EQ(processing(1) + report_summary(1, 0, 0, "out.txt", on_stdout), got);
	EXPECT_EQ(heading(in_report) + gifs_body(line("CASTLE.GIF", in_report)) +
	              report_summary(1, 0, 0, "out.txt", in_report),
	          read_file(path("out.txt")));
	expect_modes_as_before();
}

// On a terminal, a name typed at the prompt that exists is shown in
// "exists !" with its control bytes masked, as every name there is. The
// message goes to standard error, so that stream's being the terminal is
// what counts, whether standard output is the terminal too or redirected.
TEST_F(terminal, name_that_exists_is_masked_on_the_terminal)
{
	write_file(path("out.txt"), "keep me");
	write_file(path("a\x1b[2J\x07.txt"), "keep me too");
	const std::string log = dir + ".log";
	for (const std::string &stdout_path : {std::string(), log}) {
		SCOPED_TRACE(stdout_path.empty() ? "standard output on the terminal" : "standard output redirected");
		ASSERT_NO_FATAL_FAILURE(start({"out.txt"}, stdout_path));
		expect_screen(question);
		pty_type(&run, "n");
		expect_screen(question + name_prompt);
		pty_type(&run, "a\x1b[2J\x07.txt\r");
		std::string shown = on_screen(exists_message("a?[2J?.txt") + name_prompt);
		EXPECT_TRUE(pty_wait_for(&run, shown)) << "not shown masked: " << run.screen;
		pty_type(&run, std::string(1, static_cast<char>(run.before.c_cc[VEOF])));
		ASSERT_TRUE(pty_finish(&run));
		EXPECT_EQ(1, exit_status());
		EXPECT_EQ(std::string::npos, run.screen.find("\x1b[2J")) << "the name reached the terminal whole";
		expect_modes_as_before();
	}
	std::remove(log.c_str());
}

// At the overwrite question a key that is no answer is one key, however
// many bytes it sends: Alt-y is not y, and the question waits on until y.
TEST_F(terminal, a_key_that_is_no_answer_is_one_key_at_the_question)
{
	struct {
		const char *name, *keys;
	} cases[] = {
		{"Alt-y", "\x1by"},
		{"Alt-n", "\x1bn"},
		{"Up", "\x1b[A"},
		{"e acute", "\xc3\xa9"},
		{"Esc alone", "\x1b"},
	};
	write_file(path("CASTLE.GIF"), picture);
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		write_file(path("out.txt"), "keep me");
		ASSERT_NO_FATAL_FAILURE(start({"out.txt"}));
		expect_screen(question);
		pty_type(&run, c.keys);
		EXPECT_TRUE(pty_stays_quiet(&run, 300)) << "the key answered the question";
		expect_key_read_modes();
		EXPECT_EQ("keep me", read_file(path("out.txt")));
		pty_type(&run, "y");
		ASSERT_TRUE(pty_finish(&run));
		EXPECT_EQ(0, exit_status());
		EXPECT_EQ(on_screen(question + overwrite_answered() + processing(1) +
		                    report_summary(1, 0, 0, "out.txt", on_stdout)),
		          run.screen);
		expect_modes_as_before();
	}
}

// An argument repeated in a message is masked on the terminal as a name is,
// so that it cannot send the terminal a sequence; in a pipe it is whole.
TEST_F(terminal, arguments_in_messages_are_masked_on_the_terminal)
{
	ASSERT_EQ(0, mkdir(path("d\x1b[2J").c_str(), 0755));
	const std::string name = built_name();
	struct {
		std::vector<std::string> args;
		std::string shown;  // the message as the terminal shows it
	} cases[] = {
		{{"--\x1b[2J"}, name + ": unknown option '--?[2J'\nTry '" + name + " --help'.\n"},
		{{"-\x1b"}, name + ": unknown option '-?'\nTry '" + name + " --help'.\n"},
		{{"-r\x07"}, name + ": unknown option '-?'\nTry '" + name + " --help'.\n"},
		{{"d\x1b[2J"}, name + ": 'd?[2J' is a directory, not a report file\nTry '" + name +
		                   " -C d?[2J' to catalogue it.\n"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.shown);
		ASSERT_NO_FATAL_FAILURE(start(c.args));
		ASSERT_TRUE(pty_finish(&run));
		EXPECT_EQ(2, exit_status());
		EXPECT_EQ(on_screen(c.shown), run.screen);
	}
	run_result_t r = run_piclog(dir, {"--\x1b[2J"});
	EXPECT_EQ(name + ": unknown option '--\x1b[2J'\nTry '" + name + " --help'.\n", r.err);
}

// Under a shell with job control, Ctrl-Z and fg at the overwrite question
// and at the new-name prompt write the prompt again, and the read goes on:
// the answer typed after fg is taken.
TEST_F(terminal, ctrl_z_and_fg_at_each_prompt_write_it_again)
{
	SKIP_WHERE_DEFAULT_ACTIONS_ARE_EMULATED();
	write_file(path("CASTLE.GIF"), picture);
	struct {
		const char *name;
		std::string before;  // typed to reach the prompt
		std::string prompt;
		std::string answer;  // typed after fg
		std::string report;  // the report file the answer gives
	} cases[] = {
		{"the overwrite question", "", question, "y", "out.txt"},
		{"the new-name prompt", "n", name_prompt, "new.txt\r", "new.txt"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		write_file(path("out.txt"), "keep me");
		ASSERT_NO_FATAL_FAILURE(start({"out.txt"}, "", true));
		ASSERT_TRUE(pty_wait_for(&run, on_screen(question)));
		pty_type(&run, c.before);
		ASSERT_TRUE(pty_wait_for(&run, on_screen(c.prompt)));
		ASSERT_TRUE(pty_stays_quiet(&run, 100));
		pty_type(&run, std::string(1, static_cast<char>(run.before.c_cc[VSUSP])));
		ASSERT_TRUE(pty_wait_stopped(&run)) << "Ctrl-Z did not stop it";
		size_t stopped_at = run.screen.size();
		ASSERT_TRUE(pty_resume(&run));
		EXPECT_TRUE(pty_wait_for(&run, on_screen(c.prompt), stopped_at)) << "no prompt after fg";
		pty_type(&run, c.answer);
		ASSERT_TRUE(pty_finish(&run));
		EXPECT_EQ(0, exit_status());
		EXPECT_EQ(heading(in_report) + gifs_body(line("CASTLE.GIF", in_report)) +
		              report_summary(1, 0, 0, c.report, in_report),
		          read_file(path(c.report)));
		expect_modes_as_before();
		unlink(path("new.txt").c_str());
	}
}

// Keys typed ahead of the question stay for whoever reads the terminal
// next: the program takes its answer alone, and the shell after it reads
// the line typed behind it.
TEST_F(terminal, keys_typed_ahead_stay_for_the_shell)
{
	write_file(path("CASTLE.GIF"), picture);
	write_file(path("out.txt"), "keep me");
	pty_options_t opt;
	opt.shell = "\"$PICLOG\" -k gif,pcx,puz out.txt; IFS= read -r line; printf '[shell read: %s]\\n' \"$line\"";
	std::string why;
	ASSERT_TRUE(pty_start(&run, dir, {}, &why, opt)) << why;
	ASSERT_TRUE(pty_wait_for(&run, on_screen(question)));
	pty_type(&run, "yecho hi\r");
	ASSERT_TRUE(pty_finish(&run));
	EXPECT_NE(std::string::npos, run.screen.find("[shell read: echo hi]")) << run.screen;
	EXPECT_EQ(heading(in_report) + gifs_body(line("CASTLE.GIF", in_report)) +
	              report_summary(1, 0, 0, "out.txt", in_report),
	          read_file(path("out.txt")));
}

// Standard output a terminal, standard input /dev/null: the pause reads its
// key from the terminal, in its own modes, and puts them back; in a session
// without a controlling terminal there is no pause and no prompt.
TEST_F(paged_listing, pause_with_standard_input_from_dev_null_reads_the_terminal)
{
	std::string written = make_twenty_pictures();
	pty_options_t opt;
	opt.stdin_path = "/dev/null";
	std::string why;
	ASSERT_TRUE(pty_start(&run, dir, {}, &why, opt)) << why;
	ASSERT_TRUE(pty_wait_for(&run, on_screen(pause_text)));
	EXPECT_TRUE(pty_stays_quiet(&run, 300)) << "went on without a key";
	expect_key_read_modes();
	pty_type(&run, "x");
	ASSERT_TRUE(pty_finish(&run));
	EXPECT_EQ(0, exit_status());
	EXPECT_EQ(on_screen(written), run.screen);
	expect_modes_as_before();
	pty_release(&run);

	run = pty_run_t{};
	opt.no_controlling_terminal = true;
	ASSERT_TRUE(pty_start(&run, dir, {}, &why, opt)) << why;
	ASSERT_TRUE(pty_finish(&run)) << "waited with no terminal to read";
	EXPECT_EQ(0, exit_status());
	std::string unpaused = written;
	unpaused.erase(unpaused.find(pause_text), pause_text.size() + after_pause().size());
	EXPECT_EQ(on_screen(unpaused), run.screen);
}

// The second line of a message names the file as it was given, masked on a
// terminal like every name there; a pipe gets it whole (the end-to-end
// tests show that).
TEST_F(terminal, name_in_a_message_is_masked_on_the_terminal)
{
	ASSERT_NO_FATAL_FAILURE(start({"no\x1b[2J\x07where/out.txt"}, dir + ".log"));
	ASSERT_TRUE(pty_finish(&run));
	EXPECT_EQ(1, exit_status());
	EXPECT_EQ(on_screen(cannot_open_message("no?[2J?where/out.txt", "No such file or directory") +
	                    no_pictures_message()),
	          run.screen);
	std::remove((dir + ".log").c_str());
}
