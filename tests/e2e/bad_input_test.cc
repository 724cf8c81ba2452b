// Whatever lies in the directory, whatever a macro file or the report name
// holds, and wherever the input ends: each run completes with its message
// and exit status, and changes nothing on disk but its report file.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>
#include <utility>

#include "fixture.h"
#include "pty_run.h"
#include "run.h"

namespace {

const std::string castle_gif = gif_bytes(320, 200, 0xF7) + std::string(900 - 14, 'x');
const pic_t castle = {"CASTLE.GIF", "320x200x256", 900};

// The test's directory holds only what the test puts there; the outputs of
// runs, and a copy of the program, go beside it.
class bad_input : public piclog_dir_and_side {
protected:
	// A run as an unprivileged user that can reach the test's directory:
	// nobody when the tests run as root (root opens anything), else the
	// user running them. Sets why_not when there is none.
	run_t unprivileged(std::string *why_not);
};

run_t
bad_input::unprivileged(std::string *why_not)
{
	return unprivileged_run(dir, side, why_not);
}

}  // namespace

TEST_F(bad_input, file_that_cannot_be_opened_is_invalid)
{
	std::string why_not;
	run_t nobody = unprivileged(&why_not);
	if (!why_not.empty())
		GTEST_SKIP() << why_not;
	write_file(path("CASTLE.GIF"), castle_gif);
	write_file(path("secret.gif"), gif_bytes(8, 8, 0));
	ASSERT_EQ(0, chmod(path("secret.gif").c_str(), 0));
	auto before = dir_state(dir);
	run_result_t r = run_program(dir, nobody);
	EXPECT_EQ(heading(on_stdout) + body(on_stdout, {castle, {"secret.gif", "", 0}}) + summary(2, 0, 0), r.out);
	EXPECT_EQ("", r.err);
	EXPECT_EQ(0, r.status);
	EXPECT_EQ("", changed_entries(before, dir_state(dir)));
}

// A directory that cannot be opened or read fails the run and does nothing
// else: its message and status 1, before the overwrite question and any
// heading, and no report file created, replaced or asked about.
TEST_F(bad_input, directory_that_cannot_be_read)
{
	write_file(path("CASTLE.GIF"), castle_gif);
	auto before = dir_state(dir);

	std::string why_not;
	run_t nobody = unprivileged(&why_not);
	if (why_not.empty()) {
		SCOPED_TRACE("entered but not readable");
		ASSERT_EQ(0, chmod(dir.c_str(), 0311));
		run_result_t r = run_program(dir, nobody);
		ASSERT_EQ(0, chmod(dir.c_str(), 0755));
		EXPECT_EQ("", r.out);
		EXPECT_EQ(cannot_read_message("Permission denied"), r.err);
		EXPECT_EQ(1, r.status);
	}

	run_t failing_read;
	failing_read.env = {"TZ=UTC0", std::string("LD_PRELOAD=") + PICLOG_FAULT_INJECT,
	                    "PICLOG_FAULT_READDIR_EIO=1"};
#ifdef PICLOG_SANITIZE
	// The fault library comes before the sanitizer's runtime in the list.
	failing_read.env.push_back("ASAN_OPTIONS=detect_leaks=1:verify_asan_link_order=0");
#endif
	{
		SCOPED_TRACE("a read fails part-way, after the one picture");
		run_result_t r = run_program(dir, failing_read);
		EXPECT_EQ("", r.out);
		EXPECT_EQ(cannot_read_message("Input/output error"), r.err);
		EXPECT_EQ(1, r.status);
	}
	{
		SCOPED_TRACE("a read fails at once, with a report file");
		failing_read.env[2] = "PICLOG_FAULT_READDIR_EIO=0";
		failing_read.args = {"report.txt"};
		run_result_t r = run_program(dir, failing_read);
		EXPECT_EQ("", r.out);
		EXPECT_EQ(cannot_read_message("Input/output error"), r.err);
		EXPECT_EQ(1, r.status);
		EXPECT_FALSE(file_exists(path("report.txt")));
	}
	{
		SCOPED_TRACE("an old report, the read failing anywhere");
		const std::string old_report = "the old report\n\r";
		const std::string log = path("../") + "fault-" + std::to_string(getpid());
		bool asked = false;
		int at = 1;
		// The run reads other directories too (its own descriptors, in
		// /proc, before each group of threads): their reads are counted.
		for (; at <= 100; at++) {
			SCOPED_TRACE("readdir #" + std::to_string(at));
			write_file(path("report.txt"), old_report);
			unlink(log.c_str());
			run_t how = failing_read;
			how.env[2] = "PICLOG_FAULT_CALL=readdir";
			how.env.push_back("PICLOG_FAULT_AT=" + std::to_string(at));
			how.env.push_back("PICLOG_FAULT_LOG=" + log);
			how.args = {"report.txt"};
			how.input = "y";
			run_result_t r = run_program(dir, how);
			bool faulted = file_exists(log);
			// A read of another directory than the one catalogued may fail
			// too, and the run goes on: then the report is whole.
			if (r.status == 0) {
				EXPECT_NE(std::string::npos, read_file(path("report.txt")).find("Report File = report.txt"));
				if (!faulted)
					break;
				continue;
			}
			// The directory is read once, before the question: a fault of
			// that read fails the run before anything is asked.
			asked = asked || r.err.find(overwrite_question()) == 0;
			EXPECT_EQ(1, r.status);
			EXPECT_NE(std::string::npos, r.err.find(cannot_read_message("Input/output error"))) << r.err;
			EXPECT_EQ(std::string::npos, r.out.find("Filename")) << r.out;
			EXPECT_EQ(old_report, read_file(path("report.txt")));
		}
		EXPECT_LT(at, 100) << "every readdir failed";
		EXPECT_FALSE(asked) << "a fault of the directory's read came after the question";
		unlink(log.c_str());
		std::remove(path("report.txt").c_str());
	}
#ifndef PICLOG_SANITIZE
	{
		// Four descriptors: the standard streams and one more, which the
		// directory takes, with none left for its reading. The sanitizers'
		// runtime needs more of its own to start.
		SCOPED_TRACE("no descriptor left to read it");
		run_t four_files;
		four_files.open_files = 4;
		four_files.args = {"report.txt"};
		run_result_t r = run_program(dir, four_files);
		EXPECT_EQ("", r.out);
		EXPECT_EQ(cannot_read_message("Too many open files"), r.err);
		EXPECT_EQ(1, r.status);
		EXPECT_FALSE(file_exists(path("report.txt")));
	}
#endif
	EXPECT_EQ("", changed_entries(before, dir_state(dir)));
}

// A run of the program in which every open of a file whose path holds
// name fails, as in a process that has no descriptor left: one that fails
// once is tried again.
run_t
opens_fail_for(const std::string &name, std::vector<std::string> args)
{
	run_t how;
	how.env = {"TZ=UTC0", std::string("LD_PRELOAD=") + PICLOG_FAULT_INJECT, "PICLOG_FAULT_CALL=open",
	           "PICLOG_FAULT_ERRNO=24", "PICLOG_FAULT_PATH=" + name, "PICLOG_FAULT_AGAIN=1"};
#ifdef PICLOG_SANITIZE
	how.env.push_back("ASAN_OPTIONS=detect_leaks=1:verify_asan_link_order=0");
#endif
	how.args = std::move(args);
	return how;
}

// When the program itself has no descriptor left, the run ends at once on
// a message that names what it could not open, the picture or the
// directory (an empty name shown as ''); a report under way is dropped.
TEST_F(bad_input, out_of_descriptors_names_what_it_could_not_open)
{
	ASSERT_EQ(0, mkdir(path("sub").c_str(), 0755));
	write_file(path("sub/CASTLE.GIF"), castle_gif);
	auto before = dir_state(dir);
	const std::string cannot_open_picture = "\n *** ERROR: Cannot open picture. ***\n";
	struct {
		std::vector<std::string> args;
		std::string name;  // as the message shows it
	} cases[] = {
		{{"-C", "sub"}, "CASTLE.GIF"},
		{{"-C", "sub", "report.txt"}, "CASTLE.GIF"},
		{{"-r"}, "sub/CASTLE.GIF"},
		{{"-r", "report.txt"}, "sub/CASTLE.GIF"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.args.back());
		run_result_t r = run_program(dir, opens_fail_for("CASTLE.GIF", c.args));
		EXPECT_EQ(cannot_open_picture + file_reason(c.name, "Too many open files"), r.err);
		EXPECT_EQ(1, r.status);
		EXPECT_EQ("", changed_entries(before, dir_state(dir)));
	}
	{
		// A directory large enough to be probed as it is read, one of whose
		// pictures cannot be opened: the probes give way to the scan's,
		// which name it after the pictures before it in the listing's order.
		SCOPED_TRACE("probed as it is read");
		ASSERT_EQ(0, mkdir(path("big").c_str(), 0755));
		char name[32];
		for (int i = 0; i < 1500; i++) {
			snprintf(name, sizeof name, "big/b%04d.gif", i);
			write_file(path(name), castle_gif);
		}
		run_result_t r = run_program(dir, opens_fail_for("b0700.gif", {"-C", "big"}));
		EXPECT_EQ(std::string::npos, r.out.find("b0")) << "no row is listed";
		EXPECT_EQ(cannot_open_picture + file_reason("b0700.gif", "Too many open files"), r.err);
		EXPECT_EQ(1, r.status);
	}
	{
		run_result_t r = run_piclog(dir, {"-C", ""});
		EXPECT_EQ("\n *** ERROR: Cannot read directory. ***\n" + file_reason("''", "No such file or directory"),
		          r.err);
		EXPECT_EQ(1, r.status);
	}
#ifndef PICLOG_SANITIZE
	{
		// One descriptor for the top, none for its reading: the walk of
		// the tree says so of the top. The sanitizers' runtime needs more
		// of its own to start.
		run_t four_files;
		four_files.open_files = 4;
		four_files.args = {"-r"};
		run_result_t r = run_program(dir, four_files);
		EXPECT_EQ(cannot_read_message("Too many open files"), r.err);
		EXPECT_EQ(1, r.status);
	}
#endif
}

TEST_F(bad_input, read_only_report_file_is_left_alone)
{
	std::string why_not;
	run_t nobody = unprivileged(&why_not);
	if (!why_not.empty())
		GTEST_SKIP() << why_not;
	write_file(path("CASTLE.GIF"), castle_gif);
	write_file(path("report.txt"), "keep me");
	ASSERT_EQ(0, chmod(path("report.txt").c_str(), 0444));
	auto before = dir_state(dir);
	nobody.args = {"report.txt"};
	nobody.input = "y";
	run_result_t r = run_program(dir, nobody);
	EXPECT_EQ(heading(on_stdout) + body(on_stdout, {castle}) + summary(1, 0, 0), r.out);
	EXPECT_EQ(overwrite_question() + overwrite_answered() +
	              cannot_open_message("report.txt", "Permission denied"),
	          r.err);
	EXPECT_EQ(1, r.status);
	EXPECT_EQ("", changed_entries(before, dir_state(dir)));
}

// The directory is read once, before the first probe. In style 1 the GIF
// section is listed, and can pause the screen, before any PCX file is
// probed: what happens to those files during the pause is what happens to a
// file between the scan and its probe.
TEST_F(bad_input, file_gone_or_replaced_between_scan_and_probe)
{
	if (built_style() != 1)
		GTEST_SKIP() << "only style 1 lists a kind, and pauses, between reading the directory "
		                "and probing the next kind";
	std::vector<pic_t> gifs;
	for (int i = 0; i < 20; i++) {
		std::string name = "g" + std::to_string(10 + i) + ".gif";
		write_file(path(name), gif_bytes(4, 4, 0));
		gifs.push_back({name, "4x4x2", 14});
	}
	for (const char *name : {"gone.pcx", "now_a_dir.pcx", "now_a_fifo.pcx", "stays.pcx"})
		write_file(path(name), pcx_bytes(0, 0, 9, 9, 1, 1));
	const std::string pause = pause_prompt();
	int fifo_writer = -1;
	pty_result_t r = run_on_screen(dir, {}, side + "/stderr", pause, [&] {
		EXPECT_EQ(0, unlink(path("gone.pcx").c_str()));
		EXPECT_EQ(0, unlink(path("now_a_dir.pcx").c_str()));
		EXPECT_EQ(0, mkdir(path("now_a_dir.pcx").c_str(), 0755));
		EXPECT_EQ(0, unlink(path("now_a_fifo.pcx").c_str()));
		EXPECT_EQ(0, mkfifo(path("now_a_fifo.pcx").c_str(), 0644));  // opened, it could hang
		// A writer holds a whole valid header in it: still no picture file.
		fifo_writer = open(path("now_a_fifo.pcx").c_str(), O_RDWR | O_NONBLOCK);
		EXPECT_LE(0, fifo_writer);
		std::string header = pcx_bytes(0, 0, 9, 9, 1, 1);
		EXPECT_EQ(static_cast<ssize_t>(header.size()),
		          write(fifo_writer, header.data(), header.size()));
	}, "k");
	if (fifo_writer >= 0)
		close(fifo_writer);
	// The name column is as wide as the longest name the directory held
	// when it was read, now_a_fifo.pcx.
	std::string first, rest;
	for (int i = 0; i < 20; i++)
		(i < 18 ? first : rest) += row(gifs[static_cast<size_t>(i)], on_stdout, 14);
	EXPECT_EQ(heading(on_stdout, 14) + first + pause + after_pause() + rest +
	              row({"gone.pcx", "", 0}, on_stdout) + row({"now_a_dir.pcx", "", 0}, on_stdout) +
	              row({"now_a_fifo.pcx", "", 0}, on_stdout) +
	              row({"stays.pcx", "10x10x2", 144}, on_stdout, 14) + "\n" + summary(20, 4, 0),
	          r.screen);
	EXPECT_EQ("", r.err);
	EXPECT_EQ(0, r.status);
}

TEST_F(bad_input, truncated_headers_of_every_kind_at_every_length)
{
	struct {
		const char *kind;
		std::string bytes;
		size_t header;
		const char *resolution;
	} kinds[] = {
		{"gif", gif_bytes(320, 200, 0xF7), 11, "320x200x256"},
		{"pcx", pcx_bytes(0, 0, 319, 199, 8, 1), 128, "320x200x256"},
		{"puz", puz_bytes(640, 480, 1, 4), 128, "640x480x16"},
	};
	std::vector<pic_t> listed[3];
	for (int k = 0; k < 3; k++) {
		// Every length short of the header is invalid; the whole header is
		// a picture.
		for (size_t len = 0; len <= kinds[k].header; len++) {
			char name[32];
			snprintf(name, sizeof name, "%s-%03zu.%s", kinds[k].kind, len, kinds[k].kind);
			write_file(path(name), kinds[k].bytes.substr(0, len));
			bool whole = len == kinds[k].header;
			listed[k].push_back({name, whole ? kinds[k].resolution : "", static_cast<int64_t>(len)});
		}
	}
	auto before = dir_state(dir);
	run_result_t r = run_piclog(dir, {});
	EXPECT_EQ(heading(on_stdout) + body(on_stdout, listed[0], listed[1], listed[2]) + summary(12, 129, 129), r.out);
	EXPECT_EQ("", r.err);
	EXPECT_EQ(0, r.status);
	EXPECT_EQ("", changed_entries(before, dir_state(dir)));
}

TEST_F(bad_input, links_and_special_files_named_like_pictures)
{
	write_file(path("CASTLE.GIF"), castle_gif);
	ASSERT_EQ(0, symlink("x.gif", path("x.gif").c_str()));  // a loop of one
	ASSERT_EQ(0, symlink("loop2.pcx", path("loop1.pcx").c_str()));
	ASSERT_EQ(0, symlink("loop1.pcx", path("loop2.pcx").c_str()));
	ASSERT_EQ(0, mkdir(path("dir.puz").c_str(), 0755));
	ASSERT_EQ(0, mkfifo(path("fifo.gif").c_str(), 0644));
	ASSERT_EQ(0, symlink("/dev/null", path("device.pcx").c_str()));
	int sock = socket(AF_UNIX, SOCK_STREAM, 0);
	ASSERT_LE(0, sock);
	struct sockaddr_un addr = {};
	addr.sun_family = AF_UNIX;
	std::string sock_path = path("socket.puz");
	ASSERT_LT(sock_path.size(), sizeof addr.sun_path);
	memcpy(addr.sun_path, sock_path.c_str(), sock_path.size() + 1);
	ASSERT_EQ(0, bind(sock, reinterpret_cast<struct sockaddr *>(&addr), sizeof addr));
	close(sock);
	auto before = dir_state(dir);
	run_result_t r = run_piclog(dir, {"report.txt"});
	EXPECT_EQ(processing(1) + report_summary(1, 0, 0, "report.txt", on_stdout), r.out);
	EXPECT_EQ("", r.err);
	EXPECT_EQ(0, r.status);
	EXPECT_EQ(heading(in_report) + body(in_report, {castle}) + report_summary(1, 0, 0, "report.txt", in_report),
	          read_file(path("report.txt")));
	auto after = dir_state(dir);
	after.erase("report.txt");
	EXPECT_EQ("", changed_entries(before, after));
}

TEST_F(bad_input, names_of_any_bytes_are_listed_whole)
{
	// In name order: each begins with a different folded byte.
	const std::vector<std::string> names = {
		" lead and trailing space .gif",
		"\"double quoted\".gif",
		"%s%n%d%%.gif",
		"'single quoted'.gif",
		",comma,.gif",
		"ctl\x01\x1b[31m\t\x7f.gif",
		"line\nfeed\r.gif",
		std::string(251, 'N') + ".gif",
		"semi;colon%r.gif",
		"utf8-\xc3\xa9t\xc3\xa9.gif",
		"\\back\\slash\\.gif",
		"\xff\xfe invalid \xc3( utf8.gif",
	};
	std::vector<pic_t> listed;
	for (const std::string &name : names) {
		write_file(path(name), gif_bytes(1, 1, 0));
		listed.push_back({name, "1x1x2", 14});
	}
	auto before = dir_state(dir);
	// The long name sets the name column, in bytes on a pipe and in a file.
	const size_t width = 255;
	run_result_t r = run_piclog(dir, {});
	EXPECT_EQ(heading(on_stdout, width) + body(on_stdout, listed, {}, {}, width) + summary(12, 0, 0), r.out);
	EXPECT_EQ("", r.err);
	EXPECT_EQ(0, r.status);
	EXPECT_EQ("", changed_entries(before, dir_state(dir)));

	// The report file gets the same bytes, and a report name of any bytes
	// is used whole.
	const std::string report_name = "report %s \x01\xff.txt";
	r = run_piclog(dir, {report_name});
	EXPECT_EQ("", r.err);
	EXPECT_EQ(0, r.status);
	EXPECT_EQ(heading(in_report, width) + body(in_report, listed, {}, {}, width) +
	              report_summary(12, 0, 0, report_name, in_report),
	          read_file(path(report_name)));
}

TEST_F(bad_input, macro_files_that_are_no_text)
{
	write_file(path("CASTLE.GIF"), castle_gif);
	ASSERT_EQ(0, mkdir(path("dir.mac").c_str(), 0755));
	// A FIFO with no writer holds nothing: the run must not wait for one.
	ASSERT_EQ(0, mkfifo(path("pipe.mac").c_str(), 0644));
	run_result_t r = run_piclog(dir, {"report.txt", "pipe.mac"});
	EXPECT_EQ("", r.err);
	EXPECT_EQ(0, r.status);
	EXPECT_EQ(heading(in_report) + (built_style() == 4 ? csv_line(castle, in_report) : body(in_report, {castle})) +
	              report_summary(1, 0, 0, "report.txt", in_report),
	          read_file(path("report.txt")));
	ASSERT_EQ(0, unlink(path("report.txt").c_str()));

	auto before = dir_state(dir);
	r = run_piclog(dir, {"report.txt", "dir.mac"});
	EXPECT_EQ("", r.out);
	EXPECT_EQ(macro_file_message("dir.mac", "Is a directory"), r.err);
	EXPECT_EQ(1, r.status);
	EXPECT_EQ("", changed_entries(before, dir_state(dir)));

	const std::string long_line =
		"%1/r" + std::string(314, 'x') + "y" + std::string((1 << 20) - 319, 'z') + ";\n";
	struct {
		const char *name;
		std::string text, lines;  // the macro file, and what it writes for CASTLE.GIF
	} cases[] = {
		{"empty: the default stays", "", csv_line(castle, in_report)},
		{"binary bytes pass as they are", "\xff\xfe%1\x01\x80/q;" + std::string(1, '\0') + "rest\n",
		 "\xff\xfe" "CASTLE.GIF\x01\x80\""},
		{"a zero byte first writes nothing", std::string("\0%1/r;\n", 7), ""},
		{"no line end", "%1|%6", "CASTLE.GIF|900"},
		{"1 MiB on one line: its first 319 bytes", long_line,
		 "CASTLE.GIF\n\r" + std::string(314, 'x') + "y"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		write_file(path("style.mac"), c.text);
		auto before = dir_state(dir);
		r = run_piclog(dir, {"report.txt", "style.mac"});
		EXPECT_EQ("", r.err);
		EXPECT_EQ(0, r.status);
		std::string lines = built_style() == 4 ? c.lines : body(in_report, {castle});
		EXPECT_EQ(heading(in_report) + lines + report_summary(1, 0, 0, "report.txt", in_report),
		          read_file(path("report.txt")));
		auto after = dir_state(dir);
		after.erase("report.txt");
		EXPECT_EQ("", changed_entries(before, after));
		std::remove(path("report.txt").c_str());
	}
}

TEST_F(bad_input, report_files_that_cannot_be_created_or_written)
{
	write_file(path("CASTLE.GIF"), castle_gif);
	ASSERT_EQ(0, mkfifo(path("fifo.txt").c_str(), 0644));  // no reader: must not hang
	const std::string screen = heading(on_stdout) + body(on_stdout, {castle}) + summary(1, 0, 0);
	const std::string asked = overwrite_question() + overwrite_answered();
	const std::string long_name(5000, 'r');
	// A full device fails the first write, at the summary's flush: the run
	// ends there, with no summary on the screen.
	struct {
		const char *name;
		std::string arg, input, out, err;
	} cases[] = {
		{"in a missing directory", "missing/report.txt", "", screen,
		 cannot_open_message("missing/report.txt", "No such file or directory")},
		{"empty", "", "", screen, cannot_open_message("''", "No such file or directory")},
		{"longer than the host allows", long_name, "", screen,
		 cannot_open_message(long_name, "File name too long")},
		{"a FIFO without a reader", "fifo.txt", "y", screen,
		 asked + cannot_open_message("fifo.txt", "No such device or address")},
		{"a full device", "/dev/full", "y", processing(1),
		 asked + cannot_write_message("/dev/full", "No space left on device")},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		auto before = dir_state(dir);
		run_result_t r = run_piclog(dir, {c.arg}, c.input);
		EXPECT_EQ(c.out, r.out);
		EXPECT_EQ(c.err, r.err);
		EXPECT_EQ(1, r.status);
		EXPECT_EQ("", changed_entries(before, dir_state(dir)));
	}
}

// A standard stream closed when the run begins leaves its descriptor free
// for the next file opened; the report must not become the screen or the
// error stream.
TEST_F(bad_input, report_file_with_a_standard_stream_closed)
{
	const std::string empty_body = no_pictures_body(in_report);
	const std::string none_found = no_pictures_message();
	run_t no_stdout, no_stderr;
	no_stdout.closed_fd = 1;
	no_stderr.closed_fd = 2;
	no_stdout.args = no_stderr.args = {"report.txt"};

	run_result_t r = run_program(dir, no_stdout);
	EXPECT_EQ(none_found + cannot_write_stdout_message(), r.err);
	EXPECT_EQ(1, r.status);
	EXPECT_EQ(heading(in_report) + empty_body + report_summary(0, 0, 0, "report.txt", in_report),
	          read_file(path("report.txt")));
	ASSERT_EQ(0, unlink(path("report.txt").c_str()));

	r = run_program(dir, no_stderr);
	EXPECT_EQ(processing(0) + report_summary(0, 0, 0, "report.txt", on_stdout), r.out);
	EXPECT_EQ(0, r.status);
	EXPECT_EQ(heading(in_report) + empty_body + report_summary(0, 0, 0, "report.txt", in_report),
	          read_file(path("report.txt")));
}

TEST_F(bad_input, end_of_input_at_every_prompt)
{
	write_file(path("CASTLE.GIF"), castle_gif);
	write_file(path("taken.txt"), "keep me");
	const std::string ask = new_name_prompt();
	const std::string no_name = no_filename_message();
	struct {
		const char *name;
		std::string input, err;
	} cases[] = {
		{"at the overwrite question", "", overwrite_question() + ask + no_name},
		{"at the new-name prompt", "n", overwrite_question() + ask + no_name},
		{"after a taken name", "ntaken.txt\n",
		 overwrite_question() + ask + exists_message("taken.txt") + ask + no_name},
		{"after empty lines", "n\n\r\n\n", overwrite_question() + ask + ask + ask + ask + no_name},
		{"after N and empty lines", "N\n\n", overwrite_question() + ask + ask + ask + no_name},
		// No file name holds a NUL byte: such a line is asked again.
		{"after names holding NUL bytes", std::string("nfresh\0.txt\n\0\n", 14),
		 overwrite_question() + ask + ask + ask + no_name},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		auto before = dir_state(dir);
		run_result_t r = run_piclog(dir, {"taken.txt"}, c.input);
		EXPECT_EQ("", r.out);
		EXPECT_EQ(c.err, r.err);
		EXPECT_EQ(1, r.status);
		EXPECT_EQ("", changed_entries(before, dir_state(dir)));
	}

	// A last name without its line end is still the whole name.
	run_result_t r = run_piclog(dir, {"taken.txt"}, "nfresh.txt");
	EXPECT_EQ(overwrite_question() + ask, r.err);
	EXPECT_EQ(processing(1) + report_summary(1, 0, 0, "fresh.txt", on_stdout), r.out);
	EXPECT_EQ(0, r.status);
	EXPECT_EQ(heading(in_report) + body(in_report, {castle}) + report_summary(1, 0, 0, "fresh.txt", in_report),
	          read_file(path("fresh.txt")));
	EXPECT_EQ("keep me", read_file(path("taken.txt")));
}

TEST_F(bad_input, screen_pause_with_standard_input_ended_reads_the_terminal)
{
	// Standard output is a terminal, standard input has ended: the pause
	// waits for a key typed on the terminal, and the listing goes on. The
	// first page holds 18 lines; in style 1 the blank line of an empty kind
	// is one of them.
	struct {
		const char *name;
		int gifs, pcxs;
		int pause_after;  // rows before the pause
	} cases[] = {
		{"40 GIF files", 40, 0, 18},
		{"no GIF files, 20 PCX files", 0, 20, built_style() == 1 ? 17 : 18},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		std::string sub = path(c.gifs ? "gifs" : "pcxs");
		ASSERT_EQ(0, mkdir(sub.c_str(), 0755));
		std::vector<pic_t> gifs, pcxs, puzs;
		for (int i = 0; i < c.gifs; i++) {
			std::string name = "g" + std::to_string(10 + i) + ".gif";
			write_file(sub + "/" + name, gif_bytes(4, 4, 0));
			gifs.push_back({name, "4x4x2", 14});
		}
		for (int i = 0; i < c.pcxs; i++) {
			std::string name = "p" + std::to_string(10 + i) + ".pcx";
			write_file(sub + "/" + name, pcx_bytes(0, 0, 3, 3, 1, 1));
			pcxs.push_back({name, "4x4x2", 144});
		}
		// The macro report never pauses: nothing is typed.
		const std::string at = built_style() == 4 ? "" : pause_prompt();
		pty_result_t r = run_on_screen(sub, {}, side + "/stderr", at, [] {}, "k");
		std::string want = heading(on_stdout);
		int rows = 0;
		for (const std::vector<pic_t> *kind : {&gifs, &pcxs, &puzs}) {
			if (built_style() == 1 && kind->empty())
				want += "\n";
			for (const pic_t &p : *kind) {
				want += built_style() == 4 ? csv_line(p, on_stdout) : row(p, on_stdout);
				// The macro report never pauses.
				if (++rows == c.pause_after && built_style() != 4)
					want += pause_prompt() + after_pause();
			}
		}
		want += summary(c.gifs, c.pcxs, 0);
		EXPECT_EQ(want, r.screen);
		EXPECT_EQ("", r.err);
		EXPECT_EQ(0, r.status);
	}
}

TEST_F(bad_input, program_path_is_never_a_macro_file)
{
	// The program lies in a folder whose name holds ".mac", and cannot be
	// read by the user running it, only executed: taken for a macro file,
	// it would end the run with the macro file's message.
	std::string why_not;
	run_t how = unprivileged(&why_not);
	if (!why_not.empty())
		GTEST_SKIP() << why_not;
	ASSERT_EQ(0, mkdir((side + "/bin.mac").c_str(), 0755));
	how.binary = side + "/bin.mac/piclog";
	std::error_code ec;
	std::filesystem::copy_file(program_path(), how.binary, ec);
	ASSERT_FALSE(ec) << ec.message();
	ASSERT_EQ(0, chmod(how.binary.c_str(), 0111));
	ASSERT_EQ(0, chmod(dir.c_str(), 0777));
	write_file(path("CASTLE.GIF"), castle_gif);
	how.args = {"report.txt"};
	run_result_t r = run_program(dir, how);
	EXPECT_EQ("", r.err);
	EXPECT_EQ(0, r.status);
	EXPECT_EQ(heading(in_report) + body(in_report, {castle}) +
	              report_summary(1, 0, 0, "report.txt", in_report),
	          read_file(path("report.txt")));
}

// A macro file that is a FIFO: its writer is there from the start but
// writes only once the run is under way. The read waits for the line.
TEST_F(bad_input, macro_fifo_whose_writer_comes_late_is_read)
{
	write_file(path("CASTLE.GIF"), castle_gif);
	ASSERT_EQ(0, mkfifo(path("late.mac").c_str(), 0644));
	int writer = open(path("late.mac").c_str(), O_RDWR | O_NONBLOCK);
	ASSERT_LE(0, writer);
	std::thread late([writer] {
		std::this_thread::sleep_for(std::chrono::milliseconds(300));
		const char line[] = "%1/r;\n";
		EXPECT_EQ(static_cast<ssize_t>(sizeof line - 1), write(writer, line, sizeof line - 1));
	});
	run_result_t r = run_piclog(dir, {"report.txt", "late.mac"});
	late.join();
	close(writer);
	EXPECT_EQ("", r.err);
	EXPECT_EQ(0, r.status);
	EXPECT_EQ(heading(in_report) + (built_style() == 4 ? "CASTLE.GIF\n\r" : body(in_report, {castle})) +
	              report_summary(1, 0, 0, "report.txt", in_report),
	          read_file(path("report.txt")));
}

// A report name that is a dangling symbolic link names an entry: the run
// asks before it would write through the link.
TEST_F(bad_input, report_name_that_is_a_dangling_link_is_asked_about)
{
	write_file(path("CASTLE.GIF"), castle_gif);
	ASSERT_EQ(0, symlink("planted.txt", path("report.txt").c_str()));
	auto before = dir_state(dir);
	run_result_t r = run_piclog(dir, {"report.txt"});
	EXPECT_EQ("", r.out);
	EXPECT_EQ(overwrite_question() + new_name_prompt() + no_filename_message(), r.err);
	EXPECT_EQ(1, r.status);
	EXPECT_EQ("", changed_entries(before, dir_state(dir)));
}

// A name typed at the prompt that exists is written back to standard error
// as it was typed when that is no terminal (on a terminal it is masked, as
// the terminal tests show).
TEST_F(bad_input, name_that_exists_goes_to_standard_error_whole)
{
	write_file(path("out.txt"), "keep me");
	write_file(path("a\x1b[2J\x07.txt"), "keep me too");
	run_result_t r = run_piclog(dir, {"out.txt"}, "na\x1b[2J\x07.txt\n");
	EXPECT_EQ("", r.out);
	EXPECT_EQ(overwrite_question() + new_name_prompt() + exists_message("a\x1b[2J\x07.txt") +
	              new_name_prompt() + no_filename_message(),
	          r.err);
	EXPECT_EQ(1, r.status);
}

TEST_F(bad_input, a_hundred_thousand_files_in_bounded_memory)
{
	const int n = 100000;
	const std::string bytes = gif_bytes(1, 1, 0);
	for (int i = 0; i < n; i++) {
		char name[32];
		snprintf(name, sizeof name, "p%06d.gif", i);
		int fd = open(path(name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
		ASSERT_LE(0, fd) << name;
		ASSERT_EQ(static_cast<ssize_t>(bytes.size()), write(fd, bytes.data(), bytes.size()));
		close(fd);
	}
	auto before = dir_state(dir);
	run_t self;
	self.args = {"list.txt"};
	run_result_t r = run_program(dir, self);
	long max_rss_kib = r.max_rss_kib;
	EXPECT_EQ(processing(0) + std::string(n, '.') +
	              report_summary(n, 0, 0, "list.txt", on_stdout),
	          r.out);
	EXPECT_EQ("", r.err);
	EXPECT_EQ(0, r.status);
	std::string report = read_file(path("list.txt"));
	size_t rows = 0;
	const std::string mark = built_style() == 4 ? "\"1x1x2\"" : " 1x1x2 ";
	for (size_t at = 0; (at = report.find(mark, at)) != std::string::npos; at += mark.size())
		rows++;
	EXPECT_EQ(static_cast<size_t>(n), rows);
#ifdef PICLOG_SANITIZE
	// The sanitizers' shadow memory and quarantine of freed blocks make the
	// peak many times larger: only a gross blow-up shows here.
	const long limit_kib = 1024 * 1024;
#else
	const long limit_kib = 64 * 1024;
#endif
	EXPECT_LT(max_rss_kib, limit_kib) << "peak resident size in KiB";
	auto after = dir_state(dir);
	after.erase("list.txt");
	EXPECT_EQ("", changed_entries(before, after));

#ifndef PICLOG_SANITIZE
	// In too little memory the run ends on its message, with no summary.
	ASSERT_EQ(0, unlink(path("list.txt").c_str()));
	run_t cramped;
	cramped.address_space_kib = 16 * 1024;
	cramped.args = {"list.txt"};
	r = run_program(dir, cramped);
	EXPECT_EQ(out_of_memory_message(), r.err);
	EXPECT_EQ(1, r.status);
	// Memory may run out as the directory is read, before anything is
	// written, or as it is listed.
	EXPECT_TRUE(r.out.empty() || r.out.find(processing(0)) == 0) << r.out.substr(0, 200);
	EXPECT_EQ(std::string::npos, r.out.find("Files processed"));
	after = dir_state(dir);
	after.erase("list.txt");
	EXPECT_EQ("", changed_entries(before, after));
#endif
}
