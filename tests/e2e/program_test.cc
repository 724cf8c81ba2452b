// The whole program on small directories: listing, sorting, invalid files,
// what is never listed, the report file and its questions, the macro-file
// rules of the command line, and the exit status.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fixture.h"
#include "run.h"

namespace {

const std::string castle_gif = gif_bytes(320, 200, 0xF7) + std::string(900 - 14, 'x');
const pic_t castle = {"CASTLE.GIF", "320x200x256", 900};

// The listing body of GIF files alone, given their rows as literals.
std::string
listing_body(const std::string &rows)
{
	return built_style() == 1 ? as_written(on_stdout, rows) + "\n\n" : as_written(on_stdout, rows);
}

using run = piclog_dir;  // what holds for every report style

class listing : public piclog_dir {  // rows of the listing, styles 1 and 2
protected:
	void SetUp() override
	{
		piclog_dir::SetUp();
		if (built_style() == 4)
			GTEST_SKIP() << "the listing is not the report of style 4";
	}
};

}  // namespace

TEST_F(run, one_picture_gives_the_heading_its_row_and_the_summary)
{
	write_file(path("CASTLE.GIF"), castle_gif);
	run_result_t r = run_piclog(dir, {});
	EXPECT_EQ(heading(on_stdout) + body(on_stdout, {castle}) + summary(1, 0, 0), r.out);
	EXPECT_EQ("", r.err);
	EXPECT_EQ(0, r.status);
}

TEST_F(listing, one_section_per_kind_or_one_list)
{
	write_file(path("b.pcx"), pcx_bytes(0, 0, 639, 479, 1, 4));
	write_file(path("a.puz"), puz_bytes(320, 200, 8, 1));
	write_file(path("c.gif"), gif_bytes(16, 16, 0x00));
	write_file(path("big.pcx"), pcx_bytes(0, 0, 1023, 767, 8, 3) + std::string(12345678, '\0'));
	const std::string a = "         a.puz           320x200x256      05-11-1991       144 \n\r";
	const std::string big = "         big.pcx         1024x768x16777216   05-11-1991   12345822 \n\r";
	const std::string b = "         b.pcx           640x480x16       05-11-1991       144 \n\r";
	const std::string c = "         c.gif           16x16x2          05-11-1991        14 \n\r";
	run_result_t r = run_piclog(dir, {});
	if (built_style() == 1)
		EXPECT_EQ(heading(on_stdout) + as_written(on_stdout, c + b + big + a) + summary(1, 2, 1),
		          r.out);
	else
		EXPECT_EQ(heading(on_stdout) + as_written(on_stdout, a + b + big + c) + summary(1, 2, 1),
		          r.out);
	EXPECT_EQ(0, r.status);
}

TEST_F(listing, sorted_by_folded_name_and_equal_names_in_byte_order)
{
	for (const char *n : {"b.gif", "A.GIF", "C.GIF", "x.gif", "X.GIF", "A_B.GIF", "AB.GIF"})
		write_file(path(n), gif_bytes(1, 2, 0x01));
	auto row = [](const std::string &n) {
		std::string padded = n + std::string(12 - n.size(), ' ');
		return "         " + padded + "    1x2x4            05-11-1991        14 \n\r";
	};
	run_result_t r = run_piclog(dir, {});
	EXPECT_EQ(heading(on_stdout) +
	              listing_body(row("A.GIF") + row("AB.GIF") + row("A_B.GIF") + row("b.gif") +
	                            row("C.GIF") + row("X.GIF") + row("x.gif")) +
	              summary(7, 0, 0),
	          r.out);
}

TEST_F(run, invalid_files_are_listed_by_name_and_counted)
{
	write_file(path("NOTAPIC.GIF"), "This is not a picture at all.");
	write_file(path("SHORT.GIF"), gif_bytes(320, 200, 0xF7).substr(0, 10));
	write_file(path("EMPTY.GIF"), "");
	write_file(path("CASTLE.GIF"), castle_gif);
	run_result_t r = run_piclog(dir, {});
	EXPECT_EQ(heading(on_stdout) +
	              body(on_stdout, {castle, {"EMPTY.GIF", "", 0}, {"NOTAPIC.GIF", "", 29},
	                               {"SHORT.GIF", "", 10}}) +
	              summary(4, 0, 0),
	          r.out);
	EXPECT_EQ(0, r.status);
}

TEST_F(listing, wide_values_widen_their_columns)
{
	// A long name, a width above 32767, a 16-character resolution, a size
	// of eight digits and one past 2 GiB.
	write_file(path("a_rather_long_picture_name.gif"), gif_bytes(65535, 40000, 0x07));
	write_file(path("b.gif"), gif_bytes(1, 1, 0) + std::string(12345678 - 14, '\0'));
	write_file(path("huge.gif"), gif_bytes(8, 8, 0x07));
	ASSERT_EQ(0, truncate(path("huge.gif").c_str(), int64_t{3} << 30));  // sparse
	struct timespec times[2] = {{fixture_mtime, 0}, {fixture_mtime, 0}};
	ASSERT_EQ(0, utimensat(AT_FDCWD, path("huge.gif").c_str(), times, 0));
	// The longest name sets the name column for every row.
	run_result_t r = run_piclog(dir, {});
	EXPECT_EQ(heading(on_stdout, 30) +
	              listing_body(
	                  "         a_rather_long_picture_name.gif    65535x40000x256   05-11-1991        14 \n\r"
	                  "         b.gif                             1x1x2            05-11-1991   12345678 \n\r"
	                  "         huge.gif                          8x8x256          05-11-1991   3221225472 \n\r") +
	              summary(3, 0, 0),
	          r.out);
}

TEST_F(run, what_is_not_a_picture_file_is_never_listed)
{
	write_file(path("CASTLE.GIF"), castle_gif);
	write_file(path(".hidden.gif"), gif_bytes(1, 1, 0));
	ASSERT_EQ(0, mkdir(path("PICS.GIF").c_str(), 0755));
	ASSERT_EQ(0, mkfifo(path("pipe.gif").c_str(), 0644));  // opened, this would hang the run
	ASSERT_EQ(0, symlink("nowhere.gif", path("dangling.gif").c_str()));
	ASSERT_EQ(0, symlink("PICS.GIF", path("dir.pcx").c_str()));
	run_result_t r = run_piclog(dir, {});
	EXPECT_EQ(heading(on_stdout) + body(on_stdout, {castle}) + summary(1, 0, 0), r.out);
	EXPECT_EQ(0, r.status);
}

TEST_F(run, no_pictures_at_all)
{
	write_file(path("readme.txt"), "no pictures here");
	run_result_t r = run_piclog(dir, {});
	EXPECT_EQ(heading(on_stdout) + no_pictures_body(on_stdout) + summary(0, 0, 0), r.out);
	EXPECT_EQ(no_pictures_message(), r.err);
	EXPECT_EQ(0, r.status);

	// On one pipe, the message comes after what the screen got before it.
	run_t both;
	both.stderr_on_stdout = true;
	r = run_program(dir, both);
	EXPECT_EQ(heading(on_stdout) + no_pictures_body(on_stdout) + no_pictures_message() +
	              summary(0, 0, 0),
	          r.out);
}

TEST_F(run, dates_are_on_the_local_calendar)
{
	// Noon on 11 May 1991 in UTC is already 12 May fourteen hours east.
	write_file(path("CASTLE.GIF"), castle_gif);
	run_t east;
	east.env = {"TZ=XYZ-14"};
	run_result_t r = run_program(dir, east);
	pic_t shifted = castle;
	shifted.date = "05-12-1991";
	EXPECT_EQ(heading(on_stdout) + body(on_stdout, {shifted}) + summary(1, 0, 0), r.out);
	EXPECT_EQ(0, r.status);
}

TEST_F(run, counts_do_not_wrap)
{
	for (int i = 0; i < 40000; i++)
		write_file(path("p" + std::to_string(i) + ".puz"), "");
	run_result_t r = run_piclog(dir, {});
	EXPECT_NE(std::string::npos, r.out.find(summary(0, 0, 40000))) << r.out.substr(r.out.size() - 80);
	EXPECT_EQ(0, r.status);
}

TEST_F(run, new_report_file)
{
	write_file(path("CASTLE.GIF"), castle_gif);
	write_file(path("b.gif"), gif_bytes(2, 2, 0));
	run_result_t r = run_piclog(dir, {"list.pcx"});
	EXPECT_EQ(processing(2) + report_summary(2, 0, 0, "list.pcx", on_stdout), r.out);
	EXPECT_EQ("", r.err);
	EXPECT_EQ(0, r.status);
	// The report, a valid PCX by its first byte, is not listed in itself.
	EXPECT_EQ(heading(in_report) + body(in_report, {{"b.gif", "2x2x2", 14}, castle}) +
	              report_summary(2, 0, 0, "list.pcx", in_report),
	          read_file(path("list.pcx")));
}

// The question is asked on standard error and only y or Y overwrites; a
// key that is no answer writes nothing and the question waits on.
TEST_F(run, existing_report_file_overwritten_on_y_only)
{
	write_file(path("CASTLE.GIF"), castle_gif);
	const std::string old_contents = "old contents" + std::string(4096, '#');
	const std::string question = "\nFile Exists Overwrite (Y/N): ";
	const std::string ask = "\nPlease Enter a new filename: ";
	const std::string no_name = "\n *** ERROR: No filename given. ***\n";
	struct {
		const char *name;
		std::string keys;
		bool overwritten;
		std::string err;
	} cases[] = {
		{"y", "y", true, question + "\n\n"},
		{"Y", "Y", true, question + "\n\n"},
		{"n", "nnew.txt\n", false, question + ask},
		{"N", "Nnew.txt\n", false, question + ask},
		{"end of input", "", false, question + ask + no_name},
		{"Enter, then y", "\ny", true, question + "\n\n"},
		{"Space, then y", " y", true, question + "\n\n"},
		// One key is one key, however many bytes it sends: ESC and n
		// together are Alt-n, and ESC and y Alt-y, neither an answer.
		{"Alt-n, then n", "\x1bnnnew.txt\n", false, question + ask},
		{"Alt-y, then n", "\x1bynnew.txt\n", false, question + ask},
		{"Up, then y", "\x1b[Ay", true, question + "\n\n"},
		{"F1, then n", "\x1bOPnnew.txt\n", false, question + ask},
		{"x, then y", "xy", true, question + "\n\n"},
		{"no answer, then the end", "\n\r \x1b", false, question + ask + no_name},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		write_file(path("out.txt"), old_contents);
		std::remove(path("new.txt").c_str());
		run_result_t r = run_piclog(dir, {"out.txt"}, c.keys);
		EXPECT_EQ(c.err, r.err);
		bool ended = c.err.find("ERROR") != std::string::npos;
		const char *name = c.overwritten ? "out.txt" : "new.txt";
		EXPECT_EQ(ended ? "" : processing(1) + report_summary(1, 0, 0, name, on_stdout), r.out);
		EXPECT_EQ(ended ? 1 : 0, r.status);
		std::string report = heading(in_report) + body(in_report, {castle});
		EXPECT_EQ(c.overwritten ? report + report_summary(1, 0, 0, "out.txt", in_report) : old_contents,
		          read_file(path("out.txt")));
		EXPECT_EQ(c.overwritten || ended ? "" : report + report_summary(1, 0, 0, "new.txt", in_report),
		          read_file(path("new.txt")));
	}
}

TEST_F(run, n_asks_for_a_new_name_until_one_is_free)
{
	write_file(path("CASTLE.GIF"), castle_gif);
	write_file(path("out.txt"), "keep me");
	write_file(path("taken"), "keep me too");
	ASSERT_EQ(0, mkdir(path("adir").c_str(), 0755));
	run_result_t r = run_piclog(dir, {"out.txt"}, "n\n\r\ntaken\nadir\r\nnew report.txt\n");
	const std::string ask = new_name_prompt();
	EXPECT_EQ(overwrite_question() + ask + ask + ask + "\ntaken exists !" + ask + "\nadir exists !" + ask,
	          r.err);
	EXPECT_EQ(processing(1) + report_summary(1, 0, 0, "new report.txt", on_stdout), r.out);
	EXPECT_EQ(0, r.status);
	EXPECT_EQ("keep me", read_file(path("out.txt")));
	EXPECT_EQ("keep me too", read_file(path("taken")));
	EXPECT_EQ(heading(in_report) + body(in_report, {castle}) + report_summary(1, 0, 0, "new report.txt", in_report),
	          read_file(path("new report.txt")));
}

TEST_F(run, macro_files_on_the_command_line)
{
	write_file(path("CASTLE.GIF"), castle_gif);
	write_file(path("one.mac"), "%1/r;\n");

	// A missing macro file ends the run before anything is written, even
	// after one that was read.
	run_result_t r = run_piclog(dir, {"out.txt", "one.mac", "missing.mac"});
	EXPECT_EQ("", r.out);
	EXPECT_EQ(macro_file_message("missing.mac", "No such file or directory"), r.err);
	EXPECT_EQ(1, r.status);
	EXPECT_FALSE(file_exists(path("out.txt")));

	// In capitals it is no macro file: as argument 1 only the report name.
	r = run_piclog(dir, {"STYLE.MAC"});
	EXPECT_EQ("", r.err);
	EXPECT_EQ(0, r.status);
	EXPECT_EQ(heading(in_report) + body(in_report, {castle}) + report_summary(1, 0, 0, "STYLE.MAC", in_report),
	          read_file(path("STYLE.MAC")));

	// One argument can be both: read as a macro, then overwritten as the report.
	r = run_piclog(dir, {"one.mac"}, "y");
	EXPECT_EQ(overwrite_question() + overwrite_answered(), r.err);
	EXPECT_EQ(heading(in_report) +
	              (built_style() == 4 ? "CASTLE.GIF\n\r" : body(in_report, {castle})) +
	              report_summary(1, 0, 0, "one.mac", in_report),
	          read_file(path("one.mac")));
}

TEST_F(run, no_pictures_with_a_report_file)
{
	run_result_t r = run_piclog(dir, {"report.txt"});
	EXPECT_EQ(processing(0) + report_summary(0, 0, 0, "report.txt", on_stdout), r.out);
	EXPECT_EQ(no_pictures_message(), r.err);
	EXPECT_EQ(heading(in_report) + no_pictures_body(in_report) + report_summary(0, 0, 0, "report.txt", in_report),
	          read_file(path("report.txt")));
	EXPECT_EQ(0, r.status);
}

// The name column is as wide as the longest name of the picture files the
// run found, valid or not, in bytes in a file or a pipe; the heading widens
// with it, every section takes the same width, and an invalid file's row is
// as ever. The report file is never found, so its name counts for nothing.
// The macro report has no columns: its heading and lines do not change.
TEST_F(run, long_names_set_the_name_column)
{
	struct {
		const char *name;
		std::vector<pic_t> gif, pcx;
		std::string report;  // the report file's name; "" for standard output
		size_t width;
	} cases[] = {
		{"names of up to 12", {{"CASTLE.GIF", "320x200x256", 14}, {"twelve_c.gif", "320x200x256", 14}}, {},
		 "", 12},
		{"a name of 13", {{"CASTLE.GIF", "320x200x256", 14}, {"thirteen_.gif", "320x200x256", 14}}, {},
		 "", 13},
		{"an invalid file's name",
		 {{"CASTLE.GIF", "320x200x256", 14}, {"not_a_picture_at_all.gif", "", 5}}, {}, "", 24},
		{"the long name of another kind",
		 {{"CASTLE.GIF", "320x200x256", 14}},
		 {{"scanned_in_1991_by_hand.pcx", "320x200x256", 144}}, "", 27},
		{"in the report file", {{"CASTLE.GIF", "320x200x256", 14}, {"thirteen_.gif", "320x200x256", 14}},
		 {}, "report.txt", 13},
		{"the report file's own name", {{"CASTLE.GIF", "320x200x256", 14}}, {},
		 "the_report_itself.gif", 12},
		// Three characters of three bytes each: 13 bytes, 10 columns.
		{"bytes, not columns", {{"CASTLE.GIF", "320x200x256", 14}, {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.gif", "320x200x256", 14}},
		 {}, "", 13},
		{"bytes, not columns, in the report file", {{"CASTLE.GIF", "320x200x256", 14}, {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.gif", "320x200x256", 14}},
		 {}, "report.txt", 13},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		ASSERT_NO_FATAL_FAILURE(TearDown());
		ASSERT_NO_FATAL_FAILURE(SetUp());
		for (const pic_t &p : c.gif)
			write_file(path(p.name), p.resolution.empty() ? std::string(5, 'x') : gif_bytes(320, 200, 0xF7));
		for (const pic_t &p : c.pcx)
			write_file(path(p.name), pcx_bytes(0, 0, 319, 199, 8, 1));
		long gifs = static_cast<long>(c.gif.size()), pcxs = static_cast<long>(c.pcx.size());
		if (c.report.empty()) {
			run_result_t r = run_piclog(dir, {});
			EXPECT_EQ(heading(on_stdout, c.width) + body(on_stdout, c.gif, c.pcx, {}, c.width) +
			              summary(gifs, pcxs, 0),
			          r.out);
			EXPECT_EQ(0, r.status);
			continue;
		}
		run_result_t r = run_piclog(dir, {c.report});
		EXPECT_EQ(0, r.status);
		EXPECT_EQ(heading(in_report, c.width) + body(in_report, c.gif, c.pcx, {}, c.width) +
		              report_summary(gifs, pcxs, 0, c.report, in_report),
		          read_file(path(c.report)));
	}
}
