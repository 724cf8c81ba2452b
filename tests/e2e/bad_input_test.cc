// Whatever lies in the directory, whatever a macro file or the report name
// holds, and wherever the input ends: each run completes with its message
// and exit status, and changes nothing on disk but its report file.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

#include "fixture.h"

namespace {

// One picture as the listing shows it.
struct pic_t {
	std::string name;
	std::string resolution;  // "" for an invalid file
	int64_t size;
};

std::string
row(const pic_t &p)
{
	if (p.resolution.empty())
		return "         " + p.name + "\t\tInvalid Filetype\n\r";
	std::string name = p.name, res = p.resolution, size = std::to_string(p.size);
	if (name.size() < 12)
		name += std::string(12 - name.size(), ' ');
	if (res.size() < 14)
		res += std::string(14 - res.size(), ' ');
	if (size.size() < 7)
		size = std::string(7 - size.size(), ' ') + size;
	return "         " + name + "    " + res + "   05-11-1991   " + size + " \n\r";
}

std::string
csv_line(const pic_t &p)
{
	if (p.resolution.empty())
		return "";
	std::string quoted;  // inside its quoted field each quote of a name is doubled
	for (char c : p.name)
		quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
	return "\"" + quoted + "\",\"" + p.resolution + "\",\"05-11-1991\",\"" +
	       std::to_string(p.size) + "\"\n\r";
}

// The report body for pictures of each kind, each list in name order, and
// all names of one kind sorting before those of the next (so that style 2's
// single list is the three lists one after the other).
std::string
body(const std::vector<pic_t> &gif, const std::vector<pic_t> &pcx = {},
     const std::vector<pic_t> &puz = {})
{
	std::string text;
	for (const std::vector<pic_t> *kind : {&gif, &pcx, &puz}) {
		if (built_style == 1 && kind->empty())
			text += "\n";
		for (const pic_t &p : *kind)
			text += built_style == 4 ? csv_line(p) : row(p);
	}
	return text;
}

// The overwrite question and its answer y, on standard error.
const std::string overwrite_question = "\nFile Exists Overwrite (Y/N): ";
const std::string answered_y = overwrite_question + "\n\n";
const std::string cannot_open = "\n *** ERROR: Cannot open output file. ***";
const std::string castle_gif = gif_bytes(320, 200, 0xF7) + std::string(900 - 14, 'x');
const pic_t castle = {"CASTLE.GIF", "320x200x256", 900};

// What a directory holds, entry by entry: type and mode, size, modification
// time, and the bytes of a small file or the target of a link.
std::map<std::string, std::string>
dir_state(const std::string &dir)
{
	std::map<std::string, std::string> state;
	DIR *d = opendir(dir.c_str());
	if (d == nullptr)
		return state;
	while (struct dirent *e = readdir(d)) {
		std::string name = e->d_name;
		if (name == "." || name == "..")
			continue;
		std::string path = dir + "/" + name;
		struct stat st;
		if (lstat(path.c_str(), &st) != 0)
			continue;
		std::string s = std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " " +
		                std::to_string(st.st_mtim.tv_sec) + "." +
		                std::to_string(st.st_mtim.tv_nsec);
		if (S_ISREG(st.st_mode) && st.st_size <= 4096) {
			s += " " + read_file(path);
		} else if (S_ISLNK(st.st_mode)) {
			char target[4096];
			ssize_t n = readlink(path.c_str(), target, sizeof target);
			s += " -> " + std::string(target, n > 0 ? static_cast<size_t>(n) : 0);
		}
		state[name] = s;
	}
	closedir(d);
	return state;
}

// The entries that differ between two states, for a readable failure.
std::string
changed_entries(const std::map<std::string, std::string> &before,
                const std::map<std::string, std::string> &after)
{
	std::string names;
	for (const auto &[name, s] : before)
		if (after.count(name) == 0 || after.at(name) != s)
			names += " " + name;
	for (const auto &[name, s] : after)
		if (before.count(name) == 0)
			names += " +" + name;
	return names;
}

// How the program is run: as an unprivileged user or the one running the
// tests, and with every standard stream or one left closed.
struct runner_t {
	bool switch_user = false;   // change to uid and gid in the child
	uid_t uid = 0;
	gid_t gid = 0;
	std::string binary = PICLOG_BINARY;
	int closed_fd = -1;         // a standard stream the run starts without
	long address_space_kib = 0; // when not 0, the most memory the run may map
	long open_files = 0;        // when not 0, the most descriptors the run may have open
	std::vector<std::pair<std::string, std::string>> env;  // set for the run
};

class bad_input : public piclog_dir {
protected:
	void SetUp() override
	{
		piclog_dir::SetUp();
		// The test's directory holds only what the test puts there; the
		// outputs of runs, and a copy of the program, go beside it.
		const char *tmp = getenv("TMPDIR");
		std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/piclog-side-XXXXXX";
		ASSERT_NE(nullptr, mkdtemp(tmpl.data()));
		side = tmpl;
		ASSERT_EQ(0, chmod(side.c_str(), 0755));
	}

	void TearDown() override
	{
		std::error_code ec;
		std::filesystem::remove_all(side, ec);
		piclog_dir::TearDown();
	}

	// An unprivileged user that can reach the test's directory: nobody when
	// the tests run as root (root opens anything), else the user running
	// them. Sets why_not when there is none.
	runner_t unprivileged(std::string *why_not);

	// Runs the program in dir as runner with input on standard input (a
	// pipe), standard output and error into files, under a deadline of 60
	// seconds; max_rss_kib, when not null, gets the child's peak resident
	// size.
	run_result_t run_as(const runner_t &runner, const std::vector<std::string> &args,
	                    const std::string &input = "", long *max_rss_kib = nullptr);

	// Runs the program in dir with standard output on a pseudo-terminal in
	// raw mode, so its bytes arrive as written, standard error into a file
	// and standard input a pipe. Once the screen shows `at`, act runs and
	// keys are typed; standard input ends after that, or at once when `at`
	// is empty.
	run_result_t run_on_screen(const std::vector<std::string> &args, const std::string &at,
	                           const std::function<void()> &act, const std::string &keys);

	std::string side;
};

runner_t
bad_input::unprivileged(std::string *why_not)
{
	runner_t r;
	if (geteuid() != 0)
		return r;
	struct passwd *pw = getpwnam("nobody");
	if (pw == nullptr) {
		*why_not = "running as root and there is no user nobody to run as";
		return r;
	}
	r.switch_user = true;
	r.uid = pw->pw_uid;
	r.gid = pw->pw_gid;
	// The build folder may lie where nobody cannot reach it: run a copy.
	r.binary = side + "/piclog";
	std::error_code ec;
	std::filesystem::copy_file(PICLOG_BINARY, r.binary, ec);
	if (ec || chmod(r.binary.c_str(), 0755) != 0) {
		*why_not = "cannot copy the program for user nobody";
		return r;
	}
	if (chmod(dir.c_str(), 0755) != 0) {
		*why_not = "cannot open the test directory to user nobody";
		return r;
	}
	pid_t pid = fork();
	if (pid == 0) {
		if (setgroups(0, nullptr) != 0 || setgid(r.gid) != 0 || setuid(r.uid) != 0)
			_exit(2);
		_exit(access(r.binary.c_str(), X_OK) == 0 && access(dir.c_str(), R_OK | X_OK) == 0 ? 0 : 3);
	}
	int status = 0;
	waitpid(pid, &status, 0);
	if (!WIFEXITED(status) || WEXITSTATUS(status) == 2)
		*why_not = "running as root but cannot become user nobody";
	else if (WEXITSTATUS(status) != 0)
		*why_not = "user nobody cannot reach " + dir + " (set TMPDIR to a directory it can reach)";
	return r;
}

run_result_t
bad_input::run_as(const runner_t &runner, const std::vector<std::string> &args,
                  const std::string &input, long *max_rss_kib)
{
	run_result_t r;
	int in[2];
	if (pipe(in) != 0 || input.size() > 60000)
		return r;
	// The input fits the pipe's buffer: it is all there before the run.
	if (write(in[1], input.data(), input.size()) != static_cast<ssize_t>(input.size()))
		return r;
	close(in[1]);
	std::string out_path = side + "/stdout", err_path = side + "/stderr";
	int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
	int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
	pid_t pid = fork();
	if (pid == 0) {
		dup2(in[0], 0);
		dup2(out, 1);
		dup2(err, 2);
		for (int fd : {in[0], out, err})
			if (fd > 2)  // a test run without standard input gets its pipe there
				close(fd);
		if (runner.closed_fd >= 0)
			close(runner.closed_fd);
		if (runner.address_space_kib > 0) {
			rlim_t bytes = static_cast<rlim_t>(runner.address_space_kib) * 1024;
			struct rlimit limit = {bytes, bytes};
			if (setrlimit(RLIMIT_AS, &limit) != 0)
				_exit(125);
		}
		if (runner.open_files > 0) {
			// Only the standard streams stay open, so the limit says how many
			// the program itself may open.
			close_range(3, ~0U, 0);
			struct rlimit limit = {static_cast<rlim_t>(runner.open_files),
			                       static_cast<rlim_t>(runner.open_files)};
			if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
				_exit(125);
		}
		for (const auto &[name, value] : runner.env)
			setenv(name.c_str(), value.c_str(), 1);
		if (runner.switch_user &&
		    (setgroups(0, nullptr) != 0 || setgid(runner.gid) != 0 || setuid(runner.uid) != 0))
			_exit(126);
		exec_piclog(runner.binary, dir, args);
	}
	close(in[0]);
	close(out);
	close(err);
	auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
	int wstatus = 0;
	struct rusage usage = {};
	bool killed = false;
	while (wait4(pid, &wstatus, WNOHANG, &usage) == 0) {
		if (std::chrono::steady_clock::now() > deadline) {
			kill(pid, SIGKILL);
			killed = true;
			wait4(pid, &wstatus, 0, &usage);
			break;
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
	r.status = !killed && WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
	r.out = read_file(out_path);
	r.err = read_file(err_path);
	if (max_rss_kib)
		*max_rss_kib = usage.ru_maxrss;
	return r;
}

run_result_t
bad_input::run_on_screen(const std::vector<std::string> &args, const std::string &at,
                         const std::function<void()> &act, const std::string &keys)
{
	run_result_t r;
	int master, slave, in[2];
	if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0 || pipe(in) != 0)
		return r;
	struct termios raw;
	tcgetattr(slave, &raw);
	cfmakeraw(&raw);
	tcsetattr(slave, TCSANOW, &raw);
	std::string err_path = side + "/stderr";
	int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
	pid_t pid = fork();
	if (pid == 0) {
		dup2(in[0], 0);
		dup2(slave, 1);
		dup2(err, 2);
		for (int fd : {in[0], in[1], master, slave, err})
			if (fd > 2)
				close(fd);
		exec_piclog(PICLOG_BINARY, dir, args);
	}
	close(in[0]);
	close(slave);
	close(err);
	signal(SIGPIPE, SIG_IGN);
	bool waiting = !at.empty();
	if (!waiting)
		close(in[1]);
	auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
	bool killed = false;
	for (;;) {
		auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
			deadline - std::chrono::steady_clock::now()).count();
		if (left <= 0) {
			kill(pid, SIGKILL);
			killed = true;
			break;
		}
		struct pollfd p = {master, POLLIN, 0};
		if (poll(&p, 1, static_cast<int>(left)) < 0 && errno != EINTR)
			break;
		char buf[65536];
		ssize_t n = read(master, buf, sizeof buf);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			break;  // every copy of the terminal's other end is closed
		r.out.append(buf, static_cast<size_t>(n));
		if (waiting && r.out.find(at) != std::string::npos) {
			waiting = false;
			act();
			if (write(in[1], keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
				ADD_FAILURE() << "cannot type the keys";
			close(in[1]);
		}
	}
	if (waiting)
		close(in[1]);
	close(master);
	int wstatus = 0;
	waitpid(pid, &wstatus, 0);
	r.status = !killed && WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
	r.err = read_file(err_path);
	return r;
}

}  // namespace

TEST_F(bad_input, file_that_cannot_be_opened_is_invalid)
{
	std::string why_not;
	runner_t nobody = unprivileged(&why_not);
	if (!why_not.empty())
		GTEST_SKIP() << why_not;
	write_file(path("CASTLE.GIF"), castle_gif);
	write_file(path("secret.gif"), gif_bytes(8, 8, 0));
	ASSERT_EQ(0, chmod(path("secret.gif").c_str(), 0));
	auto before = dir_state(dir);
	run_result_t r = run_as(nobody, {});
	EXPECT_EQ(as_stdout(heading + body({castle, {"secret.gif", "", 0}}) + summary(2, 0, 0)), r.out);
	EXPECT_EQ("", r.err);
	EXPECT_EQ(0, r.status);
	EXPECT_EQ("", changed_entries(before, dir_state(dir)));
}

// A directory that cannot be read, or not in full, is a failure: what was
// read is listed, the heading and the summary are written as ever, and the
// message stands where "No Graphics Files found" would.
TEST_F(bad_input, directory_that_cannot_be_read)
{
	write_file(path("CASTLE.GIF"), castle_gif);
	auto before = dir_state(dir);
	const std::string cannot_read = "\n *** ERROR: Cannot read directory. ***";

	std::string why_not;
	runner_t nobody = unprivileged(&why_not);
	if (why_not.empty()) {
		SCOPED_TRACE("entered but not readable");
		ASSERT_EQ(0, chmod(dir.c_str(), 0311));
		run_result_t r = run_as(nobody, {});
		ASSERT_EQ(0, chmod(dir.c_str(), 0755));
		EXPECT_EQ(as_stdout(heading + no_pictures_body + summary(0, 0, 0)), r.out);
		EXPECT_EQ(cannot_read, r.err);
		EXPECT_EQ(1, r.status);
	}

	runner_t failing_read;
	failing_read.env = {{"LD_PRELOAD", PICLOG_FAULT_INJECT}, {"PICLOG_FAULT_READDIR_EIO", "1"}};
#ifdef PICLOG_SANITIZE
	// The fault library comes before the sanitizer's runtime in the list.
	failing_read.env.push_back({"ASAN_OPTIONS", "detect_leaks=1:verify_asan_link_order=0"});
#endif
	{
		SCOPED_TRACE("a read fails part-way, after the one picture");
		run_result_t r = run_as(failing_read, {});
		EXPECT_EQ(as_stdout(heading + body({castle}) + summary(1, 0, 0)), r.out);
		EXPECT_EQ(cannot_read, r.err);
		EXPECT_EQ(1, r.status);
	}
	{
		SCOPED_TRACE("a read fails part-way, with a report file");
		failing_read.env[1].second = "0";
		run_result_t r = run_as(failing_read, {"report.txt"});
		EXPECT_EQ(as_stdout(banner + "\n\n\t Processing ." + report_summary(0, 0, 0, "report.txt")),
		          r.out);
		EXPECT_EQ(cannot_read, r.err);
		EXPECT_EQ(1, r.status);
		EXPECT_EQ(heading + no_pictures_body + report_summary(0, 0, 0, "report.txt"),
		          read_file(path("report.txt")));
		std::remove(path("report.txt").c_str());
	}
#ifndef PICLOG_SANITIZE
	{
		// Four descriptors: the standard streams and the report file. The
		// sanitizers' runtime needs more of its own to start.
		SCOPED_TRACE("no descriptor left to open it");
		runner_t four_files;
		four_files.open_files = 4;
		run_result_t r = run_as(four_files, {"report.txt"});
		EXPECT_EQ(as_stdout(banner + "\n\n\t Processing ." + report_summary(0, 0, 0, "report.txt")),
		          r.out);
		EXPECT_EQ(cannot_read, r.err);
		EXPECT_EQ(1, r.status);
		EXPECT_EQ(heading + no_pictures_body + report_summary(0, 0, 0, "report.txt"),
		          read_file(path("report.txt")));
		std::remove(path("report.txt").c_str());
	}
#endif
	EXPECT_EQ("", changed_entries(before, dir_state(dir)));
}

TEST_F(bad_input, read_only_report_file_is_left_alone)
{
	std::string why_not;
	runner_t nobody = unprivileged(&why_not);
	if (!why_not.empty())
		GTEST_SKIP() << why_not;
	write_file(path("CASTLE.GIF"), castle_gif);
	write_file(path("report.txt"), "keep me");
	ASSERT_EQ(0, chmod(path("report.txt").c_str(), 0444));
	auto before = dir_state(dir);
	run_result_t r = run_as(nobody, {"report.txt"}, "y");
	EXPECT_EQ(as_stdout(heading + body({castle}) + summary(1, 0, 0)), r.out);
	EXPECT_EQ(answered_y + cannot_open, r.err);
	EXPECT_EQ(1, r.status);
	EXPECT_EQ("", changed_entries(before, dir_state(dir)));
}

// The directory is read once, before the first probe. In style 1 the GIF
// section is listed, and can pause the screen, before any PCX file is
// probed: what happens to those files during the pause is what happens to a
// file between the scan and its probe.
TEST_F(bad_input, file_gone_or_replaced_between_scan_and_probe)
{
	if (built_style != 1)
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
	const std::string pause = "\n Press any key to continue ...";
	run_result_t r = run_on_screen({}, pause, [&] {
		EXPECT_EQ(0, unlink(path("gone.pcx").c_str()));
		EXPECT_EQ(0, unlink(path("now_a_dir.pcx").c_str()));
		EXPECT_EQ(0, mkdir(path("now_a_dir.pcx").c_str(), 0755));
		EXPECT_EQ(0, unlink(path("now_a_fifo.pcx").c_str()));
		EXPECT_EQ(0, mkfifo(path("now_a_fifo.pcx").c_str(), 0644));  // opened, it could hang
	}, "k");
	std::string first, rest;
	for (int i = 0; i < 20; i++)
		(i < 18 ? first : rest) += row(gifs[static_cast<size_t>(i)]);
	EXPECT_EQ(as_stdout(heading + first + pause + "\n" + rest + row({"gone.pcx", "", 0}) +
	              row({"now_a_dir.pcx", "", 0}) + row({"now_a_fifo.pcx", "", 0}) +
	              row({"stays.pcx", "10x10x2", 144}) + "\n" + summary(20, 4, 0)),
	          r.out);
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
	EXPECT_EQ(as_stdout(heading + body(listed[0], listed[1], listed[2]) + summary(12, 129, 129)), r.out);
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
	EXPECT_EQ(as_stdout(banner + "\n\n\t Processing .." + report_summary(1, 0, 0, "report.txt")), r.out);
	EXPECT_EQ("", r.err);
	EXPECT_EQ(0, r.status);
	EXPECT_EQ(heading + body({castle}) + report_summary(1, 0, 0, "report.txt"),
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
	run_result_t r = run_piclog(dir, {});
	EXPECT_EQ(as_stdout(heading + body(listed) + summary(12, 0, 0)), r.out);
	EXPECT_EQ("", r.err);
	EXPECT_EQ(0, r.status);
	EXPECT_EQ("", changed_entries(before, dir_state(dir)));

	// The report file gets the same bytes, and a report name of any bytes
	// is used whole.
	const std::string report_name = "report %s \x01\xff.txt";
	r = run_piclog(dir, {report_name});
	EXPECT_EQ("", r.err);
	EXPECT_EQ(0, r.status);
	EXPECT_EQ(heading + body(listed) + report_summary(12, 0, 0, report_name),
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
	EXPECT_EQ(heading + (built_style == 4 ? csv_line(castle) : body({castle})) +
	              report_summary(1, 0, 0, "report.txt"),
	          read_file(path("report.txt")));
	ASSERT_EQ(0, unlink(path("report.txt").c_str()));

	auto before = dir_state(dir);
	r = run_piclog(dir, {"report.txt", "dir.mac"});
	EXPECT_EQ("", r.out);
	EXPECT_EQ("\nError: Opening .MAC file\n", r.err);
	EXPECT_EQ(1, r.status);
	EXPECT_EQ("", changed_entries(before, dir_state(dir)));

	const std::string long_line =
		"%1/r" + std::string(314, 'x') + "y" + std::string((1 << 20) - 319, 'z') + ";\n";
	struct {
		const char *name;
		std::string text, lines;  // the macro file, and what it writes for CASTLE.GIF
	} cases[] = {
		{"empty: the default stays", "", csv_line(castle)},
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
		std::string lines = built_style == 4 ? c.lines : body({castle});
		EXPECT_EQ(heading + lines + report_summary(1, 0, 0, "report.txt"),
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
	ASSERT_EQ(0, mkdir(path("adir").c_str(), 0755));
	ASSERT_EQ(0, mkfifo(path("fifo.txt").c_str(), 0644));  // no reader: must not hang
	const std::string screen = heading + body({castle}) + summary(1, 0, 0);
	struct {
		const char *name;
		std::string arg, input, out, err;
	} cases[] = {
		{"a directory", "adir", "y", screen, answered_y + cannot_open},
		{"in a missing directory", "missing/report.txt", "", screen, cannot_open},
		{"empty", "", "", screen, cannot_open},
		{"longer than the host allows", std::string(5000, 'r'), "", screen, cannot_open},
		{"a FIFO without a reader", "fifo.txt", "y", screen, answered_y + cannot_open},
		{"a full device", "/dev/full", "y",
		 banner + "\n\n\t Processing .." + report_summary(1, 0, 0, "/dev/full"),
		 answered_y + "\n *** ERROR: Cannot write output file. ***\n"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		auto before = dir_state(dir);
		run_result_t r = run_piclog(dir, {c.arg}, c.input);
		EXPECT_EQ(as_stdout(c.out), r.out);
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
	const std::string &empty_body = no_pictures_body;
	const std::string &none_found = no_pictures_message;
	runner_t no_stdout, no_stderr;
	no_stdout.closed_fd = 1;
	no_stderr.closed_fd = 2;

	run_result_t r = run_as(no_stdout, {"report.txt"});
	EXPECT_EQ(as_stdout(none_found) + "\n *** ERROR: Cannot write standard output. ***\n", r.err);
	EXPECT_EQ(1, r.status);
	EXPECT_EQ(heading + empty_body + report_summary(0, 0, 0, "report.txt"),
	          read_file(path("report.txt")));
	ASSERT_EQ(0, unlink(path("report.txt").c_str()));

	r = run_as(no_stderr, {"report.txt"});
	EXPECT_EQ(as_stdout(banner + "\n\n\t Processing ." + report_summary(0, 0, 0, "report.txt")), r.out);
	EXPECT_EQ(0, r.status);
	EXPECT_EQ(heading + empty_body + report_summary(0, 0, 0, "report.txt"),
	          read_file(path("report.txt")));
}

TEST_F(bad_input, end_of_input_at_every_prompt)
{
	write_file(path("CASTLE.GIF"), castle_gif);
	write_file(path("taken.txt"), "keep me");
	const std::string ask = "\nPlease Enter a new filename: ";
	const std::string no_name = "\n *** ERROR: No filename given. ***\n";
	struct {
		const char *name;
		std::string input, err;
	} cases[] = {
		{"at the overwrite question", "", overwrite_question + ask + no_name},
		{"at the new-name prompt", "n", overwrite_question + ask + no_name},
		{"after a taken name", "ntaken.txt\n",
		 overwrite_question + ask + "\ntaken.txt exists !" + ask + no_name},
		{"after empty lines", "n\n\r\n\n", overwrite_question + ask + ask + ask + ask + no_name},
		{"after a name holding NUL bytes", std::string("nfresh\0.txt\n\0\n", 14),
		 overwrite_question + ask + ask + ask + no_name},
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
	EXPECT_EQ(overwrite_question + ask, r.err);
	EXPECT_EQ(as_stdout(banner + "\n\n\t Processing .." + report_summary(1, 0, 0, "fresh.txt")),
	          r.out);
	EXPECT_EQ(0, r.status);
	EXPECT_EQ(heading + body({castle}) + report_summary(1, 0, 0, "fresh.txt"),
	          read_file(path("fresh.txt")));
	EXPECT_EQ("keep me", read_file(path("taken.txt")));
}

TEST_F(bad_input, end_of_input_at_the_screen_pause)
{
	// Standard output is a terminal, standard input has ended: the pause
	// takes the end for a key and the listing goes on.
	std::vector<pic_t> gifs;
	for (int i = 0; i < 40; i++) {
		std::string name = "g" + std::to_string(10 + i) + ".gif";
		write_file(path(name), gif_bytes(4, 4, 0));
		gifs.push_back({name, "4x4x2", 14});
	}
	run_result_t r = run_on_screen({}, "", [] {}, "");
	std::string want = heading;
	for (size_t i = 0; i < gifs.size(); i++) {
		want += built_style == 4 ? csv_line(gifs[i]) : row(gifs[i]);
		// The macro report never pauses; the listing does after its 18th row.
		if (i == 17 && built_style != 4)
			want += "\n Press any key to continue ...\n";
	}
	want += (built_style == 1 ? "\n\n" : "") + summary(40, 0, 0);
	EXPECT_EQ(as_stdout(want), r.out);
	EXPECT_EQ("", r.err);
	EXPECT_EQ(0, r.status);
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
	runner_t self;
	long max_rss_kib = 0;
	run_result_t r = run_as(self, {"list.txt"}, "", &max_rss_kib);
	EXPECT_EQ(as_stdout(banner + "\n\n\t Processing ." + std::string(n, '.') +
	              report_summary(n, 0, 0, "list.txt")),
	          r.out);
	EXPECT_EQ("", r.err);
	EXPECT_EQ(0, r.status);
	std::string report = read_file(path("list.txt"));
	size_t rows = 0;
	const std::string mark = built_style == 4 ? "\"1x1x2\"" : " 1x1x2 ";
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
	runner_t cramped;
	cramped.address_space_kib = 16 * 1024;
	r = run_as(cramped, {"list.txt"});
	EXPECT_EQ("\nOut of Memory\n", r.err);
	EXPECT_EQ(1, r.status);
	EXPECT_EQ(0u, r.out.find(as_stdout(banner) + "\n\n\t Processing ."));
	EXPECT_EQ(std::string::npos, r.out.find("Files processed"));
	after = dir_state(dir);
	after.erase("list.txt");
	EXPECT_EQ("", changed_entries(before, after));
#endif
}
