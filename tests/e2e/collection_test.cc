// A collection: another directory catalogued in place of the current one
// (-C), and a tree of directories (-r), each picture named by its path,
// byte for byte in every report style; and the CSV of a tree read back by
// a real SQLite.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fixture.h"
#include "run.h"

namespace {

namespace fs = std::filesystem;

const std::string castle_gif = gif_bytes(320, 200, 0xF7) + std::string(900 - 14, 'x');
const std::string photo_pcx = pcx_bytes(0, 0, 639, 479, 1, 4);
const std::string puzzle_puz = puz_bytes(320, 200, 8, 1);

class collection : public piclog_dir_and_side {
protected:
	void mkdirs(const std::string &rel) { fs::create_directories(path(rel)); }

	// The widest of the names, at least 12: the name column of the listing.
	static size_t width_of(const std::vector<std::vector<pic_t>> &kinds)
	{
		size_t w = 12;
		for (const auto &kind : kinds)
			for (const pic_t &p : kind)
				w = std::max(w, p.name.size());
		return w;
	}
	// The body of the built style for the pictures of each kind, each in
	// the catalogue's order: in styles 2 and 4 one list of them all.
	static std::string tree_body(stream_t to, const std::vector<pic_t> &gif,
	                             const std::vector<pic_t> &pcx, const std::vector<pic_t> &puz)
	{
		size_t w = width_of({gif, pcx, puz});
		if (built_style() == 1)
			return body(to, gif, pcx, puz, w);
		std::vector<pic_t> all = gif;
		all.insert(all.end(), pcx.begin(), pcx.end());
		all.insert(all.end(), puz.begin(), puz.end());
		std::sort(all.begin(), all.end(), [](const pic_t &a, const pic_t &b) {
			std::string fa = folded(a.name), fb = folded(b.name);
			return fa != fb ? fa < fb : a.name < b.name;
		});
		return body(to, all, {}, {}, w);
	}
	static std::string folded(std::string name)
	{
		for (char &c : name)
			if (c >= 'a' && c <= 'z')
				c = static_cast<char>(c - 'a' + 'A');
		return name;
	}
	// What a run writes on standard output without a report file.
	static std::string listing(const std::vector<pic_t> &gif, const std::vector<pic_t> &pcx,
	                           const std::vector<pic_t> &puz)
	{
		return heading(on_stdout, width_of({gif, pcx, puz})) + tree_body(on_stdout, gif, pcx, puz) +
		       summary(static_cast<long>(gif.size()), static_cast<long>(pcx.size()),
		               static_cast<long>(puz.size()));
	}
	// The report file of a run with one.
	static std::string report_of(const std::vector<pic_t> &gif, const std::vector<pic_t> &pcx,
	                             const std::vector<pic_t> &puz, const std::string &name)
	{
		return heading(in_report, width_of({gif, pcx, puz})) + tree_body(in_report, gif, pcx, puz) +
		       report_summary(static_cast<long>(gif.size()), static_cast<long>(pcx.size()),
		                      static_cast<long>(puz.size()), name, in_report);
	}
};

std::string
dir_message(const std::string &shown, const std::string &reason)
{
	return "\n *** ERROR: Cannot read directory. ***\n" + std::string(built_name()) + ": " + shown +
	       ": " + reason + "\n";
}

}  // namespace

// -C DIR catalogues DIR by the names its pictures have there; the report file
// and the macro files are named from where the run started, and the report
// file is never listed, wherever it lies. The last -C holds.
TEST_F(collection, another_directory_in_place_of_the_current_one)
{
	mkdirs("pics");
	write_file(path("pics/CASTLE.GIF"), castle_gif);
	write_file(path("pics/photo.pcx"), photo_pcx);
	write_file(path("HERE.GIF"), castle_gif);  // of the current directory: never listed with -C
	write_file(path("names.mac"), "%1/r;\n");
	const std::vector<pic_t> gif = {{"CASTLE.GIF", "320x200x256", 900}};
	const std::vector<pic_t> pcx = {{"photo.pcx", "640x480x16", 144}};
	const bool macro = built_style() == 4;
	struct {
		const char *name;
		std::vector<std::string> args;
		std::string report;  // the report file, from the run's directory; "" for none
	} cases[] = {
		{"relative", {"-C", "pics"}, ""},
		{"absolute", {"--directory=" + dir + "/pics"}, ""},
		{"the last one given", {"-C", "nowhere", "-C", "pics"}, ""},
		{"the report file in the run's directory", {"-C", "pics", "list.txt"}, "list.txt"},
		{"a report file inside it, named as a picture", {"-Cpics", "pics/list.gif"}, "pics/list.gif"},
		{"a macro file of the run's directory", {"list.txt", "names.mac", "-C", "pics"}, "list.txt"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		run_result_t r = run_piclog(dir, c.args);
		EXPECT_EQ("", r.err);
		EXPECT_EQ(0, r.status);
		if (c.report.empty()) {
			EXPECT_EQ(listing(gif, pcx, {}), r.out);
			continue;
		}
		EXPECT_EQ(processing(2) + report_summary(1, 1, 0, c.report, on_stdout), r.out);
		bool named_macro = c.args.size() > 1 && c.args[1] == "names.mac";
		std::string want = macro && named_macro
		                       ? heading(in_report) + "CASTLE.GIF\n\rphoto.pcx\n\r" +
		                             report_summary(1, 1, 0, c.report, in_report)
		                       : report_of(gif, pcx, {}, c.report);
		EXPECT_EQ(want, read_file(path(c.report)));
		std::remove(path(c.report).c_str());
	}
	EXPECT_FALSE(file_exists(path("pics/list.txt")));
}

// A directory that cannot be read is the message of an unreadable current
// directory, named as it was given, with status 1, and nothing else: no
// heading, and no report file asked about or written, with -r or without.
TEST_F(collection, another_directory_that_cannot_be_read)
{
	mkdirs("locked");
	write_file(path("locked/CASTLE.GIF"), castle_gif);
	write_file(path("old.txt"), "the old report");
	const std::string empty = "";
	for (const std::vector<std::string> &args :
	     std::vector<std::vector<std::string>>{{"-C", "nosuch"}, {"-r", "-C", "nosuch"},
	                                           {"-C", "nosuch", "old.txt"}, {"-rCnosuch", "new.txt"}}) {
		SCOPED_TRACE(args.back());
		run_result_t r = run_piclog(dir, args, "y");
		EXPECT_EQ(empty, r.out);
		EXPECT_EQ(dir_message("nosuch", "No such file or directory"), r.err);
		EXPECT_EQ(1, r.status);
		EXPECT_EQ("the old report", read_file(path("old.txt")));
		EXPECT_FALSE(file_exists(path("new.txt")));
	}
	run_result_t r = run_piclog(dir, {"-C", "locked/CASTLE.GIF"});
	EXPECT_EQ(dir_message("locked/CASTLE.GIF", "Not a directory"), r.err);
	EXPECT_EQ(1, r.status);

	std::string why_not;
	run_t nobody = unprivileged_run(dir, side, &why_not);
	if (!why_not.empty())
		GTEST_SKIP() << why_not;
	ASSERT_EQ(0, chmod(path("locked").c_str(), 0));
	nobody.args = {"-C", "locked"};
	r = run_program(dir, nobody);
	ASSERT_EQ(0, chmod(path("locked").c_str(), 0755));
	EXPECT_EQ(empty, r.out);
	EXPECT_EQ(dir_message("locked", "Permission denied"), r.err);
	EXPECT_EQ(1, r.status);
}

// -r catalogues the tree: every directory below, at any depth, but hidden
// ones and links to directories; each picture by its path, in the folded
// order of the whole path, so that a directory's pictures stay together
// and paths that fold alike come in their byte order. A directory named as
// a picture is walked, never listed; the report file is never listed.
TEST_F(collection, a_tree_of_directories)
{
	for (const char *d : {"animals/cats/tabby", "Animals", "x.gif", ".hidden", "empty/deeper", "cats", "Cats"})
		mkdirs(d);
	write_file(path("top.gif"), castle_gif);
	write_file(path("animals/a.pcx"), photo_pcx);
	write_file(path("animals/cats/TOM.GIF"), castle_gif);
	write_file(path("animals/cats/tabby/tom.gif"), castle_gif);
	write_file(path("animals/cats/tabby/broken.gif"), "GIF8");
	write_file(path("Animals/tom.gif"), castle_gif);
	write_file(path("cats/tom.gif"), castle_gif);
	write_file(path("Cats/tom.gif"), castle_gif);  // folds as cats/tom.gif does: bytes decide
	write_file(path("x.gif/inside.puz"), puzzle_puz);
	write_file(path(".hidden/secret.gif"), castle_gif);
	write_file(path("animals/.dot.gif"), castle_gif);
	write_file(path("notes.txt"), "no picture");
	fs::create_directory_symlink("animals", path("link-to-animals"));
	const std::vector<pic_t> gif = {
		{"animals/cats/tabby/broken.gif", "", 4},
		{"animals/cats/tabby/tom.gif", "320x200x256", 900},
		{"animals/cats/TOM.GIF", "320x200x256", 900},
		{"Animals/tom.gif", "320x200x256", 900},
		{"Cats/tom.gif", "320x200x256", 900},
		{"cats/tom.gif", "320x200x256", 900},
		{"top.gif", "320x200x256", 900},
	};
	const std::vector<pic_t> pcx = {{"animals/a.pcx", "640x480x16", 144}};
	const std::vector<pic_t> puz = {{"x.gif/inside.puz", "320x200x256", 144}};
	run_result_t r = run_piclog(dir, {"-r"});
	EXPECT_EQ(listing(gif, pcx, puz), r.out);
	EXPECT_EQ("", r.err);
	EXPECT_EQ(0, r.status);

	// The report file inside the tree, named as a picture, and another
	// directory's tree: paths from the directory catalogued.
	r = run_piclog(dir, {"--recursive", "animals/cats/list.gif"});
	EXPECT_EQ(processing(9) + report_summary(7, 1, 1, "animals/cats/list.gif", on_stdout), r.out);
	EXPECT_EQ(report_of(gif, pcx, puz, "animals/cats/list.gif"), read_file(path("animals/cats/list.gif")));
	std::remove(path("animals/cats/list.gif").c_str());
	r = run_piclog(dir, {"-rC", "animals"});
	EXPECT_EQ(listing({{"cats/tabby/broken.gif", "", 4},
	                   {"cats/tabby/tom.gif", "320x200x256", 900},
	                   {"cats/TOM.GIF", "320x200x256", 900}},
	                  {{"a.pcx", "640x480x16", 144}}, {}),
	          r.out);

	// Without -r nothing below is read.
	r = run_piclog(dir, {});
	EXPECT_EQ(listing({{"top.gif", "320x200x256", 900}}, {}, {}), r.out);
}

// Thousands of pictures, of every kind, their names interleaving across the
// kinds, flat and in a tree: the rows, made side by side in stretches, come
// whole and in the catalogue's order, to a pipe and to the report file.
TEST_F(collection, thousands_of_rows_whole_and_in_order)
{
	const char *const ext[] = {"gif", "PCX", "puz", "GIF", "pcx"};
	std::vector<pic_t> flat[3], tree[3];
	auto make = [&](const std::string &where, int count) {
		if (!where.empty())
			mkdirs(where);
		for (int i = 0; i < count; i++) {
			int kind = i % 5 == 3 ? 0 : i % 5 == 4 ? 1 : i % 5;
			std::string name = (i % 2 ? "Pic" : "pic") + std::to_string(i) + "." + ext[i % 5];
			std::string rel = where.empty() ? name : where + "/" + name;
			pic_t p;
			p.name = rel;
			if (i % 97 == 0) {
				write_file(path(rel), "GIF8");  // too short for any kind
				p.size = 4;
			} else if (kind == 0) {
				std::string data = gif_bytes(i % 640 + 1, i % 480 + 1, 0xF0 | (i % 8));
				data += std::string(static_cast<size_t>(i % 13), 'x');
				write_file(path(rel), data);
				p.resolution = std::to_string(i % 640 + 1) + "x" + std::to_string(i % 480 + 1) + "x" +
				               std::to_string(2 << (i % 8));
				p.size = static_cast<int64_t>(data.size());
			} else if (kind == 1) {
				write_file(path(rel), photo_pcx);
				p.resolution = "640x480x16";
				p.size = static_cast<int64_t>(photo_pcx.size());
			} else {
				write_file(path(rel), puzzle_puz);
				p.resolution = "320x200x256";
				p.size = static_cast<int64_t>(puzzle_puz.size());
			}
			flat[kind].push_back(p);
			tree[kind].push_back(p);
		}
	};
	make("", 2600);
	auto sort_all = [](std::vector<pic_t> *kinds) {
		for (int k = 0; k < 3; k++)
			std::sort(kinds[k].begin(), kinds[k].end(), [](const pic_t &a, const pic_t &b) {
				std::string fa = folded(a.name), fb = folded(b.name);
				return fa != fb ? fa < fb : a.name < b.name;
			});
	};
	sort_all(flat);
	run_result_t r = run_piclog(dir, {});
	EXPECT_EQ(listing(flat[0], flat[1], flat[2]), r.out);
	EXPECT_EQ(0, r.status);

	for (int k = 0; k < 3; k++)
		flat[k].clear();
	make("deep/er", 1500);
	make("Deep", 1200);
	// The widest name, which sets the name column, comes last.
	mkdirs("zzz");
	write_file(path("zzz/the-widest-name-of-them-all.gif"), castle_gif);
	tree[0].push_back({"zzz/the-widest-name-of-them-all.gif", "320x200x256", 900});
	sort_all(tree);
	r = run_piclog(dir, {"-r"});
	EXPECT_EQ(listing(tree[0], tree[1], tree[2]), r.out);
	EXPECT_EQ(0, r.status);
	r = run_piclog(dir, {"-r", "list.txt"});
	EXPECT_EQ(report_of(tree[0], tree[1], tree[2], "list.txt"), read_file(path("list.txt")));
	EXPECT_EQ(0, r.status);
}

// A directory below the top that cannot be read does not stop the walk: it
// is named, in the order of the paths, before the heading, and the run ends
// with status 1 after its summary.
TEST_F(collection, a_tree_with_directories_that_cannot_be_read)
{
	std::string why_not;
	run_t nobody = unprivileged_run(dir, side, &why_not);
	if (!why_not.empty())
		GTEST_SKIP() << why_not;
	for (const char *d : {"a/locked", "b/locked/inner", "c"})
		mkdirs(d);
	write_file(path("a/one.gif"), castle_gif);
	write_file(path("a/locked/hidden.gif"), castle_gif);
	write_file(path("b/locked/inner/deep.gif"), castle_gif);
	write_file(path("c/two.gif"), castle_gif);
	for (const char *d : {"a", "b", "c", "a/locked", "b/locked", "b/locked/inner"})
		ASSERT_EQ(0, chmod(path(d).c_str(), 0755));
	ASSERT_EQ(0, chmod(path("b/locked").c_str(), 0));
	ASSERT_EQ(0, chmod(path("a/locked").c_str(), 0));
	nobody.args = {"-r"};
	run_result_t r = run_program(dir, nobody);
	ASSERT_EQ(0, chmod(path("a/locked").c_str(), 0755));
	ASSERT_EQ(0, chmod(path("b/locked").c_str(), 0755));
	const std::string name = built_name();
	EXPECT_EQ("\n *** ERROR: Cannot read directory a/locked. ***\n" + name +
	              ": a/locked: Permission denied\n"
	              "\n *** ERROR: Cannot read directory b/locked. ***\n" +
	              name + ": b/locked: Permission denied\n",
	          r.err);
	EXPECT_EQ(listing({{"a/one.gif", "320x200x256", 900}, {"c/two.gif", "320x200x256", 900}}, {}, {}),
	          r.out);
	EXPECT_EQ(1, r.status);
}

// One directory met by two paths (a bind mount) is walked once, under the
// first of its paths in the catalogue's order. The mount is made in a mount
// namespace of the run's own, where the machine allows one.
TEST_F(collection, a_directory_met_twice_is_walked_once)
{
	if (geteuid() != 0 || access("/usr/bin/unshare", X_OK) != 0)
		GTEST_SKIP() << "a bind mount needs root and unshare(1)";
	mkdirs("real/inner");
	mkdirs("Again");
	write_file(path("real/one.gif"), castle_gif);
	write_file(path("real/inner/two.gif"), castle_gif);
	run_t how;
	how.binary = "/usr/bin/unshare";
	how.args = {"--mount", "--propagation", "private", "/bin/sh", "-c",
	            "mount --bind real Again || exit 77; exec \"$0\" -k gif,pcx,puz -r", program_path()};
	run_result_t r = run_program(dir, how);
	if (r.status == 77 || r.status == 1)
		GTEST_SKIP() << "no bind mount here: " << r.err;
	EXPECT_EQ(listing({{"Again/inner/two.gif", "320x200x256", 900},
	                   {"Again/one.gif", "320x200x256", 900}},
	                  {}, {}),
	          r.out);
	EXPECT_EQ("", r.err);
	EXPECT_EQ(0, r.status);
}

// The CSV of piclog-macro -r, imported into SQLite, gives back every path
// and value exactly, whatever bytes the names hold.
TEST_F(collection, csv_of_a_tree_reads_back_into_sqlite)
{
	if (built_style() != 4)
		GTEST_SKIP() << "the CSV is the macro report of style 4";
	if (access("/usr/bin/sqlite3", X_OK) != 0)
		GTEST_SKIP() << "no sqlite3 (Debian package sqlite3)";
	const std::vector<std::string> names = {
		"plain/CASTLE.GIF", "with,comma/a,b.gif", "with\"quote/say \"cheese\".gif",
		"new\nline/two\nlines.gif", "sp ace/x y.gif", "deep/er/and/deeper/\xc3\xa9t\xc3\xa9.gif",
	};
	for (const std::string &n : names) {
		mkdirs(n.substr(0, n.rfind('/')));
		write_file(path(n), castle_gif);
	}
	write_file(path("deep/er/p.pcx"), photo_pcx);
	run_result_t r = run_piclog(dir, {"-r", "-"});
	ASSERT_EQ(0, r.status) << r.err;
	// The lines between the heading and the summary are the CSV.
	std::string head = heading(on_stdout), tail = summary(6, 1, 0);
	ASSERT_EQ(0u, r.out.find(head));
	ASSERT_GE(r.out.size(), head.size() + tail.size());
	ASSERT_EQ(tail, r.out.substr(r.out.size() - tail.size()));
	write_file(side + "/pictures.csv", r.out.substr(head.size(), r.out.size() - head.size() - tail.size()));
	write_file(side + "/import.sql",
	           "CREATE TABLE p(name TEXT, resolution TEXT, date TEXT, size TEXT);\n"
	           ".import --csv " + side + "/pictures.csv p\n"
	           "SELECT hex(name) || ' ' || resolution || ' ' || date || ' ' || size FROM p ORDER BY rowid;\n");
	run_t how;
	how.binary = "/usr/bin/sqlite3";
	how.args = {"-batch", side + "/db", ".read " + side + "/import.sql"};
	run_result_t q = run_program(dir, how);
	ASSERT_EQ(0, q.status) << q.err;
	EXPECT_EQ("", q.err);
	std::vector<std::string> in_order = names;
	in_order.push_back("deep/er/p.pcx");
	std::sort(in_order.begin(), in_order.end(), [](const std::string &a, const std::string &b) {
		std::string fa = folded(a), fb = folded(b);
		return fa != fb ? fa < fb : a < b;
	});
	std::string want;
	for (const std::string &n : in_order) {
		for (unsigned char c : n) {
			char hex[3];
			snprintf(hex, sizeof hex, "%02X", c);
			want += hex;
		}
		bool pcx = n.compare(n.size() - 4, 4, ".pcx") == 0;
		want += pcx ? " 640x480x16 05-11-1991 144\n" : " 320x200x256 05-11-1991 900\n";
	}
	EXPECT_EQ(want, q.out);
}

// A tree deeper than the longest path the system takes is catalogued whole:
// a chain of 3,000 directories, with a picture at every 500th depth and at
// its deepest but one, each path listed whole, status 0.
TEST_F(collection, a_tree_deeper_than_any_path_is_listed_whole)
{
	const int depth = 3000;
	const std::string picture = gif_bytes(320, 200, 0xF7);
	std::vector<int> with_picture = {0, 500, 1000, 1500, 2000, 2500, 2999};
	// Made by names in handles, as no path reaches the bottom.
	int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	ASSERT_LE(0, fd);
	std::vector<std::string> paths;
	for (int d = 0; d <= depth; d++) {
		if (std::find(with_picture.begin(), with_picture.end(), d) != with_picture.end()) {
			std::string name = "p" + std::to_string(d) + ".gif";
			int p = openat(fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
			ASSERT_LE(0, p);
			ASSERT_EQ(static_cast<ssize_t>(picture.size()), write(p, picture.data(), picture.size()));
			close(p);
			std::string path;
			for (int up = 0; up < d; up++)
				path += "d/";
			paths.push_back(path + name);
		}
		if (d == depth)
			break;
		ASSERT_EQ(0, mkdirat(fd, "d", 0755));
		int next = openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
		ASSERT_LE(0, next);
		close(fd);
		fd = next;
	}
	close(fd);
	ASSERT_GT(paths.back().size(), 4096u);

	run_result_t r = run_piclog(dir, {"-r"});
	EXPECT_EQ("", r.err);
	EXPECT_EQ(0, r.status);
	for (const std::string &p : paths) {
		size_t at = r.out.find(p);
		ASSERT_NE(std::string::npos, at) << "missing at depth " << std::count(p.begin(), p.end(), '/');
		char after = r.out[at + p.size()];
		EXPECT_TRUE(after == ' ' || after == '"') << "cut at depth " << std::count(p.begin(), p.end(), '/');
	}
	EXPECT_NE(std::string::npos, r.out.find(summary(7, 0, 0)));

	// The chain in parts short enough to be removed by their paths.
	int top = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	ASSERT_LE(0, top);
	fd = dup(top);
	for (int d = 1; d < depth && fd >= 0; d++) {
		int next;
		if (d % 500 == 0) {
			std::string part = "part" + std::to_string(d);
			ASSERT_EQ(0, renameat(fd, "d", top, part.c_str()));
			next = openat(top, part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
		} else {
			next = openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
		}
		close(fd);
		fd = next;
	}
	if (fd >= 0)
		close(fd);
	close(top);
}

#ifndef PICLOG_SANITIZE
// A tree catalogued under a low limit of the address space: its walkers,
// their stacks and the allocator take what they use, so 64 MiB are enough;
// in far too little (enough to load the program, not to walk the tree on
// one processor or on many) the run says "Out of Memory" once, whatever the
// threads that ran out and wherever they ran out, a directory's reading
// included. (The sanitizers reserve far more of their own to start.)
TEST_F(collection, a_tree_in_bounded_address_space)
{
	const std::string picture = gif_bytes(320, 200, 0xF7);
	for (int d = 0; d < 100; d++) {
		std::string sub = "d" + std::to_string(d / 10) + "/e" + std::to_string(d);
		mkdirs(sub);
		for (int p = 0; p < 30; p++)
			write_file(path(sub + "/p" + std::to_string(p) + ".gif"), picture);
	}
	run_t how;
	how.args = {"-r", "list.txt"};
	how.address_space_kib = 64 * 1024;
	run_result_t r = run_program(dir, how);
	EXPECT_EQ("", r.err);
	EXPECT_EQ(0, r.status);
	EXPECT_NE(std::string::npos, r.out.find(report_summary(3000, 0, 0, "list.txt", on_stdout)));
	std::remove(path("list.txt").c_str());

	how.args = {"-r"};
	how.address_space_kib = 8 * 1024;
	r = run_program(dir, how);
	EXPECT_EQ("\nOut of Memory\n", r.err);
	EXPECT_EQ(1, r.status);
}
#endif
