// Directories large enough that the headers are read ahead side by side:
// the listing, the report file and the screen are byte for byte what one
// thread reading each header in turn writes, in every report style.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "catalogue.h"
#include "fixture.h"
#include "run.h"

namespace {

using read_ahead = piclog_dir;

// The date a run with TZ=UTC0 shows for mtime.
std::string
utc_date(int64_t mtime)
{
	time_t t = static_cast<time_t>(mtime);
	struct tm tm;
	gmtime_r(&t, &tm);
	char text[40];
	snprintf(text, sizeof text, "%02d-%02d-%04d", tm.tm_mon + 1, tm.tm_mday, tm.tm_year + 1900);
	return text;
}

// Writes name with bytes and a date of its own; returns its report line.
pic_t
make(const std::string &dir, const std::string &name, const std::string &bytes,
     const std::string &resolution, int day)
{
	int64_t mtime = fixture_mtime + 86400 * static_cast<int64_t>(day);
	write_file(dir + "/" + name, bytes, mtime);
	return {name, resolution, static_cast<int64_t>(bytes.size()), utc_date(mtime)};
}

}  // namespace

TEST_F(read_ahead, many_pictures_are_listed_as_one_thread_lists_them)
{
	std::vector<pic_t> gifs, pcxs, puzs;
	char name[32];
	for (int i = 0; i < 700; i++) {
		unsigned w = 1 + i, h = 1 + i % 97, packed = i % 8;
		std::string res = std::to_string(w) + "x" + std::to_string(h) + "x" +
		                  std::to_string(2u << packed);
		// A name that differs from the next only in letter case sorts
		// before it, as its bytes do.
		if (i % 50 == 7) {
			snprintf(name, sizeof name, "G%04d.GIF", i);
			gifs.push_back(make(dir, name, gif_bytes(w, h, packed), res, i + 3));
		}
		snprintf(name, sizeof name, "g%04d.gif", i);
		if (i % 13 == 4)
			gifs.push_back(make(dir, name, "GIX89a" + gif_bytes(w, h, packed).substr(6), "", i));
		else if (i % 17 == 9)
			gifs.push_back(make(dir, name, "GIF89a\x01", "", i));
		else
			gifs.push_back(make(dir, name, gif_bytes(w, h, packed) + std::string(i % 40, 'd'),
			                    res, i));
	}
	for (int i = 0; i < 300; i++) {
		int planes = 1 + i % 4;
		snprintf(name, sizeof name, "p%04d.pcx", i);
		pcxs.push_back(make(dir, name, pcx_bytes(0, 0, 10 + i, 5 + i % 7, 1, planes),
		                    std::to_string(11 + i) + "x" + std::to_string(6 + i % 7) + "x" +
		                        std::to_string(1 << planes),
		                    i * 3));
	}
	for (int i = 0; i < 150; i++) {
		snprintf(name, sizeof name, "z%04d.puz", i);
		puzs.push_back(make(dir, name, puz_bytes(100 + i, 50, 8, 1),
		                    std::to_string(100 + i) + "x50x256", i * 5));
	}
	long g = static_cast<long>(gifs.size()), p = static_cast<long>(pcxs.size()),
	     z = static_cast<long>(puzs.size());

	run_result_t r = run_piclog(dir, {});
	EXPECT_EQ(heading(on_stdout) + body(on_stdout, gifs, pcxs, puzs) + summary(g, p, z), r.out);
	EXPECT_EQ("", r.err);
	EXPECT_EQ(0, r.status);

	r = run_piclog(dir, {"list.txt"});
	EXPECT_EQ(processing(g + p + z) + report_summary(g, p, z, "list.txt", on_stdout), r.out);
	EXPECT_EQ("", r.err);
	EXPECT_EQ(0, r.status);
	EXPECT_EQ(heading(in_report) + body(in_report, gifs, pcxs, puzs) +
	              report_summary(g, p, z, "list.txt", in_report),
	          read_file(path("list.txt")));
}

// A low limit of open descriptors never makes a valid picture invalid: the
// readers side by side take no more descriptors than the limit leaves free.
TEST_F(read_ahead, a_low_descriptor_limit_lists_every_picture_valid)
{
	std::vector<pic_t> gifs;
	char name[32];
	for (int i = 0; i < 2000; i++) {
		snprintf(name, sizeof name, "v%04d.gif", i);
		gifs.push_back(make(dir, name, gif_bytes(320, 200, 0xF7), "320x200x256", 0));
	}
	// The readers' own descriptor tables each have the limit to themselves;
	// refused them, every reader shares the process's one table, and waits
	// for another to let a descriptor go.
	for (bool own_tables : {true, false}) {
		for (long limit : {8, 10, 16, 20}) {
			SCOPED_TRACE("ulimit -n " + std::to_string(limit) + (own_tables ? "" : ", one table"));
#ifdef PICLOG_SANITIZE
			// The sanitizers' runtime takes descriptors of its own to start.
			limit += 8;
#endif
			run_t how;
			how.open_files = limit;
			if (!own_tables) {
				how.env = {"TZ=UTC0", std::string("LD_PRELOAD=") + PICLOG_FAULT_INJECT,
				           "PICLOG_FAULT_UNSHARE=1"};
#ifdef PICLOG_SANITIZE
				how.env.push_back("ASAN_OPTIONS=detect_leaks=1:verify_asan_link_order=0");
#endif
			}
			run_result_t r = run_program(dir, how);
			EXPECT_EQ(heading(on_stdout) + body(on_stdout, gifs) + summary(2000, 0, 0), r.out);
			EXPECT_EQ("", r.err);
			EXPECT_EQ(0, r.status);

			how.args = {"list.txt"};
			r = run_program(dir, how);
			EXPECT_EQ(processing(2000) + report_summary(2000, 0, 0, "list.txt", on_stdout), r.out);
			EXPECT_EQ("", r.err);
			EXPECT_EQ(0, r.status);
			EXPECT_EQ(heading(in_report) + body(in_report, gifs) +
			              report_summary(2000, 0, 0, "list.txt", in_report),
			          read_file(path("list.txt")));
			std::remove(path("list.txt").c_str());
		}
	}
}

// Threads the system will not give leave their work to the others, or to
// the scan alone: every picture is listed as ever, flat and in a tree,
// with none started, or a few. Enough pictures that the work is shared
// out beside the walk too: the widest name measured, the walkers' runs
// merged and the rows made in parts.
TEST_F(read_ahead, threads_that_cannot_start_leave_nothing_out)
{
	std::vector<pic_t> flat, tree;
	char name[48];
	for (int i = 0; i < 5000; i++) {
		snprintf(name, sizeof name, "v%04d.gif", i);
		flat.push_back(make(dir, name, gif_bytes(320, 200, 0xF7), "320x200x256", 0));
		tree.push_back(flat.back());
	}
	for (int d = 0; d < 40; d++) {
		std::string sub = "sub" + std::to_string(d);
		ASSERT_EQ(0, mkdir(path(sub).c_str(), 0755));
		for (int i = 0; i < 50; i++) {
			snprintf(name, sizeof name, "/w%02d.gif", i);
			tree.push_back(make(dir, sub + name, gif_bytes(64, 64, 0x80), "64x64x2", 0));
		}
	}
	std::sort(tree.begin(), tree.end(), [](const pic_t &a, const pic_t &b) {
		return catalogue_before(a.name, b.name);
	});
	size_t width = 12;
	for (const pic_t &p : tree)
		width = std::max(width, p.name.size());
	for (const char *threads : {"0", "1", "3"}) {
		SCOPED_TRACE(std::string("threads that start: ") + threads);
		run_t how;
		how.env = {"TZ=UTC0", std::string("LD_PRELOAD=") + PICLOG_FAULT_INJECT,
		           std::string("PICLOG_FAULT_THREADS=") + threads};
#ifdef PICLOG_SANITIZE
		how.env.push_back("ASAN_OPTIONS=detect_leaks=1:verify_asan_link_order=0");
#endif
		run_result_t r = run_program(dir, how);
		EXPECT_EQ(heading(on_stdout) + body(on_stdout, flat) + summary(5000, 0, 0), r.out);
		EXPECT_EQ("", r.err);
		EXPECT_EQ(0, r.status);
		how.args = {"-r"};
		r = run_program(dir, how);
		EXPECT_EQ(heading(on_stdout, width) + body(on_stdout, tree, {}, {}, width) + summary(7000, 0, 0),
		          r.out);
		EXPECT_EQ("", r.err);
		EXPECT_EQ(0, r.status);
		how.args = {"list.txt"};
		r = run_program(dir, how);
		EXPECT_EQ(processing(5000) + report_summary(5000, 0, 0, "list.txt", on_stdout), r.out);
		EXPECT_EQ(heading(in_report) + body(in_report, flat) +
		              report_summary(5000, 0, 0, "list.txt", in_report),
		          read_file(path("list.txt")));
		std::remove(path("list.txt").c_str());
	}
}
