// Answers to the questions of several runs from one standard input: each
// run takes the bytes of its keys and lines and no more, whether the input
// is a file (read ahead and sought back) or a pipe (read a byte at a time),
// so the next run, and whatever reads after it, starts where it stopped.
#include <string>

#include "fixture.h"
#include "run.h"

namespace {

using answers = piclog_dir;

const std::string castle_gif = gif_bytes(320, 200, 0xF7) + std::string(900 - 14, 'x');
const pic_t castle = {"CASTLE.GIF", "320x200x256", 900};

}  // namespace

TEST_F(answers, two_runs_answer_from_one_input_and_leave_the_rest)
{
	write_file(path("CASTLE.GIF"), castle_gif);
	// The first run overwrites a.txt; the second passes over the line end
	// that is no answer, keeps b.txt and takes a new name; cat gets the rest.
	const std::string input = "y\nnfresh.txt\nthe rest\n";
	struct {
		const char *name;
		std::string script;
		std::string input;  // on a pipe
	} cases[] = {
		{"a file", "exec < answers.in; \"$PICLOG\" -k gif,pcx,puz a.txt && \"$PICLOG\" -k gif,pcx,puz b.txt && cat > rest.out", ""},
		{"a pipe", "\"$PICLOG\" -k gif,pcx,puz a.txt && \"$PICLOG\" -k gif,pcx,puz b.txt && cat > rest.out", input},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		write_file(path("answers.in"), input);
		write_file(path("a.txt"), "old a");
		write_file(path("b.txt"), "old b");
		run_t how;
		how.binary = "/bin/sh";
		how.args = {"-c", c.script};
		how.input = c.input;
		how.env.push_back(std::string("PICLOG=") + program_path());
		run_result_t r = run_program(dir, how);
		EXPECT_EQ(0, r.status) << r.err;
		EXPECT_EQ(overwrite_question() + overwrite_answered() + overwrite_question() + new_name_prompt(),
		          r.err);
		const std::string body_of = heading(in_report) + body(in_report, {castle});
		EXPECT_EQ(body_of + report_summary(1, 0, 0, "a.txt", in_report), read_file(path("a.txt")));
		EXPECT_EQ("old b", read_file(path("b.txt")));
		EXPECT_EQ(body_of + report_summary(1, 0, 0, "fresh.txt", in_report), read_file(path("fresh.txt")));
		EXPECT_EQ("the rest\n", read_file(path("rest.out")));
		for (const char *name : {"a.txt", "b.txt", "fresh.txt", "rest.out"})
			std::remove(path(name).c_str());
	}
}
