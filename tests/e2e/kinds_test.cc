// The kinds the run catalogues: every kind of the table without -k, and
// what -k chooses; the banner, the sections and the summary name only
// those, and the kinds after the classic three only where they found a file.
#include "fixture.h"
#include "run.h"

namespace {

class kinds : public piclog_dir {};

// The heading of a run that catalogues every kind.
std::string
every_kind_heading(stream_t to)
{
	return every_kind_banner(to) + heading(to).substr(banner(to).size());
}

run_result_t
run_every_kind(const std::string &dir, const std::vector<std::string> &args)
{
	run_t how;
	how.args = args;
	how.every_kind = true;
	return run_program(dir, how);
}

}  // namespace

TEST_F(kinds, every_kind_is_catalogued_and_named_where_it_found_a_file)
{
	// Names sort kind by kind, so that style 2's one list is the kinds'
	// lists one after the other.
	write_file(path("A.GIF"), gif_bytes(320, 200, 0xF7));
	write_file(path("B1.png"), png_bytes(640, 480, 8, 2));
	write_file(path("B2.PNG"), png_bytes(16, 16, 4, 3));
	write_file(path("C1.JPG"), jpeg_bytes(4000, 3000, 3));
	write_file(path("C2.jpeg"), jpeg_bytes(100, 50, 1));
	write_file(path("C3.jpg"), png_bytes(8, 8, 8, 6));  // a PNG by any other name is no JPEG
	write_file(path("notes.txt"), "not a picture");
	const kind_pics_t pics = {
		{"Gif", {{"A.GIF", "320x200x256", 14}}},
		{"Png", {{"B1.png", "640x480x16777216", 45}, {"B2.PNG", "16x16x16", 45}}},
		{"Jpeg", {{"C1.JPG", "4000x3000x16777216", 47}, {"C2.jpeg", "100x50x256", 41}, {"C3.jpg", "", 45}}},
	};
	run_result_t r = run_every_kind(dir, {});
	EXPECT_EQ("", r.err);
	EXPECT_EQ(0, r.status);
	EXPECT_EQ(every_kind_heading(on_stdout) + kinds_body(on_stdout, pics, every_kind()) +
	              summary_of("Gif= 1, Pcx= 0, Puz= 0, Png= 2, Jpeg= 3"),
	          r.out);
	EXPECT_EQ("Gif= 1, Pcx= 0, Puz= 0, Png= 2, Jpeg= 3", kinds_counts(pics, every_kind()));
}

TEST_F(kinds, a_directory_of_the_classic_kinds_lists_as_with_them_alone_but_for_the_banner)
{
	write_file(path("CASTLE.GIF"), gif_bytes(320, 200, 0xF7));
	write_file(path("TITLE.PCX"), pcx_bytes(0, 0, 639, 479, 1, 4));
	run_result_t all = run_every_kind(dir, {});
	run_result_t classic = run_piclog(dir, {});
	EXPECT_EQ(0, all.status);
	EXPECT_EQ(classic.err, all.err);
	ASSERT_EQ(0, classic.out.compare(0, banner(on_stdout).size(), banner(on_stdout)));
	EXPECT_EQ(every_kind_banner(on_stdout) + classic.out.substr(banner(on_stdout).size()), all.out);
}

TEST_F(kinds, chosen_kinds_alone_are_named_and_listed)
{
	write_file(path("A.GIF"), gif_bytes(320, 200, 0xF7));
	write_file(path("B.png"), png_bytes(1, 1, 1, 0));
	write_file(path("C.pcx"), pcx_bytes(0, 0, 9, 9, 8, 1));
	struct {
		std::vector<std::string> args;
		std::vector<std::string> catalogued;
		std::string banner_kinds;
		std::string counts;
	} cases[] = {
		{{"-k", "gif"}, {"Gif"}, "GIF", "Gif= 1"},
		{{"--kinds=PNG,gIf"}, {"Gif", "Png"}, "GIF and PNG", "Gif= 1, Png= 1"},
		{{"-k", "png", "-k", "puz,pcx"}, {"Pcx", "Puz"}, "PCX and PUZ", "Pcx= 1, Puz= 0"},  // the last holds
		{{"-kpng"}, {"Png"}, "PNG", "Png= 1"},
	};
	const kind_pics_t pics = {
		{"Gif", {{"A.GIF", "320x200x256", 14}}},
		{"Pcx", {{"C.pcx", "10x10x256", 144}}},
		{"Png", {{"B.png", "1x1x2", 45}}},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.args.back());
		run_result_t r = run_every_kind(dir, c.args);
		EXPECT_EQ("", r.err);
		EXPECT_EQ(0, r.status);
		const std::string kinds_line = "         Catalogues the " + c.banner_kinds + " pictures of a directory";
		std::string head = heading(on_stdout);
		head.replace(head.find("         Catalogues"), banner(on_stdout).find("\n", 70) - head.find("         Catalogues"),
		             kinds_line);
		EXPECT_EQ(head + kinds_body(on_stdout, pics, c.catalogued) + summary_of(c.counts), r.out);
	}
}

TEST_F(kinds, chosen_kinds_without_files_are_named_with_their_zeros)
{
	write_file(path("A.GIF"), gif_bytes(320, 200, 0xF7));
	run_result_t r = run_every_kind(dir, {"-k", "webp,tga"});
	EXPECT_EQ(no_pictures_message(), r.err);
	EXPECT_EQ(0, r.status);
	const std::string tail = summary_of("Webp= 0, Tga= 0");
	ASSERT_GE(r.out.size(), tail.size());
	EXPECT_EQ(tail, r.out.substr(r.out.size() - tail.size()));
	EXPECT_NE(std::string::npos, r.out.find("Catalogues the WebP and TGA pictures of a directory\n"));
	EXPECT_EQ(std::string::npos, r.out.find("A.GIF"));
}

TEST_F(kinds, an_unknown_kind_is_a_fault_of_the_command_line)
{
	const std::string name = built_name();
	const std::string labels = every_label();
	EXPECT_EQ(0u, labels.find("Gif, Pcx, Puz, Png, Jpeg, Webp, Heif, Avif, Tiff, Bmp, Ico, Psd, Jxl"));
	struct {
		std::vector<std::string> args;
		std::string kind;
	} cases[] = {
		{{"-k", "gif,jpg"}, "jpg"},
		{{"--kinds=gif,,pcx"}, ""},
		{{"-k", ""}, ""},
		{{"--kinds", "GIF ", "out.txt"}, "GIF "},
		{{"-k", "gif,x", "--help"}, "x"},  // read where it stands, before what follows
	};
	write_file(path("A.GIF"), gif_bytes(320, 200, 0xF7));
	for (const auto &c : cases) {
		SCOPED_TRACE(c.args[0]);
		run_result_t r = run_every_kind(dir, c.args);
		EXPECT_EQ(2, r.status);
		EXPECT_EQ("", r.out);
		EXPECT_EQ(name + ": unknown kind '" + c.kind + "'; the kinds are " + labels + "\nTry '" + name +
		              " --help'.\n",
		          r.err);
		EXPECT_FALSE(file_exists(path("out.txt")));
	}
	// A label's letters in any case, but no label's abbreviation.
	EXPECT_EQ(0, run_every_kind(dir, {"-k", "GiF"}).status);
	EXPECT_EQ(2, run_every_kind(dir, {"-k", "gi"}).status);
}
