// The macro report of style 4: each row of the macro language, the edge
// cases of its texts, the default macro, wide values, invalid records, and
// how the command line's macro files set the text.
#include <unistd.h>

#include "fixture.h"
#include "run.h"

namespace {

class macro_report : public piclog_dir {
protected:
	void SetUp() override
	{
		piclog_dir::SetUp();
		if (built_style() != 4)
			GTEST_SKIP() << "the macro report is style 4";
		// Two valid records, so that lines which run together show it, and
		// an invalid one, which never shows.
		write_file(path("CASTLE.GIF"), gif_bytes(320, 200, 0xF7) + std::string(900 - 14, 'x'));
		write_file(path("a.gif"), gif_bytes(16, 8, 0x00));
		write_file(path("broken.gif"), "not a picture");
	}

	// The report body that macro_text writes, run with it as the macro file.
	std::string body_for(const std::string &macro_text)
	{
		write_file(path("style.mac"), macro_text);
		run_result_t r = run_piclog(dir, {"report.txt", "style.mac"});
		EXPECT_EQ("", r.err);
		EXPECT_EQ(0, r.status);
		std::string report = read_file(path("report.txt"));
		std::remove(path("report.txt").c_str());
		// Each test keeps three GIF files.
		const std::string head = heading(in_report);
		const std::string tail = report_summary(3, 0, 0, "report.txt", in_report);
		if (report.compare(0, head.size(), head) != 0 || report.size() < head.size() + tail.size() ||
		    report.compare(report.size() - tail.size(), tail.size(), tail) != 0) {
			ADD_FAILURE() << "not heading, body, summary: " << report;
			return "";
		}
		return report.substr(head.size(), report.size() - head.size() - tail.size());
	}
};

}  // namespace

TEST_F(macro_report, language_table)
{
	struct {
		const char *name;
		std::string macro, want;
	} cases[] = {
		{"semicolon alone writes nothing", ";", ""},
		{"one name per line", "%1/r;", "a.gif\n\rCASTLE.GIF\n\r"},
		{"no line end: records run together", "%1 %6;", "a.gif 14CASTLE.GIF 900"},
		{"every field", "%1|%2|%3|%4|%5|%6/r;",
		 "a.gif|16|8|2|05-11-1991|14\n\rCASTLE.GIF|320|200|256|05-11-1991|900\n\r"},
		{"quote", "/q%1/q;", "\"a.gif\"\"CASTLE.GIF\""},
		{"heading per record", "/h%1/r;", heading(in_report) + "a.gif\n\r" + heading(in_report) + "CASTLE.GIF\n\r"},
		{"unknown selector consumes two", "%7x;", "xx"},
		{"selector consumes a semicolon", "%;%1;", "a.gifCASTLE.GIF"},
		{"unknown escape writes the letter", "/x%1;", "xa.gifxCASTLE.GIF"},
		{"slash slash r", "//r%1;", "\n\ra.gif\n\rCASTLE.GIF"},
		{"slash semicolon ends", "/;%1;", ""},
		{"no semicolon: CR LF from the file", "%1/r\r\n", "a.gif\n\r\r\nCASTLE.GIF\n\r\r\n"},
		{"escapes are small letters", "/R%1;", "Ra.gifRCASTLE.GIF"},
		{"per cent last ends", "%1%", "a.gifCASTLE.GIF"},
		{"slash last ends", "%1/", "a.gifCASTLE.GIF"},
		{"after the semicolon nothing", "%1;%6/r\n", "a.gifCASTLE.GIF"},
		{"tabs and text pass", "name:\t%1,%6/r;", "name:\ta.gif,14\n\rname:\tCASTLE.GIF,900\n\r"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(c.want, body_for(c.macro));
	}
}

TEST_F(macro_report, default_macro_is_quoted_csv)
{
	run_result_t r = run_piclog(dir, {});
	EXPECT_EQ(heading(on_stdout) +
	              as_written(on_stdout, "\"a.gif\",\"16x8x2\",\"05-11-1991\",\"14\"\n\r"
	                                    "\"CASTLE.GIF\",\"320x200x256\",\"05-11-1991\",\"900\"\n\r") +
	              summary(3, 0, 0),
	          r.out);
	EXPECT_EQ("", r.err);
	EXPECT_EQ(0, r.status);
}

TEST_F(macro_report, wide_values_are_written_whole)
{
	write_file(path("wide.pcx"), pcx_bytes(0, 0, 39999, 65535, 8, 2) + std::string(70000, '\0'));
	write_file(path("huge.gif"), gif_bytes(8, 8, 0x07));
	ASSERT_EQ(0, truncate(path("huge.gif").c_str(), int64_t{3} << 30));  // sparse: past 2 GiB
	write_file(path("style.mac"), "%1 %2 %3 %4 %6/r;");
	run_result_t r = run_piclog(dir, {"report.txt", "style.mac"});
	EXPECT_EQ(heading(in_report) +
	              "a.gif 16 8 2 14\n\r"
	              "CASTLE.GIF 320 200 256 900\n\r"
	              "huge.gif 8 8 256 3221225472\n\r"
	              "wide.pcx 40000 65536 65536 70144\n\r" +
	              report_summary(4, 1, 0, "report.txt", in_report),
	          read_file(path("report.txt")));
	EXPECT_EQ(0, r.status);
}

TEST_F(macro_report, invalid_records_only_write_nothing_between_heading_and_summary)
{
	std::remove(path("CASTLE.GIF").c_str());
	std::remove(path("a.gif").c_str());
	write_file(path("short.puz"), puz_bytes(1, 1, 1, 1).substr(0, 100));
	run_result_t r = run_piclog(dir, {});
	EXPECT_EQ(heading(on_stdout) + summary(1, 0, 1), r.out);
	EXPECT_EQ(0, r.status);
}

TEST_F(macro_report, macro_files_set_the_text)
{
	// The first line only, its line end kept; up to 319 bytes of it.
	EXPECT_EQ("a.gif\n\rCASTLE.GIF\n\r", body_for("%1/r;\n%6;\n"));
	EXPECT_EQ("a.gif\nCASTLE.GIF\n", body_for("%1\nsecond line"));
	std::string long_line = std::string(318, 'a') + "bc;\n";
	EXPECT_EQ(std::string(318, 'a') + "b" + std::string(318, 'a') + "b", body_for(long_line));

	// The last file read wins; an empty one changes nothing.
	write_file(path("one.mac"), "%1/r;");
	write_file(path("two.mac"), "%6/r;");
	write_file(path("empty.mac"), "");
	run_result_t r = run_piclog(dir, {"report.txt", "two.mac", "one.mac", "empty.mac"});
	EXPECT_EQ(0, r.status);
	EXPECT_EQ(heading(in_report) + "a.gif\n\rCASTLE.GIF\n\r" + report_summary(3, 0, 0, "report.txt", in_report),
	          read_file(path("report.txt")));

	// A short text read over a longer one ends at its own end, a per cent
	// sign last and all: nothing the longer one left behind it is written.
	std::remove(path("report.txt").c_str());
	write_file(path("long.mac"), "%1 and a long tail that the short text must not reach %6/r;");
	write_file(path("short.mac"), "%1%");
	r = run_piclog(dir, {"report.txt", "long.mac", "short.mac"});
	EXPECT_EQ(0, r.status);
	EXPECT_EQ(heading(in_report) + "a.gifCASTLE.GIF" + report_summary(3, 0, 0, "report.txt", in_report),
	          read_file(path("report.txt")));

	// An empty file alone leaves the default.
	std::remove(path("report.txt").c_str());
	r = run_piclog(dir, {"report.txt", "empty.mac"});
	EXPECT_EQ(heading(in_report) + "\"a.gif\",\"16x8x2\",\"05-11-1991\",\"14\"\n\r" +
	              "\"CASTLE.GIF\",\"320x200x256\",\"05-11-1991\",\"900\"\n\r" +
	              report_summary(3, 0, 0, "report.txt", in_report),
	          read_file(path("report.txt")));
}

TEST_F(macro_report, macro_and_names_are_never_formats)
{
	std::remove(path("broken.gif").c_str());
	write_file(path("%s%n%x.gif"), gif_bytes(1, 1, 0));
	EXPECT_EQ("%s%n%x.gif|\n\ra.gif|\n\rCASTLE.GIF|\n\r", body_for("%1|%s%n%p/r;"));
}
