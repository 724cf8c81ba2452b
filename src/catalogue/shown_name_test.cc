// Names on a terminal show nothing the terminal would obey; elsewhere they
// are written as they are.
#include <gtest/gtest.h>

#include "catalogue.h"
#include "run_state.h"

TEST(shown_name, terminal_gets_question_marks_for_controls_and_bad_bytes)
{
	struct {
		const char *name, *in, *want;
	} cases[] = {
		{"plain", "CASTLE.GIF", "CASTLE.GIF"},
		{"escape and bell", "a\x1b[2Jb\x07.gif", "a?[2Jb?.gif"},
		{"delete", "x\x7f.gif", "x?.gif"},
		{"newline and CR", "a\nb\r.gif", "a?b?.gif"},
		{"printable UTF-8", "caf\xc3\xa9.gif", "caf\xc3\xa9.gif"},
		{"C1 control U+009B", "a\xc2\x9b" "1m.gif", "a?1m.gif"},
		{"lone continuation byte", "a\x80.gif", "a?.gif"},
		{"truncated sequence", "a\xe2\x82.gif", "a??.gif"},
		{"overlong slash", "\xc0\xaf.gif", "??.gif"},
		{"surrogate", "\xed\xa0\x80.gif", "???.gif"},
		{"four-byte emoji", "\xf0\x9f\x96\xbc.gif", "\xf0\x9f\x96\xbc.gif"},
		{"beyond U+10FFFF", "\xf4\x90\x80\x80", "????"},
	};
	FILE *report = tmpfile();
	ASSERT_NE(nullptr, report);
	for (bool out_terminal : {true, false}) {
		// Each standard stream is made safe when it is a terminal.
		screen_is_terminal = out_terminal;
		errors_are_terminal = !out_terminal;
		for (const auto &c : cases) {
			SCOPED_TRACE(std::string(c.name) + (out_terminal ? " on stdout" : " on stderr"));
			EXPECT_EQ(c.want, shown_name(c.in, out_terminal ? stdout : stderr));
			EXPECT_EQ(c.in, shown_name(c.in, out_terminal ? stderr : stdout));
			EXPECT_EQ(c.in, shown_name(c.in, report));  // a file: bytes unchanged
		}
	}
	fclose(report);
	screen_is_terminal = errors_are_terminal = false;
	EXPECT_EQ("a\x1b" "b", shown_name("a\x1b" "b", stdout));
}
