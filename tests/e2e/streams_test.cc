// The program as a tool of this host: its options, LF line ends on standard
// output and error beside LF CR in the report file, a standard output that
// cannot be written or whose reader has gone, interrupted reads and writes,
// names that CSV must quote, and dates far from today.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "fixture.h"
#include "run.h"

#ifndef PICLOG_FAULT_INJECT
#define PICLOG_FAULT_INJECT ""
#endif

namespace {

const std::string castle_gif = gif_bytes(320, 200, 0xF7) + std::string(900 - 14, 'x');
const pic_t castle = {"CASTLE.GIF", "320x200x256", 900};

// The heading as standard output carries it: one LF for each line end.
const std::string screen_heading =
	"\n         PICLOG    -    Imagelister   -    Version 1.3  -  5-11-91"
	"\n         Catalogues the GIF, PCX and PUZ pictures of a directory"
	"\n         Free software; report problems to the piclog maintainers"
	"\n"
	"\n         Filename        Resolution       File Date      Size      "
	"\n        -----------------------------------------------------------"
	"\n";

const char *const style_line = built_style() == 1 ? "report style 1: one sorted section per kind"
                               : built_style() == 2 ? "report style 2: one list of all kinds, sorted together"
                                                  : "report style 4: one macro line per picture";

// The names of a directory's entries, sorted.
std::vector<std::string>
entries(const std::string &dir)
{
	std::vector<std::string> names;
	for (const auto &e : std::filesystem::directory_iterator(dir))
		names.push_back(e.path().filename().string());
	std::sort(names.begin(), names.end());
	return names;
}

// A run whose standard input the test feeds while it runs, and whose
// standard output and error it reads, with the environment given added.
struct live_run_t {
	pid_t pid = -1;
	int in = -1, out = -1, err = -1;
	run_result_t result;
};

void
live_start(live_run_t *run, const std::string &dir, const std::vector<std::string> &args,
           const std::vector<std::string> &env)
{
	int in[2], out[2], err[2];
	ASSERT_EQ(0, pipe(in));
	ASSERT_EQ(0, pipe(out));
	ASSERT_EQ(0, pipe(err));
	run->pid = fork();
	ASSERT_LE(0, run->pid);
	if (run->pid == 0) {
		dup2(in[0], 0);
		dup2(out[1], 1);
		dup2(err[1], 2);
		for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
			if (fd > 2)
				close(fd);
		exec_program(program_path(), dir, args, env);
	}
	close(in[0]);
	close(out[1]);
	close(err[1]);
	signal(SIGPIPE, SIG_IGN);
	run->in = in[1];
	run->out = out[0];
	run->err = err[0];
}

// Reads what the program writes for up to ms milliseconds, or until its
// standard error holds until (when not empty). Returns whether it does.
bool
live_pump(live_run_t *run, int ms, const std::string &until = "")
{
	auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
	for (;;) {
		if (!until.empty() && run->result.err.find(until) != std::string::npos)
			return true;
		auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
			deadline - std::chrono::steady_clock::now()).count();
		if (left <= 0 || (run->out < 0 && run->err < 0))
			return until.empty();
		struct pollfd fds[2] = {{run->out, POLLIN, 0}, {run->err, POLLIN, 0}};
		if (poll(fds, 2, static_cast<int>(left)) < 0 && errno != EINTR)
			return false;
		for (int i = 0; i < 2; i++) {
			if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
				continue;
			char buf[65536];
			ssize_t n = read(fds[i].fd, buf, sizeof buf);
			if (n > 0) {
				(i == 0 ? run->result.out : run->result.err).append(buf, static_cast<size_t>(n));
			} else {
				close(fds[i].fd);
				(i == 0 ? run->out : run->err) = -1;
			}
		}
	}
}

void
live_type(live_run_t *run, const std::string &text)
{
	EXPECT_EQ(static_cast<ssize_t>(text.size()), write(run->in, text.data(), text.size()));
}

// Ends standard input, reads the rest within 30 seconds (then the program
// is killed) and returns what the run wrote and its status.
run_result_t
live_finish(live_run_t *run)
{
	close(run->in);
	auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
	while ((run->out >= 0 || run->err >= 0) && std::chrono::steady_clock::now() < deadline)
		live_pump(run, 100);
	bool killed = run->out >= 0 || run->err >= 0;
	if (killed)
		kill(run->pid, SIGKILL);
	for (int fd : {run->out, run->err})
		if (fd >= 0)
			close(fd);
	int wstatus = 0;
	waitpid(run->pid, &wstatus, 0);
	run->result.status = !killed && WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
	return run->result;
}

// The environment of a run with the fault library loaded and one fault
// (NAME=VALUE) switched on.
std::vector<std::string>
with_fault(const std::string &fault)
{
	std::vector<std::string> env = {"TZ=UTC0", std::string("LD_PRELOAD=") + PICLOG_FAULT_INJECT, fault};
#ifdef PICLOG_SANITIZE
	// The fault library comes before the sanitizer's runtime in the list.
	env.push_back("ASAN_OPTIONS=detect_leaks=1:verify_asan_link_order=0");
#endif
	return env;
}

// Reads fd until its end, or until the deadline passes; appends what it read
// to text and says whether the end came first.
bool
read_to_end(int fd, std::chrono::steady_clock::time_point deadline, std::string *text)
{
	for (;;) {
		auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
			deadline - std::chrono::steady_clock::now()).count();
		if (left <= 0)
			return false;
		struct pollfd p = {fd, POLLIN, 0};
		if (poll(&p, 1, static_cast<int>(left)) <= 0)
			continue;
		char buf[4096];
		ssize_t n = read(fd, buf, sizeof buf);
		if (n <= 0)
			return true;
		text->append(buf, static_cast<size_t>(n));
	}
}

// Runs the program with standard output on the descriptor out_fd (closed
// here) and standard error into a pipe; with sigpipe_ignored the program
// starts ignoring SIGPIPE. Returns its standard error, and its wait status
// in wstatus.
std::string
run_into(const std::string &dir, int out_fd, bool sigpipe_ignored, int *wstatus)
{
	int err[2];
	if (pipe(err) != 0)
		return "";
	pid_t pid = fork();
	if (pid == 0) {
		dup2(out_fd, 1);
		dup2(err[1], 2);
		int null_in = open("/dev/null", O_RDONLY);
		dup2(null_in, 0);
		for (int fd : {out_fd, err[0], err[1], null_in})
			if (fd > 2)
				close(fd);
		signal(SIGPIPE, sigpipe_ignored ? SIG_IGN : SIG_DFL);
		exec_program(program_path(), dir, {}, {"TZ=UTC0"});
	}
	close(out_fd);
	close(err[1]);
	std::string text;
	if (!read_to_end(err[0], std::chrono::steady_clock::now() + std::chrono::seconds(30), &text))
		kill(pid, SIGKILL);
	close(err[0]);
	waitpid(pid, wstatus, 0);
	return text;
}

}  // namespace

using streams = piclog_dir;

// Help, version and every fault of the command line: the first of them
// decides, wherever it stands, and nothing is read, created or scanned.
TEST_F(streams, options_that_end_the_run)
{
	write_file(path("CASTLE.GIF"), castle_gif);
	const std::string name = built_name();
	const std::string usage =
		"Usage: " + name + " [OPTION]... [REPORT-FILE] [MACRO-FILE.mac]...\n"
		"       " + name + " [OPTION]... -- REPORT-FILE [MACRO-FILE.mac]...\n"
		"\n"
		"Lists the pictures of the current directory, sorted by name, with width x\n"
		"height x colours, date and size, and a summary of how many files of each\n"
		"kind were found. The kinds, by the label that -k takes, and their names\n"
		"(in any letter case):\n" + kinds_usage() +
		"\n"
		"Without REPORT-FILE, or with REPORT-FILE -, the listing goes to standard\n"
		"output, paged at a terminal. With it, the listing is written to that\n"
		"file, after asking before an existing one is overwritten, and the screen\n"
		"shows a dot per file. Write ./- for a report file named '-', and use --\n"
		"before a REPORT-FILE whose name begins with '-'.\n"
		"Every operand whose name contains \".mac\" is a macro file: its first\n"
		"line is the template of the macro report.\n"
		"\n"
		"Options, anywhere before --; short ones may be grouped (-rC DIR):\n"
		"  -C, --directory=DIR  catalogue the pictures of DIR, not of the current\n"
		"                       directory\n"
		"  -k, --kinds=LIST     catalogue only the kinds of LIST, labels separated\n"
		"                       by commas (-k gif,pcx,puz); every kind without it\n"
		"  -r, --recursive      and those of every directory below it\n"
		"  -h, --help           show this text and end\n"
		"  -V, --version        show the version and end\n"
		"\n"
		"This build writes " + std::string(style_line) + ".\n" +
		(built_style() != 4 ? "" :
		"\n"
		"The template, the first line of the last macro file, makes one line per\n"
		"valid picture: %1 its name, %2 width, %3 height, %4 colours, %5 date,\n"
		"%6 size, /r a line end, /q a double quote, /h the whole heading, and a\n"
		"; ends the line's template. Without one the template is\n"
		"/q%1/q,/q%2x%3x%4/q,/q%5/q,/q%6/q/r; (quoted comma-separated values).\n") +
		"\n"
		"Exit status: 0 when the run did what was asked, 1 when it ended on an\n"
		"error message, 2 when the command line was wrong.\n"
		"The whole manual: man piclog.\n";
	const std::string version = "piclog 1.3.0\n" + std::string(style_line) + "\n";
	auto unknown = [&](const std::string &arg) {
		return name + ": unknown option '" + arg + "'\nTry '" + name + " --help'.\n";
	};
	auto missing = [&](const std::string &arg) {
		return name + ": option '" + arg + "' needs a value\nTry '" + name + " --help'.\n";
	};
	struct {
		std::vector<std::string> args;
		std::string out, err;
		int status;
	} cases[] = {
		{{"--help"}, usage, "", 0},
		{{"-h"}, usage, "", 0},
		{{"--help", "missing.mac", "report.txt"}, usage, "", 0},  // nothing else is looked at
		{{"report.txt", "missing.mac", "-h"}, usage, "", 0},     // nor before it
		{{"-rh"}, usage, "", 0},
		{{"--help", "-x"}, usage, "", 0},
		{{"--version"}, version, "", 0},
		{{"-V"}, version, "", 0},
		{{"-V", "--help"}, version, "", 0},
		{{"-x"}, "", unknown("-x"), 2},
		{{"-v"}, "", unknown("-v"), 2},
		{{"--helpx"}, "", unknown("--helpx"), 2},
		{{"--dir=."}, "", unknown("--dir=."), 2},        // long names match whole
		{{"--recursive=1"}, "", unknown("--recursive=1"), 2},
		{{"-list.txt", "style.mac"}, "", unknown("-l"), 2},  // a group of letters
		{{"-rx"}, "", unknown("-x"), 2},
		{{"-x", "--help"}, "", unknown("-x"), 2},
		{{"report.txt", "missing.mac", "--verbose"}, "", unknown("--verbose"), 2},
		{{"-C"}, "", missing("-C"), 2},
		{{"-rC"}, "", missing("-C"), 2},
		{{"report.txt", "--directory"}, "", missing("--directory"), 2},
		{{"-C", ".", "-C"}, "", missing("-C"), 2},
		{{"--directory", "-h", "-C"}, "", missing("-C"), 2},  // a value is no option
	};
	for (const auto &c : cases) {
		std::string trace;
		for (const std::string &a : c.args)
			trace += " " + a;
		SCOPED_TRACE(trace);
		run_result_t r = run_piclog(dir, c.args);
		EXPECT_EQ(c.out, r.out);
		EXPECT_EQ(c.err, r.err);
		EXPECT_EQ(c.status, r.status);
		EXPECT_EQ(std::vector<std::string>{"CASTLE.GIF"}, entries(dir)) << "nothing is created";
	}
}

// Options stand anywhere before "--", between and after the operands; the
// operands keep their order, and an option's value is never one. "." as the
// directory to catalogue is the directory the run is in.
TEST_F(streams, options_among_the_operands)
{
	write_file(path("CASTLE.GIF"), castle_gif);
	write_file(path("names.mac"), "%1/r;\n");
	write_file(path("-names.mac"), "-%1/r;\n");
	// A hidden directory, so that ".mac/.." names the directory of the run
	// under a name that holds ".mac".
	ASSERT_EQ(0, mkdir(path(".mac").c_str(), 0755));
	const bool macro = built_style() == 4;
	const std::string listing = heading(on_stdout) + body(on_stdout, {castle}) + summary(1, 0, 0);
	struct {
		std::vector<std::string> args;
		std::string report;  // the report file it makes; "" for the listing on standard output
		std::string line;    // the line of CASTLE.GIF in style 4, by the macro file read
	} cases[] = {
		{{"-r"}, "", ""},
		{{"-rC", "."}, "", ""},
		{{"-rC."}, "", ""},
		{{"-C", ".", "-r"}, "", ""},
		{{"--directory=.", "--recursive"}, "", ""},
		{{"--directory", "."}, "", ""},  // "." is the value, no report file
		{{"list.txt", "-r"}, "list.txt", ""},
		{{"-r", "list.txt", "-C", ".", "names.mac"}, "list.txt", "CASTLE.GIF\n\r"},
		{{"list.txt", "--directory", ".mac/.."}, "list.txt", ""},  // the value, no macro file
		{{"-r", "--", "-r"}, "-r", ""},
		{{"--", "-list.txt", "-names.mac"}, "-list.txt", "-CASTLE.GIF\n\r"},
		{{"--", "--", "names.mac"}, "--", "CASTLE.GIF\n\r"},
		{{"-C", ".", "--", "-C", "names.mac"}, "-C", "CASTLE.GIF\n\r"},
	};
	for (const auto &c : cases) {
		std::string trace;
		for (const std::string &a : c.args)
			trace += " " + a;
		SCOPED_TRACE(trace);
		run_result_t r = run_piclog(dir, c.args);
		EXPECT_EQ("", r.err);
		EXPECT_EQ(0, r.status);
		if (c.report.empty()) {
			EXPECT_EQ(listing, r.out);
			EXPECT_EQ(4u, entries(dir).size()) << "nothing is created";
			continue;
		}
		EXPECT_EQ(processing(1) + report_summary(1, 0, 0, c.report, on_stdout), r.out);
		std::string rows = macro && !c.line.empty() ? c.line : body(in_report, {castle});
		EXPECT_EQ(heading(in_report) + rows + report_summary(1, 0, 0, c.report, in_report),
		          read_file(path(c.report)));
		std::remove(path(c.report).c_str());
	}
}

// "-" as the report file is standard output: the run is the one without a
// report file, and the operands after it still name macro files. "./-" is a
// report file named "-".
TEST_F(streams, dash_is_standard_output)
{
	write_file(path("CASTLE.GIF"), castle_gif);
	write_file(path("names.mac"), "%1/r;\n");
	const std::string listing = heading(on_stdout) + body(on_stdout, {castle}) + summary(1, 0, 0);
	const std::string named = built_style() == 4
		? heading(on_stdout) + "CASTLE.GIF\n" + summary(1, 0, 0)
		: listing;
	struct {
		std::vector<std::string> args;
		std::string out;
	} cases[] = {
		{{"-"}, listing},
		{{"--", "-"}, listing},
		{{"-", "names.mac"}, named},
		{{"-r", "-", "-C", ".", "names.mac"}, named},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.args.size());
		run_result_t r = run_piclog(dir, c.args);
		EXPECT_EQ(c.out, r.out);
		EXPECT_EQ("", r.err);
		EXPECT_EQ(0, r.status);
		EXPECT_EQ((std::vector<std::string>{"CASTLE.GIF", "names.mac"}), entries(dir));
	}

	run_result_t r = run_piclog(dir, {"./-", "names.mac"});
	EXPECT_EQ("", r.err);
	EXPECT_EQ(0, r.status);
	EXPECT_EQ(processing(1) + report_summary(1, 0, 0, "./-", on_stdout), r.out);
	EXPECT_EQ(heading(in_report) +
	              (built_style() == 4 ? "CASTLE.GIF\n\r" : body(in_report, {castle})) +
	              report_summary(1, 0, 0, "./-", in_report),
	          read_file(path("-")));
}

// A directory named as the report file is not asked about, created or
// written: the message says how to catalogue it, and the run ends with
// status 2 before it reads a macro file or the directory.
TEST_F(streams, directory_as_report_file)
{
	write_file(path("CASTLE.GIF"), castle_gif);
	ASSERT_EQ(0, mkdir(path("pics").c_str(), 0755));
	ASSERT_EQ(0, symlink("pics", path("link").c_str()));
	ASSERT_EQ(0, symlink("nowhere", path("dangling").c_str()));
	const std::string name = built_name();
	auto message = [&](const std::string &arg) {
		return name + ": '" + arg + "' is a directory, not a report file\nTry '" + name + " -C " +
		       arg + "' to catalogue it.\n";
	};
	struct {
		std::vector<std::string> args;
		std::string err;
	} cases[] = {
		{{"pics"}, message("pics")},
		{{"pics/"}, message("pics/")},
		{{"link"}, message("link")},
		{{"."}, message(".")},
		{{"-r", "pics", "missing.mac"}, message("pics")},
		{{"--", "pics"}, message("pics")},
	};
	auto before = dir_state(dir);
	for (const auto &c : cases) {
		SCOPED_TRACE(c.args.back());
		run_result_t r = run_piclog(dir, c.args, "y");
		EXPECT_EQ("", r.out);
		EXPECT_EQ(c.err, r.err);
		EXPECT_EQ(2, r.status);
		EXPECT_EQ("", changed_entries(before, dir_state(dir)));
	}

	// A directory as a later operand is no report file: it is passed over.
	run_result_t r = run_piclog(dir, {"-", "pics"});
	EXPECT_EQ(heading(on_stdout) + body(on_stdout, {castle}) + summary(1, 0, 0), r.out);
	EXPECT_EQ(0, r.status);
}

// Standard output gets LF for each LF CR of the program's texts, in every
// style; a name that holds LF CR keeps it, and the report file keeps LF CR.
TEST_F(streams, standard_output_ends_lines_with_lf)
{
	write_file(path("CASTLE.GIF"), castle_gif);
	write_file(path("two\n\rlines.pcx"), pcx_bytes(0, 0, 9, 9, 1, 1));
	const std::string screen_summary = "\n\n\tFiles processed: Gif= 1, Pcx= 1, Puz= 0\n\n";
	// The name of 14 bytes widens the name column of the listing by 2.
	const std::string wider = built_style() == 4 ? "" : "  ";
	const std::string longer = built_style() == 4 ? "" : "--";
	std::string screen_body;
	if (built_style() == 4)
		screen_body = "\"CASTLE.GIF\",\"320x200x256\",\"05-11-1991\",\"900\"\n"
		              "\"two\n\rlines.pcx\",\"10x10x2\",\"05-11-1991\",\"144\"\n";
	else
		screen_body = "         CASTLE.GIF        320x200x256      05-11-1991       900 \n"
		              "         two\n\rlines.pcx    10x10x2          05-11-1991       144 \n" +
		              std::string(built_style() == 1 ? "\n" : "");
	run_result_t r = run_piclog(dir, {});
	EXPECT_EQ("\n         PICLOG    -    Imagelister   -    Version 1.3  -  5-11-91"
	          "\n         Catalogues the GIF, PCX and PUZ pictures of a directory"
	          "\n         Free software; report problems to the piclog maintainers"
	          "\n"
	          "\n         Filename        " + wider + "Resolution       File Date      Size      "
	          "\n        -----------------------------------------------------------" + longer +
	          "\n" + screen_body + screen_summary,
	          r.out);
	EXPECT_EQ("", r.err);
	EXPECT_EQ(0, r.status);

	std::string file_body;
	if (built_style() == 4)
		file_body = "\"CASTLE.GIF\",\"320x200x256\",\"05-11-1991\",\"900\"\n\r"
		            "\"two\n\rlines.pcx\",\"10x10x2\",\"05-11-1991\",\"144\"\n\r";
	else
		file_body = "         CASTLE.GIF        320x200x256      05-11-1991       900 \n\r"
		            "         two\n\rlines.pcx    10x10x2          05-11-1991       144 \n\r" +
		            std::string(built_style() == 1 ? "\n" : "");
	r = run_piclog(dir, {"report.txt"});
	EXPECT_EQ(0, r.status);
	EXPECT_EQ(
		"\n\r         PICLOG    -    Imagelister   -    Version 1.3  -  5-11-91"
		"\n\r         Catalogues the GIF, PCX and PUZ pictures of a directory"
		"\n\r         Free software; report problems to the piclog maintainers"
		"\n\r"
		"\n\r         Filename        " + wider + "Resolution       File Date      Size      "
		"\n\r        -----------------------------------------------------------" + longer +
		"\n\r" + file_body +
		"\n\n\r\tFiles processed: Gif= 1, Pcx= 1, Puz= 0,  Report File = report.txt\n\r\n\r",
		read_file(path("report.txt")));
	EXPECT_EQ("\n         PICLOG    -    Imagelister   -    Version 1.3  -  5-11-91"
	          "\n         Catalogues the GIF, PCX and PUZ pictures of a directory"
	          "\n         Free software; report problems to the piclog maintainers"
	          "\n"
	          "\n\n\t Processing ..."
	          "\n\n\tFiles processed: Gif= 1, Pcx= 1, Puz= 0,  Report File = report.txt\n\n",
	          r.out);
}

// The /r of a macro is a line end of the stream it goes to; the bytes of the
// macro text itself, CR and LF among them, pass as they are. A report file
// that cannot be created sends the macro lines to standard output.
TEST_F(streams, macro_line_ends_on_standard_output)
{
	if (built_style() != 4)
		GTEST_SKIP() << "the macro report is style 4";
	write_file(path("CASTLE.GIF"), castle_gif);
	write_file(path("style.mac"), "%1/r|\r|\r\n");
	run_result_t r = run_piclog(dir, {"missing/report.txt", "style.mac"});
	EXPECT_EQ(std::string("\n *** ERROR: Cannot open output file. ***\n") + built_name() +
	              ": missing/report.txt: No such file or directory\n", r.err);
	EXPECT_EQ(screen_heading + "CASTLE.GIF\n|\r|\r\n" +
	              "\n\n\tFiles processed: Gif= 1, Pcx= 0, Puz= 0\n\n",
	          r.out);
	EXPECT_EQ(1, r.status);

	r = run_piclog(dir, {"report.txt", "style.mac"});
	EXPECT_EQ(heading(in_report) + "CASTLE.GIF\n\r|\r|\r\n" + report_summary(1, 0, 0, "report.txt", in_report),
	          read_file(path("report.txt")));
}

// A standard output that cannot take the listing, or not all of it, is a
// failure with its own message; a reader that has gone ends the run without
// a word.
TEST_F(streams, standard_output_that_cannot_be_written)
{
	write_file(path("CASTLE.GIF"), castle_gif);
	for (int i = 0; i < 2000; i++)  // more than a pipe holds
		write_file(path("p" + std::to_string(i) + ".gif"), gif_bytes(1, 1, 0));
	int wstatus = 0;

	int full = open("/dev/full", O_WRONLY);
	ASSERT_LE(0, full);
	EXPECT_EQ("\n *** ERROR: Cannot write standard output. ***\n", run_into(dir, full, false, &wstatus));
	EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 1) << "wait status " << wstatus;

	for (bool ignored : {false, true}) {
		SCOPED_TRACE(ignored ? "SIGPIPE ignored" : "SIGPIPE as it comes");
		int fds[2];
		ASSERT_EQ(0, pipe(fds));
		close(fds[0]);  // the reader has gone before the first byte
		EXPECT_EQ("", run_into(dir, fds[1], ignored, &wstatus));
		if (ignored)
			EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 1) << "wait status " << wstatus;
		else
			EXPECT_TRUE(WIFSIGNALED(wstatus) && WTERMSIG(wstatus) == SIGPIPE) << "wait status " << wstatus;
	}
	{
		// A device that fails one write and takes the next: the bytes lost
		// are a failure, though the last flush goes through.
		SCOPED_TRACE("the first write fails, the later ones go through");
		run_t how;
		how.env = with_fault("PICLOG_FAULT_STDOUT_EIO=1");
		run_result_t r = run_program(dir, how);
		EXPECT_NE("", r.out) << "the later writes reach standard output";
		EXPECT_EQ("\n *** ERROR: Cannot write standard output. ***\n", r.err);
		EXPECT_EQ(1, r.status);
	}
	EXPECT_EQ(2001u, entries(dir).size()) << "nothing is created";
}

// A standard output whose open file a parent made non-blocking fills up
// while its reader is slow: the program waits for room, as on a blocking
// one, and writes every byte. The reader starts only once the pipe is full
// and the program has had a moment to meet it full (or to end, which it
// must not).
TEST_F(streams, non_blocking_standard_output_waits_for_room)
{
	for (int i = 0; i < 2000; i++)  // twice what a pipe holds
		write_file(path("p" + std::to_string(i) + ".gif"), gif_bytes(1, 1, 0));
	const run_result_t blocking = run_piclog(dir, {});
	ASSERT_EQ(0, blocking.status);

	int out[2];
	ASSERT_EQ(0, pipe(out));
	ASSERT_EQ(0, fcntl(out[1], F_SETFL, O_NONBLOCK));
	const int capacity = fcntl(out[0], F_GETPIPE_SZ);
	ASSERT_LT(capacity, static_cast<int>(blocking.out.size()));
	const std::string err_file = path("err.txt");
	pid_t pid = fork();
	if (pid == 0) {
		int null_in = open("/dev/null", O_RDONLY);
		int err = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
		dup2(null_in, 0);
		dup2(out[1], 1);
		dup2(err, 2);
		for (int fd : {null_in, err, out[0], out[1]})
			if (fd > 2)
				close(fd);
		exec_program(program_path(), dir, {}, {"TZ=UTC0"});
	}
	ASSERT_LT(0, pid);
	close(out[1]);

	auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
	auto full_at = deadline;
	int wstatus = 0;
	bool ended = false;
	while (std::chrono::steady_clock::now() < deadline) {
		int queued = 0;
		ioctl(out[0], FIONREAD, &queued);
		if (queued >= capacity && full_at == deadline)
			full_at = std::chrono::steady_clock::now();
		if (waitpid(pid, &wstatus, WNOHANG) == pid) {
			ended = true;
			break;
		}
		if (std::chrono::steady_clock::now() - full_at > std::chrono::milliseconds(200))
			break;
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
	EXPECT_FALSE(ended) << "the program ended with its output still in the pipe, status " << wstatus;

	std::string got;
	read_to_end(out[0], deadline, &got);
	close(out[0]);
	if (!ended) {
		ASSERT_TRUE(wait_for_exit(pid, &wstatus, 30000));
	}
	EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0) << "wait status " << wstatus;
	EXPECT_EQ("", read_file(err_file));
	EXPECT_EQ(blocking.out, got);
}

// A signal every millisecond, whose handler does not restart calls, cuts
// short every read and write that waits. The name typed in three pieces at
// the new-name prompt is still the whole name, the macro file that arrives
// in pieces through a FIFO is still its whole first line, and standard
// output loses nothing.
TEST_F(streams, interrupted_reads_and_writes_go_on)
{
	write_file(path("CASTLE.GIF"), castle_gif);
	write_file(path("taken.txt"), "keep me");
	std::string rows, lines;
	for (int i = 0; i < 1500; i++) {
		std::string name = "p" + std::to_string(1000 + i) + ".gif";
		write_file(path(name), gif_bytes(1, 1, 0));
		rows += "         " + name + "       1x1x2            05-11-1991        14 \n\r";
		lines += name + "\n\r";
	}
	rows = "         CASTLE.GIF      320x200x256      05-11-1991       900 \n\r" + rows;
	lines = "CASTLE.GIF\n\r" + lines;
	ASSERT_EQ(0, mkfifo(path("slow.mac").c_str(), 0644));
	// Held open for writing, the FIFO makes the program wait for each piece.
	int fifo = open(path("slow.mac").c_str(), O_RDWR);
	ASSERT_LE(0, fifo);

	live_run_t run;
	ASSERT_NO_FATAL_FAILURE(live_start(&run, dir, {"taken.txt", "slow.mac"},
	                                   with_fault("PICLOG_FAULT_SIGNAL_MS=1")));
	live_pump(&run, 100);
	ASSERT_EQ(2, write(fifo, "%1", 2));
	live_pump(&run, 100);
	ASSERT_EQ(4, write(fifo, "/r;\n", 4));
	close(fifo);
	const std::string ask = "\nPlease Enter a new filename: ";
	live_type(&run, "n");
	EXPECT_TRUE(live_pump(&run, 10000, ask)) << "no prompt";
	for (const char *piece : {"new", "name", ".txt\n"}) {
		live_pump(&run, 100);
		live_type(&run, piece);
	}
	run_result_t r = live_finish(&run);
	EXPECT_EQ("\nFile Exists Overwrite (Y/N): " + ask, r.err);
	EXPECT_EQ(0, r.status);
	std::string body = built_style() == 4 ? lines : rows + (built_style() == 1 ? "\n\n" : "");
	EXPECT_TRUE(heading(in_report) + body + report_summary(1501, 0, 0, "newname.txt", in_report) ==
	            read_file(path("newname.txt")))
		<< "the report differs";
	EXPECT_EQ(banner(on_stdout) + "\n\n\t Processing ." + std::string(1501, '.') +
	              report_summary(1501, 0, 0, "newname.txt", on_stdout),
	          r.out);
	EXPECT_EQ("keep me", read_file(path("taken.txt")));

	// Standard output, a pipe that fills, with the listing itself.
	live_run_t listing;
	ASSERT_NO_FATAL_FAILURE(live_start(&listing, dir, {}, with_fault("PICLOG_FAULT_SIGNAL_MS=1")));
	for (int i = 0; i < 20; i++)
		std::this_thread::sleep_for(std::chrono::milliseconds(10));  // the pipe is full meanwhile
	r = live_finish(&listing);
	std::string screen_body = built_style() == 4 ? "" : as_written(on_stdout, rows) + (built_style() == 1 ? "\n\n" : "");
	if (built_style() == 4) {
		// The default macro, as quoted CSV.
		screen_body = "\"CASTLE.GIF\",\"320x200x256\",\"05-11-1991\",\"900\"\n";
		for (int i = 0; i < 1500; i++)
			screen_body += "\"p" + std::to_string(1000 + i) + ".gif\",\"1x1x2\",\"05-11-1991\",\"14\"\n";
	}
	EXPECT_TRUE(screen_heading + screen_body + summary(1501, 0, 0) == r.out)
		<< "standard output lost bytes: " << r.out.size() << " bytes";
	EXPECT_EQ("", r.err);
	EXPECT_EQ(0, r.status);
}

// Names that hold double quotes, commas and line ends: the default macro's
// CSV, read back by Python's csv module, gives the names exactly, from
// standard output and from the report file.
TEST_F(streams, csv_of_names_with_quotes_reads_back_exactly)
{
	if (built_style() != 4)
		GTEST_SKIP() << "the macro report is style 4";
	const std::vector<std::string> names = {
		"\"quoted\".gif", "a\"\"b.gif", "comma, \"and\" quote.gif", "lf\n\rcr\".gif", "say \"hi\".gif",
	};
	for (const std::string &name : names)
		write_file(path(name), gif_bytes(1, 1, 0));
	const std::string reader =
		"import csv, io, sys\n"
		"rows = csv.reader(io.TextIOWrapper(sys.stdin.buffer, encoding='latin-1', newline=''))\n"
		"for row in rows:\n"
		"    if row:\n"
		"        print(row[0].encode('latin-1').hex(), len(row))\n";
	write_file(path("read.py"), reader);
	std::string want;
	for (const std::string &name : names) {
		static const char hex[] = "0123456789abcdef";
		for (unsigned char c : name)
			want += std::string{hex[c >> 4], hex[c & 15]};
		want += " 4\n";
	}
	// What Python's reader makes of the CSV between heading and summary.
	auto read_back = [&](const std::string &csv) {
		write_file(path("lines.csv"), csv);
		std::string command = "cd '" + dir + "' && timeout 30 python3 read.py < lines.csv";
		FILE *p = popen(command.c_str(), "r");
		std::string got;
		if (p == nullptr)
			return got;
		char buf[4096];
		for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;)
			got.append(buf, n);
		EXPECT_EQ(0, pclose(p));
		return got;
	};
	run_result_t r = run_piclog(dir, {});
	const std::string tail = "\n\n\tFiles processed: Gif= 5, Pcx= 0, Puz= 0\n\n";
	ASSERT_EQ(0u, r.out.find(screen_heading));
	ASSERT_EQ(r.out.size() - tail.size(), r.out.rfind(tail));
	EXPECT_EQ(want, read_back(r.out.substr(screen_heading.size(),
	                                       r.out.size() - screen_heading.size() - tail.size())));
	EXPECT_NE(std::string::npos, r.out.find("\"say \"\"hi\"\".gif\",\"1x1x2\",\"05-11-1991\",\"14\"\n"));

	r = run_piclog(dir, {"report.txt"});
	std::string report = read_file(path("report.txt"));
	std::string report_tail = report_summary(5, 0, 0, "report.txt", in_report);
	ASSERT_EQ(0u, report.find(heading(in_report)));
	ASSERT_EQ(report.size() - report_tail.size(), report.rfind(report_tail));
	EXPECT_EQ(want, read_back(report.substr(heading(in_report).size(),
	                                        report.size() - heading(in_report).size() - report_tail.size())));
}

// A file system may hold dates before year 0 and after 9999: the year is
// written as its signed number, never wrapped; years 0 to 9999 keep four
// digits.
TEST(dates, years_outside_four_digits)
{
	struct statfs fs;
	if (statfs("/dev/shm", &fs) != 0 || fs.f_type != 0x01021994)  // TMPFS_MAGIC
		GTEST_SKIP() << "no tmpfs at /dev/shm to hold dates beyond the years 1901 to 2446";
	std::string dir = "/dev/shm/piclog-dates-XXXXXX";
	ASSERT_NE(nullptr, mkdtemp(dir.data()));
	write_file(dir + "/far.gif", gif_bytes(1, 1, 0), 253402344000);   // 10000-01-01 12:00 UTC
	write_file(dir + "/old.gif", gif_bytes(1, 1, 0), -70000000000);   // -249-10-15 19:33 UTC
	write_file(dir + "/zero.gif", gif_bytes(1, 1, 0), -62167176000);  // 0000-01-01 12:00 UTC
	run_result_t r = run_piclog(dir, {});
	std::filesystem::remove_all(dir);
	std::string body;
	if (built_style() == 4)
		body = "\"far.gif\",\"1x1x2\",\"01-01-10000\",\"14\"\n"
		       "\"old.gif\",\"1x1x2\",\"10-15--249\",\"14\"\n"
		       "\"zero.gif\",\"1x1x2\",\"01-01-0000\",\"14\"\n";
	else
		body = "         far.gif         1x1x2            01-01-10000        14 \n"
		       "         old.gif         1x1x2            10-15--249        14 \n"
		       "         zero.gif        1x1x2            01-01-0000        14 \n" +
		       std::string(built_style() == 1 ? "\n\n" : "");
	EXPECT_EQ(screen_heading + body + "\n\n\tFiles processed: Gif= 3, Pcx= 0, Puz= 0\n\n", r.out);
	EXPECT_EQ(0, r.status);
}
