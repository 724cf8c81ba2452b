// The report file is replaced only by a complete report: whatever fails in
// the middle of a report run (a full disk, a failing flush, close or rename,
// a signal, no memory, any system call the run makes), the report file
// afterwards is the whole new report or byte for byte the old one, or absent
// when there was none; nothing is left beside it.
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "fixture.h"
#include "run.h"

namespace {

const std::string castle_gif = gif_bytes(320, 200, 0xF7) + std::string(900 - 14, 'x');
const pic_t castle = {"CASTLE.GIF", "320x200x256", 900};
const std::string old_report = "the old report\n\rkept whole\n\r";

// Writes count GIF pictures of 1x1 into dir, g10000.gif on, enough rows for
// a report of several copy buffers; returns their rows.
std::vector<pic_t>
write_small_gifs(const std::string &dir, int count)
{
	std::vector<pic_t> gifs;
	for (int i = 0; i < count; i++) {
		std::string name = "g" + std::to_string(10000 + i) + ".gif";
		write_file(dir + "/" + name, gif_bytes(1, 1, 0));
		gifs.push_back({name, "1x1x2", 14});
	}
	return gifs;
}

// A run of the built program with the fault library and these settings.
run_t
with_faults(const std::vector<std::string> &settings)
{
	run_t how;
	how.env = {"TZ=UTC0", std::string("LD_PRELOAD=") + PICLOG_FAULT_INJECT};
#ifdef PICLOG_SANITIZE
	// The fault library comes before the sanitizer's runtime in the list.
	how.env.push_back("ASAN_OPTIONS=detect_leaks=1:verify_asan_link_order=0");
#endif
	how.env.insert(how.env.end(), settings.begin(), settings.end());
	return how;
}

// The whole report of a run over CASTLE.GIF into name.
std::string
whole_report(const std::string &name, const pic_t &pic = castle)
{
	return heading(in_report) + body(in_report, {pic}) + report_summary(1, 0, 0, name, in_report);
}

// Every call of a report run that the fault library can fail, with the
// errno it fails with: EIO, and for an open EACCES too, as in a directory
// that takes no new file, where the report is written in place.
const struct swept_call_t {
	const char *call;
	int err;
} swept_calls[] = {{"open", EIO},      {"open", EACCES},  {"read", EIO},     {"write", EIO},
                   {"close", EIO},     {"fstat", EIO},    {"stat", EIO},     {"lstat", EIO},
                   {"fcntl", EIO},     {"fchmod", EIO},   {"fsync", EIO},    {"rename", EIO},
                   {"unlink", EIO},    {"opendir", EIO},  {"readdir", EIO},  {"realpath", EIO},
                   {"ioctl", EIO},     {"poll", EIO},     {"lseek", EIO},    {"fallocate", EIO},
                   {"ftruncate", EIO}};

// How a sweep ends the run at its call: the call fails, SIGTERM is raised
// there, or SIGKILL.
const char *const sweep_ends[] = {"", "signal", "kill"};

mode_t
umask_now()
{
	mode_t mask = umask(022);
	umask(mask);
	return mask;
}

class report_file : public piclog_dir {
protected:
	// What the directory holds but the report file, for the check that
	// nothing was left beside it.
	std::map<std::string, std::string> others(const std::string &report)
	{
		auto state = dir_state(dir);
		state.erase(report);
		return state;
	}
	// The same, with sub's entries, so that a report whose file is in
	// sub is checked there too.
	std::map<std::string, std::string> beside(const std::string &report)
	{
		auto state = others(report);
		state.erase("sub");  // its time changes with what is made and removed in it
		for (const auto &[name, s] : dir_state(path("sub")))
			if ("sub/" + name != report)
				state["sub/" + name] = s;
		return state;
	}
};

}  // namespace

// A report run replaces the file the name leads to by a new file with the
// old one's permission bits: a link stays a link, another hard link of the
// old file keeps the old report, and a device is written as it is.
TEST_F(report_file, replaced_whole_with_the_old_permissions)
{
	write_file(path("CASTLE.GIF"), castle_gif);
	ASSERT_EQ(0, mkdir(path("sub").c_str(), 0755));
	struct {
		const char *name;
		std::string arg, input;
		std::string file;  // where the report lands
		mode_t mode;       // the old file's mode; 0 for a new file
		bool link;         // arg is a symbolic link to file
		bool hard_link;    // the old file has a second name, sub/other.txt
	} cases[] = {
		{"a new file", "report.txt", "", "report.txt", 0, false, false},
		{"an existing file", "report.txt", "y", "report.txt", 0640, false, false},
		{"a name like a picture's", "OLD.GIF", "y", "OLD.GIF", 0604, false, false},
		{"a symbolic link", "link.txt", "y", "sub/target.txt", 0600, true, false},
		{"a file with a second hard link", "report.txt", "y", "report.txt", 0644, false, true},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		ino_t old_ino = 0;
		if (c.mode != 0) {
			// A picture's header: were the old file listed, it would show.
			write_file(path(c.file), c.file == "OLD.GIF" ? gif_bytes(1, 1, 0) : old_report);
			ASSERT_EQ(0, chmod(path(c.file).c_str(), c.mode));
			struct stat st;
			ASSERT_EQ(0, stat(path(c.file).c_str(), &st));
			old_ino = st.st_ino;
		}
		if (c.link) {
			ASSERT_EQ(0, symlink(c.file.c_str(), path(c.arg).c_str()));
		}
		if (c.hard_link) {
			ASSERT_EQ(0, link(path(c.file).c_str(), path("sub/other.txt").c_str()));
		}
		auto before = beside(c.file);
		run_result_t r = run_piclog(dir, {c.arg}, c.input);
		EXPECT_EQ(processing(1) + report_summary(1, 0, 0, c.arg, on_stdout), r.out);
		EXPECT_EQ(c.mode != 0 ? overwrite_question() + overwrite_answered() : "", r.err);
		EXPECT_EQ(0, r.status);
		EXPECT_EQ(whole_report(c.arg), read_file(path(c.file)));
		struct stat st;
		ASSERT_EQ(0, stat(path(c.file).c_str(), &st));
		EXPECT_EQ(c.mode != 0 ? c.mode : 0666 & ~umask_now(), st.st_mode & 07777);
		EXPECT_NE(old_ino, st.st_ino) << "written in place";
		if (c.link) {
			ASSERT_EQ(0, lstat(path(c.arg).c_str(), &st));
			EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced";
		}
		if (c.hard_link) {
			EXPECT_EQ(old_report, read_file(path("sub/other.txt")));
		}
		EXPECT_EQ("", changed_entries(before, beside(c.file)));
		remove_tree(path("sub"));
		ASSERT_EQ(0, mkdir(path("sub").c_str(), 0755));
		unlink(path(c.arg).c_str());
		unlink(path(c.file).c_str());
	}
}

// The old file's mode bits are kept whole, the special ones with them; the
// set-user-ID and set-group-ID bits only where the new file's owner and
// group are the old one's.
TEST_F(report_file, replaced_with_every_mode_bit_it_may_keep)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "giving the old file another owner needs root";
	write_file(path("CASTLE.GIF"), castle_gif);
	struct {
		mode_t mode;
		uid_t uid;
		gid_t gid;
		mode_t want;
	} cases[] = {
		{02755, 0, 0, 02755},
		{04755, 0, 0, 04755},
		{01644, 0, 0, 01644},
		{07750, 0, 0, 07750},
		{06755, 0, 65534, 04755},      // another group: no set-group-ID
		{06755, 65534, 0, 02755},      // another owner: no set-user-ID
		{06755, 65534, 65534, 00755},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(std::to_string(c.mode) + " of " + std::to_string(c.uid) + ":" + std::to_string(c.gid));
		write_file(path("report.txt"), old_report);
		ASSERT_EQ(0, chown(path("report.txt").c_str(), c.uid, c.gid));
		ASSERT_EQ(0, chmod(path("report.txt").c_str(), c.mode));
		run_result_t r = run_piclog(dir, {"report.txt"}, "y");
		EXPECT_EQ(0, r.status) << r.err;
		EXPECT_EQ(whole_report("report.txt"), read_file(path("report.txt")));
		struct stat st;
		ASSERT_EQ(0, stat(path("report.txt").c_str(), &st));
		EXPECT_EQ(c.want, st.st_mode & 07777);
		unlink(path("report.txt").c_str());
	}
}

// A new report's name is taken by the rename of the whole report alone: a
// run killed before leaves nothing under it (its hidden file at most), and
// a file that comes under it meanwhile is not replaced.
TEST_F(report_file, a_new_reports_name_is_taken_only_at_its_end)
{
	write_file(path("CASTLE.GIF"), castle_gif);
	auto before = dir_state(dir);
	for (const char *call : {"write", "fsync", "close"}) {
		SCOPED_TRACE(std::string("killed at the new file's ") + call);
		run_t how = with_faults({std::string("PICLOG_FAULT_CALL=") + call, "PICLOG_FAULT_AT=1",
		                         "PICLOG_FAULT_PATH=.piclog-", "PICLOG_FAULT_THEN=kill"});
		how.args = {"rep.txt"};
		run_result_t r = run_program(dir, how);
		EXPECT_EQ(-1, r.status);
		EXPECT_FALSE(file_exists(path("rep.txt")));
		auto after = dir_state(dir);
		std::string left;
		for (const auto &[name, state] : after)
			if (before.count(name) == 0) {
				EXPECT_EQ(0u, name.rfind(".piclog-", 0)) << name << " left";
				left = name;
			}
		if (!left.empty())
			unlink(path(left).c_str());
	}
	{
		SCOPED_TRACE("a file planted under the name before the rename");
		run_t how = with_faults({"PICLOG_FAULT_CALL=fsync", "PICLOG_FAULT_AT=1",
		                         "PICLOG_FAULT_PATH=.piclog-", "PICLOG_FAULT_THEN=plant",
		                         "PICLOG_FAULT_PLANT=" + path("rep.txt")});
		how.args = {"rep.txt"};
		run_result_t r = run_program(dir, how);
		EXPECT_EQ(1, r.status);
		EXPECT_EQ(cannot_write_message("rep.txt", "File exists"), r.err);
		EXPECT_EQ("planted", read_file(path("rep.txt")));
		unlink(path("rep.txt").c_str());
		EXPECT_EQ("", changed_entries(before, dir_state(dir)));
	}
}

// A directory that takes no new file: an existing report file that may be
// written is written in place; a new one cannot be made. Run as user nobody
// when the tests run as root, whom no permission stops.
TEST_F(report_file, directory_that_takes_no_new_file)
{
	std::string side = make_temp_dir("piclog-side"), why_not;
	ASSERT_NE("", side);
	ASSERT_EQ(0, chmod(side.c_str(), 0755));
	run_t how = unprivileged_run(dir, side, &why_not);
	if (!why_not.empty()) {
		remove_tree(side);
		GTEST_SKIP() << why_not;
	}
	write_file(path("CASTLE.GIF"), castle_gif);
	ASSERT_EQ(0, mkdir(path("sealed").c_str(), 0755));
	write_file(path("sealed/report.txt"), old_report);
	ASSERT_EQ(0, chmod(path("sealed/report.txt").c_str(), 0666));
	ASSERT_EQ(0, chmod(path("sealed").c_str(), 0555));
	how.args = {"sealed/report.txt"};
	how.input = "y";
	run_result_t r = run_program(dir, how);
	EXPECT_EQ(0, r.status) << r.err;
	EXPECT_EQ(whole_report("sealed/report.txt"), read_file(path("sealed/report.txt")));
	how.args = {"sealed/new.txt"};
	how.input = "";
	r = run_program(dir, how);
	EXPECT_EQ(cannot_open_message("sealed/new.txt", "Permission denied"), r.err)
	    << "as uid " << (how.switch_user ? how.uid : geteuid());
	EXPECT_EQ(1, r.status);
	EXPECT_FALSE(file_exists(path("sealed/new.txt")));
	ASSERT_EQ(0, chmod(path("sealed").c_str(), 0755));
	if (!side.empty())
		remove_tree(side);
}

// The report of a directory that takes no new file, written in place over
// the old one: as user nobody when the tests run as root, whom no
// permission stops, in sealed/ (which it may not write) over
// sealed/report.txt (which it may), with a temporary directory of its own.
class report_in_place : public piclog_dir_and_side {
protected:
	void SetUp() override
	{
		piclog_dir_and_side::SetUp();
		std::string why_not;
		base = unprivileged_run(dir, side, &why_not);
		if (!why_not.empty())
			GTEST_SKIP() << why_not;
		// The fault library where user nobody can load it.
		fault_library = side + "/fault_inject.so";
		std::error_code ec;
		std::filesystem::copy_file(PICLOG_FAULT_INJECT, fault_library, ec);
		ASSERT_FALSE(ec) << ec.message();
		ASSERT_EQ(0, chmod(fault_library.c_str(), 0755));
		tmp = side + "/tmp";
		ASSERT_EQ(0, mkdir(tmp.c_str(), 0755));
		ASSERT_EQ(0, chmod(tmp.c_str(), 01777));
		// Where the fault library's log can be made.
		logs = side + "/logs";
		ASSERT_EQ(0, mkdir(logs.c_str(), 0755));
		ASSERT_EQ(0, chmod(logs.c_str(), 01777));
		ASSERT_EQ(0, mkdir(path("sealed").c_str(), 0755));
		write_file(path("sealed/report.txt"), old_report);
		ASSERT_EQ(0, chmod(path("sealed/report.txt").c_str(), 0666));
		ASSERT_EQ(0, chmod(path("sealed").c_str(), 0555));
	}
	void TearDown() override
	{
		chmod(path("sealed").c_str(), 0755);
		piclog_dir_and_side::TearDown();
	}
	// A run over sealed/report.txt, answering y, with the fault library's
	// settings when there are any.
	run_t in_place(const std::vector<std::string> &settings = {}) const
	{
		run_t how = base;
		how.args = {"sealed/report.txt"};
		how.input = "y";
		how.env.push_back("TMPDIR=" + tmp);
		if (!settings.empty()) {
			how.env.push_back("LD_PRELOAD=" + fault_library);
#ifdef PICLOG_SANITIZE
			how.env.push_back("ASAN_OPTIONS=detect_leaks=1:verify_asan_link_order=0");
#endif
			how.env.insert(how.env.end(), settings.begin(), settings.end());
		}
		return how;
	}
	ino_t report_ino()
	{
		struct stat st;
		return stat(path("sealed/report.txt").c_str(), &st) == 0 ? st.st_ino : 0;
	}
	run_t base;
	std::string fault_library, tmp, logs;
};

// The new report is made away from the sealed directory and copied over
// the old file, which keeps its inode: longer or shorter than the old, in
// a file of the temporary directory or in memory where none can be made
// there, over a file that may be written but not read. Nothing is left
// beside it or in the temporary directory.
TEST_F(report_in_place, replaced_whole_over_the_old_file)
{
	write_file(path("CASTLE.GIF"), castle_gif);
	const std::string want = whole_report("sealed/report.txt");
	struct {
		const char *name;
		std::string old_bytes;
		mode_t mode;
		bool tmp_writable;
	} cases[] = {
		{"a shorter old report", old_report, 0666, true},
		{"a longer old report", std::string(3 * want.size(), 'o'), 0666, true},
		{"no temporary directory to write: in memory", old_report, 0666, false},
		{"an old report that may not be read", std::string(3 * want.size(), 'o'), 0222, true},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		ASSERT_EQ(0, chmod(path("sealed").c_str(), 0755));
		write_file(path("sealed/report.txt"), c.old_bytes);
		ASSERT_EQ(0, chmod(path("sealed/report.txt").c_str(), c.mode));
		ASSERT_EQ(0, chmod(path("sealed").c_str(), 0555));
		ASSERT_EQ(0, chmod(tmp.c_str(), c.tmp_writable ? 01777 : 0755));
		ino_t ino = report_ino();
		run_result_t r = run_program(dir, in_place());
		EXPECT_EQ(0, r.status) << r.err;
		EXPECT_EQ(overwrite_question() + overwrite_answered(), r.err);
		EXPECT_EQ(processing(1) + report_summary(1, 0, 0, "sealed/report.txt", on_stdout), r.out);
		EXPECT_EQ(want, read_file(path("sealed/report.txt")));
		EXPECT_EQ(ino, report_ino()) << "not written in place";
		EXPECT_EQ(1u, dir_state(path("sealed")).size());
		EXPECT_EQ(0u, dir_state(tmp).size()) << "left in the temporary directory";
	}
}

// Whatever fails before the copy, and a copy that fails, leave the old
// bytes, with the message and status 1: the new report's own writes, its
// read back, the room for it that cannot be had (a full disk), the copy's
// write, the cut and the sync of the old file. A signal before the copy
// leaves the old bytes too; one during it waits for the copy to end, so
// that the file is the whole new report.
TEST_F(report_in_place, old_bytes_kept_on_any_failure_or_signal)
{
	// A report of more than one copy buffer, so that the copy takes writes.
	const std::vector<pic_t> gifs = write_small_gifs(dir, 2000);
	const std::string name = "sealed/report.txt";
	const std::string whole =
	    heading(in_report) + body(in_report, gifs) + report_summary(2000, 0, 0, name, in_report);
	const std::string asked = overwrite_question() + overwrite_answered();
	struct {
		const char *name;
		std::vector<std::string> settings;
		const char *reason;  // nullptr: ended by SIGTERM
		bool new_report;     // the file afterwards is the whole new report, not the old
	} cases[] = {
		{"the new report's write", {"PICLOG_FAULT_CALL=write", "PICLOG_FAULT_PATH=" + tmp}, "Input/output error", false},
		{"its read back", {"PICLOG_FAULT_CALL=read", "PICLOG_FAULT_PATH=" + tmp}, "Input/output error", false},
		{"no room for it", {"PICLOG_FAULT_CALL=fallocate", "PICLOG_FAULT_ERRNO=28"}, "No space left on device", false},
		{"the copy's first write", {"PICLOG_FAULT_CALL=write", "PICLOG_FAULT_PATH=report.txt"}, "Input/output error", false},
		{"the copy's second write", {"PICLOG_FAULT_CALL=write", "PICLOG_FAULT_AT=2", "PICLOG_FAULT_PATH=report.txt"}, "Input/output error", false},
		{"the cut", {"PICLOG_FAULT_CALL=ftruncate"}, "Input/output error", false},
		{"the sync", {"PICLOG_FAULT_CALL=fsync", "PICLOG_FAULT_PATH=report.txt"}, "Input/output error", false},
		{"SIGTERM in the scan", {"PICLOG_FAULT_CALL=open", "PICLOG_FAULT_PATH=g10500.gif", "PICLOG_FAULT_THEN=signal"}, nullptr, false},
		{"SIGTERM at the room's reservation", {"PICLOG_FAULT_CALL=fallocate", "PICLOG_FAULT_THEN=signal"}, nullptr, true},
		{"SIGTERM between the copy's writes", {"PICLOG_FAULT_CALL=write", "PICLOG_FAULT_AT=2", "PICLOG_FAULT_PATH=report.txt", "PICLOG_FAULT_THEN=signal"}, nullptr, true},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		std::string log = logs + "/fault";
		unlink(log.c_str());
		auto settings = c.settings;
		settings.push_back("PICLOG_FAULT_LOG=" + log);
		ino_t ino = report_ino();
		run_result_t r = run_program(dir, in_place(settings));
		EXPECT_TRUE(file_exists(log)) << "the fault did not come";
		if (c.reason != nullptr) {
			EXPECT_EQ(asked + cannot_write_message(name, c.reason), r.err);
			EXPECT_EQ(1, r.status);
		} else {
			EXPECT_EQ(asked, r.err);
			EXPECT_EQ(-1, r.status) << "ended by the signal";
		}
		EXPECT_EQ(std::string::npos, r.out.find("Files processed"));
		std::string after = read_file(path(name));
		EXPECT_TRUE(c.new_report ? after == whole : after == old_report)
		    << after.size() << " bytes: " << after.substr(0, 40);
		EXPECT_EQ(ino, report_ino());
		EXPECT_EQ(0u, dir_state(tmp).size()) << "left in the temporary directory";
		write_file(path(name), old_report);
	}
}

// A file system that is full: room for the new report cannot be had, so
// the run says so before a byte of the old report changes. A small one of
// its own, where this machine lets the test mount one. A limit of the file
// size would be no stand-in: the new report away from its file meets it
// first, and the run ends on its signal.
TEST_F(report_in_place, full_file_system_fails_before_a_byte_changes)
{
	if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
		GTEST_SKIP() << "no mount namespace of its own here: " << strerror(errno);
	ASSERT_EQ(0, mkdir(path("full").c_str(), 0755));
	if (mount("piclog-full", path("full").c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0)
		GTEST_SKIP() << "no small file system here: " << strerror(errno);
	write_small_gifs(dir, 2000);
	write_file(path("full/rep.txt"), old_report);
	// What the old report leaves free holds a few rows at most.
	write_file(path("full/filler"), std::string(48 * 1024, 'f'));
	// An old report that may not be read cannot be put back: there only the
	// room reserved first keeps it.
	for (mode_t mode : {0666, 0222}) {
		SCOPED_TRACE(mode == 0666 ? "an old report that may be read" : "one that may not");
		ASSERT_EQ(0, chmod(path("full/rep.txt").c_str(), mode));
		ASSERT_EQ(0, chmod(path("full").c_str(), 0555));
		auto before = dir_state(path("full"));
		run_t how = in_place();
		how.args = {"full/rep.txt"};
		run_result_t r = run_program(dir, how);
		EXPECT_EQ(overwrite_question() + overwrite_answered() +
		              cannot_write_message("full/rep.txt", "No space left on device"),
		          r.err);
		EXPECT_EQ(1, r.status);
		EXPECT_EQ(std::string::npos, r.out.find("Files processed"));
		EXPECT_EQ("", changed_entries(before, dir_state(path("full"))));
		EXPECT_EQ(old_report, read_file(path("full/rep.txt")));
		ASSERT_EQ(0, chmod(path("full").c_str(), 0755));
	}
	umount(path("full").c_str());
}

// The same sweep where the report is written in place, over an old report
// longer than the new: every call failed once at each point, SIGTERM and
// SIGKILL at each point. The old file afterwards is the whole new report or
// byte for byte the old one, in its own inode; nothing is left in the sealed
// directory or the temporary one. SIGKILL alone, which nothing holds, may
// find the copy done but the file not yet cut: the new report followed by
// the rest of the old one, the one mix the manual tells of.
TEST_F(report_in_place, any_one_failing_call_or_signal_leaves_the_whole_report_or_the_old_one)
{
	write_file(path("CASTLE.GIF"), castle_gif);
	const std::string name = "sealed/report.txt";
	const std::string log = logs + "/fault";
	const std::string old_bytes = std::string(2000, 'o') + "\n\r";
	const std::string uncut = whole_report(name) + old_bytes.substr(whole_report(name).size());
	write_file(path(name), old_bytes);
	const ino_t ino = report_ino();
	for (const std::string then : sweep_ends) {
		long runs = 0, faults = 0, mixed = 0;
		for (const auto &fault : swept_calls) {
			const std::string call = fault.call;
			if (!then.empty() && fault.err != EIO)
				continue;
			for (int at = 1; at <= 500; at++) {
				SCOPED_TRACE(call + " #" + std::to_string(at) + " (" +
				             (then.empty() ? strerror(fault.err) : then) + ")");
				unlink(log.c_str());
				run_t how = in_place({"PICLOG_FAULT_CALL=" + call, "PICLOG_FAULT_AT=" + std::to_string(at),
				                      "PICLOG_FAULT_ERRNO=" + std::to_string(fault.err),
				                      "PICLOG_FAULT_THEN=" + then, "PICLOG_FAULT_LOG=" + log});
				how.deadline_ms = 20000;
				run_result_t r = run_program(dir, how);
				runs++;
				bool faulted = file_exists(log);
				faults += faulted;
				std::string after = read_file(path(name));
				bool unread = r.err.find("Cannot read directory") != std::string::npos;
				bool whole = after == whole_report(name) ||
				             after == whole_report(name, {"CASTLE.GIF", "", 900}) ||
				             (unread && after == heading(in_report) + no_pictures_body(in_report) +
				                                     report_summary(0, 0, 0, name, in_report));
				bool kept = after == old_bytes;
				bool mix = then == "kill" && after == uncut;
				mixed += mix;
				EXPECT_TRUE(whole || kept || mix) << "the report file holds: " << after;
				if (kept && then.empty()) {
					EXPECT_EQ(1, r.status) << "no new report, and no word of it: " << r.err;
				}
				if (faulted && !then.empty()) {
					EXPECT_EQ(-1, r.status) << "not ended by the signal";
				}
				EXPECT_EQ(ino, report_ino());
				EXPECT_EQ(1u, dir_state(path("sealed")).size());
				EXPECT_EQ(0u, dir_state(tmp).size()) << "left in the temporary directory";
				write_file(path(name), old_bytes);
				if (!faulted || testing::Test::HasFailure())
					break;
			}
			if (testing::Test::HasFailure())
				break;
		}
		std::cout << "[ sweep    ] in place, " << (then.empty() ? "failing calls" : then == "signal" ? "SIGTERM" : "SIGKILL")
		          << ": " << runs << " runs, " << faults << " faults injected";
		if (then == "kill")
			std::cout << ", " << mixed << " killed between the copy and the cut";
		std::cout << "\n";
	}
}

// The same for a report of several copy buffers over a longer old one:
// each call on the new report's file and on the old file fails once, at
// each of its points, and SIGTERM comes at each, so that a copy cut short
// anywhere is seen put back or held to its end.
TEST_F(report_in_place, any_one_failing_call_or_signal_in_a_long_copy_leaves_it_whole_or_old)
{
	const std::vector<pic_t> gifs = write_small_gifs(dir, 2000);
	const std::string name = "sealed/report.txt";
	const std::string whole =
	    heading(in_report) + body(in_report, gifs) + report_summary(2000, 0, 0, name, in_report);
	const std::string old_bytes = std::string(whole.size() * 2, 'o');
	const std::string log = logs + "/fault";
	long runs = 0, faults = 0;
	for (const std::string then : {"", "signal"}) {
		for (const char *on : {tmp.c_str(), "report.txt"}) {
			for (const char *call : {"write", "read", "lseek", "fstat", "fallocate", "ftruncate", "fsync", "close"}) {
				for (int at = 1; at <= 100; at++) {
					SCOPED_TRACE(std::string(call) + " #" + std::to_string(at) + " on " + on + " " + then);
					unlink(log.c_str());
					write_file(path(name), old_bytes);
					run_t how = in_place({std::string("PICLOG_FAULT_CALL=") + call,
					                      "PICLOG_FAULT_AT=" + std::to_string(at), std::string("PICLOG_FAULT_PATH=") + on,
					                      "PICLOG_FAULT_THEN=" + then, "PICLOG_FAULT_LOG=" + log});
					run_result_t r = run_program(dir, how);
					runs++;
					bool faulted = file_exists(log);
					faults += faulted;
					std::string after = read_file(path(name));
					EXPECT_TRUE(after == whole || after == old_bytes) << after.size() << " bytes";
					// Once copied, the report is in place: a failure after that
					// (the old file's close) may still be said.
					if (then.empty() && (!faulted || after == old_bytes)) {
						EXPECT_EQ(faulted ? 1 : 0, r.status) << r.err;
					}
					if (!faulted || testing::Test::HasFailure())
						break;
				}
			}
		}
	}
	std::cout << "[ sweep    ] in place, a long copy: " << runs << " runs, " << faults << " faults injected\n";
}

// A disk that fills up in the middle of the report: the run ends at the
// write that failed, with no more dots and no summary, and the old report
// stays; a new one is not left behind. In style 1 the GIF rows fill the
// buffer before the PCX files are scanned, so no PCX file gets its dot.
TEST_F(report_file, full_disk_ends_the_run_at_once_and_keeps_the_old_report)
{
	write_small_gifs(dir, 3000);
	for (int i = 0; i < 50; i++)
		write_file(path("p" + std::to_string(100 + i) + ".pcx"), pcx_bytes(0, 0, 9, 9, 1, 1));
	const long dots = built_style() == 1 ? 3000 : 3050;
	for (bool existing : {false, true}) {
		SCOPED_TRACE(existing ? "an existing report" : "a new report");
		if (existing)
			write_file(path("rep.txt"), old_report);
		auto before = dir_state(dir);
		run_t how = with_faults({"PICLOG_FAULT_FULL=100000"});
		how.args = {"rep.txt"};
		how.input = existing ? "y" : "";
		run_result_t r = run_program(dir, how);
		EXPECT_EQ(processing(dots), r.out);
		EXPECT_EQ((existing ? overwrite_question() + overwrite_answered() : "") +
		              cannot_write_message("rep.txt", "No space left on device"),
		          r.err);
		EXPECT_EQ(1, r.status);
		EXPECT_EQ("", changed_entries(before, dir_state(dir)));
	}
}

// The same on a real file system that is full: a small one of its own,
// where this machine lets the test mount one.
TEST_F(report_file, full_file_system_keeps_the_old_report)
{
	if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
		GTEST_SKIP() << "no mount namespace of its own here: " << strerror(errno);
	ASSERT_EQ(0, mkdir(path("full").c_str(), 0755));
	if (mount("piclog-full", path("full").c_str(), "tmpfs", 0, "size=64k") != 0)
		GTEST_SKIP() << "no small file system here: " << strerror(errno);
	write_small_gifs(dir, 2000);
	write_file(path("full/rep.txt"), old_report);
	// What the old report leaves free holds a few rows at most.
	write_file(path("full/filler"), std::string(48 * 1024, 'f'));
	for (bool existing : {true, false}) {
		SCOPED_TRACE(existing ? "an existing report" : "a new report");
		std::string name = existing ? "full/rep.txt" : "full/new.txt";
		auto before = dir_state(path("full"));
		run_result_t r = run_piclog(dir, {name}, existing ? "y" : "");
		EXPECT_EQ((existing ? overwrite_question() + overwrite_answered() : "") +
		              cannot_write_message(name, "No space left on device"),
		          r.err);
		EXPECT_EQ(1, r.status);
		EXPECT_EQ(std::string::npos, r.out.find("Files processed"));
		EXPECT_EQ("", changed_entries(before, dir_state(path("full"))));
	}
	umount(path("full").c_str());
}

// The flush, the close and the rename of the report each fail once: the
// run ends on the message with the reason, before the summary, and the old
// report is as it was, or there is none.
TEST_F(report_file, failing_flush_sync_close_or_rename_keep_the_old_report)
{
	write_file(path("CASTLE.GIF"), castle_gif);
	struct {
		const char *call;
		int err;
		const char *reason;
	} cases[] = {
		{"write", EIO, "Input/output error"},
		{"write", ENOSPC, "No space left on device"},
		{"fsync", EIO, "Input/output error"},
		{"close", EDQUOT, "Disk quota exceeded"},
		{"rename", EXDEV, "Invalid cross-device link"},
	};
	for (const auto &c : cases) {
		for (bool existing : {false, true}) {
			SCOPED_TRACE(std::string(c.call) + (existing ? ", an existing report" : ", a new report"));
			if (existing)
				write_file(path("rep.txt"), old_report);
			auto before = dir_state(dir);
			// The calls on the new report file alone: its name begins so.
			run_t how = with_faults({std::string("PICLOG_FAULT_CALL=") + c.call, "PICLOG_FAULT_AT=1",
			                         "PICLOG_FAULT_ERRNO=" + std::to_string(c.err),
			                         "PICLOG_FAULT_PATH=.piclog-"});
			how.args = {"rep.txt"};
			how.input = existing ? "y" : "";
			run_result_t r = run_program(dir, how);
			EXPECT_EQ(processing(1), r.out);
			EXPECT_EQ((existing ? overwrite_question() + overwrite_answered() : "") +
			              cannot_write_message("rep.txt", c.reason),
			          r.err);
			EXPECT_EQ(1, r.status);
			EXPECT_EQ("", changed_entries(before, dir_state(dir)));
			unlink(path("rep.txt").c_str());
		}
	}
}

// A signal that ends the run, and memory that runs out, in the middle of
// the scan: the old report stays, and a new one is not left behind.
TEST_F(report_file, signal_or_no_memory_in_the_middle_keeps_the_old_report)
{
	write_file(path("CASTLE.GIF"), castle_gif);
#ifdef PICLOG_SANITIZE
	// The sanitizers' allocator does not take its memory from malloc, so
	// the fault library cannot take it away.
	const std::vector<const char *> ends = {"signal"};
#else
	const std::vector<const char *> ends = {"signal", "nomem"};
#endif
	for (const char *then : ends) {
		for (bool existing : {false, true}) {
			SCOPED_TRACE(std::string(then) + (existing ? ", an existing report" : ", a new report"));
			if (existing)
				write_file(path("rep.txt"), old_report);
			auto before = dir_state(dir);
			run_t how = with_faults({"PICLOG_FAULT_CALL=open", "PICLOG_FAULT_AT=1",
			                         "PICLOG_FAULT_PATH=CASTLE.GIF",
			                         std::string("PICLOG_FAULT_THEN=") + then});
			how.args = {"rep.txt"};
			how.input = existing ? "y" : "";
			run_result_t r = run_program(dir, how);
			std::string asked = existing ? overwrite_question() + overwrite_answered() : "";
			if (std::string(then) == "signal") {
				EXPECT_EQ(asked, r.err);
				EXPECT_EQ(-1, r.status) << "ended by the signal";
			} else {
				EXPECT_EQ(asked + out_of_memory_message(), r.err);
				EXPECT_EQ(1, r.status);
			}
			EXPECT_EQ(std::string::npos, r.out.find("Files processed"));
			EXPECT_EQ("", changed_entries(before, dir_state(dir)));
			unlink(path("rep.txt").c_str());
		}
	}
}

// Every call a report run makes that can fail, failed once at each point
// where it is made, and SIGTERM and SIGKILL at each of those points: the
// report file afterwards is the whole new report (with the picture invalid
// when its own open or read failed, or none when the directory could not
// be read), or byte for byte the old one, or absent when there was none;
// nothing is left beside it but, after SIGKILL, the run's hidden file, and
// a run that kept no report says so and ends with status 1.
TEST_F(report_file, any_one_failing_call_leaves_the_whole_report_or_the_old_one)
{
	write_file(path("CASTLE.GIF"), castle_gif);
	const std::string log = path("../") + "fault-" + std::to_string(getpid());
	enum { new_report, existing_report, linked_report };
	for (const std::string then : sweep_ends) {
		long runs = 0, faults = 0;
		for (int kind : {new_report, existing_report, linked_report}) {
			// The report file the name leads to: rep.txt, or the target of
			// the link rep.txt.
			const std::string file = kind == linked_report ? "target.txt" : "rep.txt";
			for (const auto &fault : swept_calls) {
				const std::string call = fault.call;
				if (!then.empty() && fault.err != EIO)
					continue;  // the same points again
				for (int at = 1; at <= 500; at++) {
					SCOPED_TRACE(call + " #" + std::to_string(at) + " (" +
					             (then.empty() ? strerror(fault.err) : then) + ")" +
					             (kind == new_report        ? ", a new report"
					              : kind == existing_report ? ", an existing report"
					                                        : ", a linked report"));
					unlink(log.c_str());
					if (kind != new_report) {
						write_file(path(file), old_report);
						ASSERT_EQ(0, chmod(path(file).c_str(), 0640));
					}
					if (kind == linked_report) {
						ASSERT_EQ(0, symlink(file.c_str(), path("rep.txt").c_str()));
					}
					auto before = others(file);
					run_t how = with_faults({"PICLOG_FAULT_CALL=" + call,
					                         "PICLOG_FAULT_AT=" + std::to_string(at),
					                         "PICLOG_FAULT_ERRNO=" + std::to_string(fault.err),
					                         "PICLOG_FAULT_THEN=" + then, "PICLOG_FAULT_LOG=" + log});
					how.args = {"rep.txt"};
					how.input = kind == new_report ? "" : "y";
					how.deadline_ms = 20000;
					run_result_t r = run_program(dir, how);
					runs++;
					bool faulted = file_exists(log);
					faults += faulted;
					std::string after = read_file(path(file));
					bool present = file_exists(path(file));
					// A directory that could not be read makes the whole report
					// of what was read: none of it. The run says so.
					bool unread = r.err.find("Cannot read directory") != std::string::npos;
					bool whole = present && (after == whole_report("rep.txt") ||
					                         after == whole_report("rep.txt", {"CASTLE.GIF", "", 900}) ||
					                         (unread && after == heading(in_report) + no_pictures_body(in_report) +
					                                                 report_summary(0, 0, 0, "rep.txt", in_report)));
					bool kept = kind == new_report ? !present : present && after == old_report;
					EXPECT_TRUE(whole || kept) << "the report file holds: " << after;
					if (whole) {
						struct stat st;
						ASSERT_EQ(0, stat(path(file).c_str(), &st));
						EXPECT_EQ(kind == new_report ? 0666 & ~umask_now() : 0640, st.st_mode & 0777);
					}
					if (kept && then.empty()) {
						EXPECT_EQ(1, r.status) << "no new report, and no word of it: " << r.err;
					}
					if (faulted && !then.empty()) {
						EXPECT_EQ(-1, r.status) << "not ended by the signal";
					}
					// The link is still the link, and nothing else changed but
					// for the hidden file a run killed outright leaves.
					auto now = others(file);
					for (auto it = now.begin(); it != now.end();)
						if (then == "kill" && before.count(it->first) == 0 &&
						    it->first.rfind(".piclog-", 0) == 0) {
							unlink(path(it->first).c_str());
							it = now.erase(it);
						} else {
							++it;
						}
					EXPECT_EQ("", changed_entries(before, now));
					unlink(path("rep.txt").c_str());
					unlink(path(file).c_str());
					if (!faulted || testing::Test::HasFailure())
						break;
				}
				if (testing::Test::HasFailure())
					break;
			}
		}
		std::cout << "[ sweep    ] " << (then.empty() ? "failing calls" : then == "signal" ? "SIGTERM" : "SIGKILL")
		          << ": " << runs << " runs, " << faults << " faults injected\n";
	}
	unlink(log.c_str());
}

// A report name that leads to standard output's own file is standard
// output, as "-" is: the listing once, on standard output, and no question,
// whether standard output is a file (written over or added to) or a pipe.
TEST_F(report_file, a_name_of_standard_outputs_own_file_is_written_as_dash)
{
	write_file(path("CASTLE.GIF"), castle_gif);
	struct case_t {
		const char *command;  // $R is the report name, $OUT where the screen goes
		const char *out;      // the file that holds the screen afterwards
		const char *before;   // what it holds before the run
	};
	const case_t cases[] = {
		{"\"$PICLOG\" -k gif,pcx,puz $R > out.txt", "out.txt", "an old file\n"},
		{"\"$PICLOG\" -k gif,pcx,puz $R >> out.txt", "out.txt", "an old file\n"},
		{"\"$PICLOG\" -k gif,pcx,puz $R | cat > out.txt", "out.txt", ""},
	};
	for (const case_t &c : cases) {
		for (const char *name : {"/dev/stdout", "/dev/fd/1", "out.txt"}) {
			std::string command = c.command;
			if (std::string(name) == "out.txt" && command.find('|') != std::string::npos)
				continue;  // a pipe has no name of its own
			SCOPED_TRACE(command + " with R=" + name);
			run_t how;
			how.binary = "/bin/sh";
			how.input = "y";
			how.env.push_back(std::string("PICLOG=") + program_path());
			// The same run with "-" gives the bytes to expect.
			write_file(path(c.out), c.before);
			how.args = {"-c", "R=-; " + command};
			run_result_t want = run_program(dir, how);
			ASSERT_EQ(0, want.status) << want.err;
			std::string expected = read_file(path(c.out));
			ASSERT_NE(std::string::npos, expected.find("CASTLE.GIF")) << expected;
			write_file(path(c.out), c.before);
			how.args = {"-c", std::string("R=") + name + "; " + command};
			run_result_t r = run_program(dir, how);
			EXPECT_EQ(0, r.status) << r.err;
			EXPECT_EQ("", r.err) << "asked or warned";
			EXPECT_EQ(expected, read_file(path(c.out)));
			auto names = dir_state(dir);
			EXPECT_EQ(2u, names.size()) << "left beside it: " << changed_entries({}, names);
		}
	}
}

// The same for a report larger than its buffer, whose rows are written in
// the middle of the run: each call on the new report file fails once, at
// each of its points.
TEST_F(report_file, any_one_failing_call_on_a_large_report_leaves_it_whole_or_old)
{
	const std::vector<pic_t> gifs = write_small_gifs(dir, 2000);
	const std::string whole = heading(in_report) + body(in_report, gifs) +
	                          report_summary(2000, 0, 0, "rep.txt", in_report);
	const std::string log = path("../") + "fault-" + std::to_string(getpid());
	long runs = 0, faults = 0;
	for (bool existing : {false, true}) {
		for (const char *call : {"write", "fchmod", "fsync", "close", "rename"}) {
			for (int at = 1; at <= 100; at++) {
				SCOPED_TRACE(std::string(call) + " #" + std::to_string(at) +
				             (existing ? ", an existing report" : ", a new report"));
				unlink(log.c_str());
				if (existing)
					write_file(path("rep.txt"), old_report);
				run_t how = with_faults({std::string("PICLOG_FAULT_CALL=") + call,
				                         "PICLOG_FAULT_AT=" + std::to_string(at),
				                         "PICLOG_FAULT_PATH=.piclog-", "PICLOG_FAULT_LOG=" + log});
				how.args = {"rep.txt"};
				how.input = existing ? "y" : "";
				run_result_t r = run_program(dir, how);
				runs++;
				bool faulted = file_exists(log);
				faults += faulted;
				std::string after = read_file(path("rep.txt"));
				bool present = file_exists(path("rep.txt"));
				bool kept = existing ? present && after == old_report : !present;
				EXPECT_TRUE((present && after == whole) || kept) << after.size() << " bytes";
				EXPECT_EQ(faulted ? 1 : 0, r.status) << r.err;
				unlink(path("rep.txt").c_str());
				if (!faulted || testing::Test::HasFailure())
					break;
			}
		}
	}
	unlink(log.c_str());
	std::cout << "[ sweep    ] " << runs << " runs, " << faults << " faults injected\n";
}
