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
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>

#include <cstdio>
#include <cstring>

#include "fixture.h"
#include "run.h"
#include "pty_run.h"

namespace {

const std::string pause_text = pause_prompt();
const std::string question = overwrite_question();
const std::string name_prompt = new_name_prompt();

// Every picture of these tests is the same small GIF, 14 bytes long.
const std::string picture = gif_bytes(320, 200, 0xF7);

// The line the report writes for one of the pictures, under the name given.
std::string
line(const std::string &name, stream_t to)
{
	pic_t p = {name, "320x200x256", 14};
	return built_style == 4 ? csv_line(p, to) : row(p, to);
}

// The report body of pictures that are all GIF files, given their lines:
// style 1 adds the blank lines of the empty PCX and PUZ sections.
std::string
gifs_body(const std::string &lines)
{
	return built_style == 1 ? lines + "\n\n" : lines;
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
};

// The screen pause belongs to the listing of styles 1 and 2.
class paged_listing : public terminal {
protected:
	void SetUp() override
	{
		terminal::SetUp();
		if (built_style == 4)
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

TEST_F(paged_listing, pauses_after_row_18_then_every_24_rows_and_waits_for_a_key)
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
// the terminal as it was before; fg brings the pause back as it was.
TEST_F(paged_listing, ctrl_z_stops_with_the_terminal_restored_and_fg_resumes_the_pause)
{
	std::string written = make_twenty_pictures();
	ASSERT_NO_FATAL_FAILURE(start({}, "", true));
	ASSERT_TRUE(pty_wait_for(&run, on_screen(pause_text)));
	ASSERT_TRUE(pty_stays_quiet(&run, 100));
	pty_type(&run, std::string(1, static_cast<char>(run.before.c_cc[VSUSP])));
	ASSERT_TRUE(pty_wait_stopped(&run)) << "Ctrl-Z did not stop it";
	expect_modes_as_before();
	ASSERT_TRUE(pty_resume(&run));
	expect_key_read_modes_within(5000);
	pty_type(&run, "x");
	EXPECT_TRUE(pty_finish(&run)) << "the key did not end the pause";
	EXPECT_EQ(0, exit_status());
	EXPECT_EQ(on_screen(written), run.screen);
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

TEST_F(terminal, control_bytes_in_names_show_as_question_marks_but_reach_the_file)
{
	const std::string odd = "a\x1b\x07.gif";
	write_file(path(odd), picture);
	write_file(path("b.gif"), picture);

	ASSERT_NO_FATAL_FAILURE(start({}));
	ASSERT_TRUE(pty_finish(&run));
	EXPECT_EQ(0, exit_status());
	EXPECT_EQ(on_screen(heading(on_stdout) + gifs_body(line("a??.gif", on_stdout) + line("b.gif", on_stdout)) + summary(2, 0, 0)), run.screen);

	const std::string report = "r\x1b\x07.txt";
	ASSERT_NO_FATAL_FAILURE(start({report}));
	ASSERT_TRUE(pty_finish(&run));
	EXPECT_EQ(0, exit_status());
	EXPECT_EQ(on_screen(processing(2) + report_summary(2, 0, 0, "r??.txt", on_stdout)), run.screen);
	EXPECT_EQ(heading(in_report) + gifs_body(line(odd, in_report) + line("b.gif", in_report)) + report_summary(2, 0, 0, report, in_report),
	          read_file(path(report)));
	expect_modes_as_before();
}

TEST_F(terminal, report_run_shows_the_banner_and_one_dot_per_file)
{
	for (int i = 1; i <= 7; i++)
		write_file(path(numbered(i)), picture);
	write_file(path("broken.gif"), "not a picture");
	ASSERT_NO_FATAL_FAILURE(start({"report.txt"}));
	ASSERT_TRUE(pty_finish(&run));
	EXPECT_EQ(0, exit_status());
	EXPECT_EQ(on_screen(processing(0) + std::string(8, '.') +
	                    report_summary(8, 0, 0, "report.txt", on_stdout)),
	          run.screen);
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
	if (built_style != 4)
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
