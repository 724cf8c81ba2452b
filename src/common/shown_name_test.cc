// Names on a terminal show nothing the terminal would obey; elsewhere they
// are written as they are.
#include <gtest/gtest.h>

#include "shown_name.h"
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
		{"U+001F, the last C0 control", "a\x1f.gif", "a?.gif"},
		{"space and tilde either side", " ~.gif", " ~.gif"},
		{"U+0080, the first C1 control", "a\xc2\x80.gif", "a?.gif"},
		{"U+009F, the last C1 control", "a\xc2\x9f.gif", "a?.gif"},
		{"U+00A0 after them", "a\xc2\xa0.gif", "a\xc2\xa0.gif"},
	};
	// Whichever stream is a terminal is made safe; any other keeps its bytes.
	const out_stream_t terminal = {nullptr, 1, true, true};
	// shown_name reads only the terminal flag of a stream, so none of these needs an open file
	// behind it.
	const out_stream_t piped = {nullptr, 1, false, true};
	const out_stream_t report = {nullptr, 3, false, false};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(c.want, shown_name(c.in, &terminal));
		EXPECT_EQ(c.in, shown_name(c.in, &piped));
		EXPECT_EQ(c.in, shown_name(c.in, &report));
	}
	// Off a terminal the name is returned before any decoding, so even a bare escape byte comes
	// through.
	EXPECT_EQ("a\x1b" "b", shown_name("a\x1b" "b", &piped));
}

// Characters that reorder the text after them or break its line are shown
// as "?" on a terminal, like the controls.
TEST(shown_name, terminal_masks_line_breaks_and_bidirectional_controls)
{
	// Each masked character here is one valid sequence and so leaves one "?": E2 80 AE decodes to
	// 0x202E, the end of the range 0x202A to 0x202E. The last three cases lie one code point
	// outside the masked ranges and catch a bound that is off by one.
	struct {
		const char *name, *in, *want;
	} cases[] = {
		{"right-to-left override U+202E", "evil\xe2\x80\xae" "fig.gif", "evil?fig.gif"},
		{"left-to-right embedding U+202A", "\xe2\x80\xaa" "a.gif", "?a.gif"},
		{"pop directional formatting U+202C", "a\xe2\x80\xac.gif", "a?.gif"},
		{"left-to-right mark U+200E", "a\xe2\x80\x8e.gif", "a?.gif"},
		{"right-to-left mark U+200F", "a\xe2\x80\x8f.gif", "a?.gif"},
		{"Arabic letter mark U+061C", "a\xd8\x9c.gif", "a?.gif"},
		{"line separator U+2028", "a\xe2\x80\xa8" "b.gif", "a?b.gif"},
		{"paragraph separator U+2029", "a\xe2\x80\xa9" "b.gif", "a?b.gif"},
		{"left-to-right isolate U+2066", "\xe2\x81\xa6" "a.gif", "?a.gif"},
		{"pop directional isolate U+2069", "a\xe2\x81\xa9.gif", "a?.gif"},
		{"zero width joiner U+200D stays", "a\xe2\x80\x8d" "b.gif", "a\xe2\x80\x8d" "b.gif"},
		{"U+2065 next to the isolates stays", "a\xe2\x81\xa5.gif", "a\xe2\x81\xa5.gif"},
		{"U+2027 next to the separators stays", "a\xe2\x80\xa7.gif", "a\xe2\x80\xa7.gif"},
		{"U+202F next to the overrides stays", "a\xe2\x80\xaf.gif", "a\xe2\x80\xaf.gif"},
	};
	const out_stream_t terminal = {nullptr, 1, true, true};
	const out_stream_t piped = {nullptr, 1, false, true};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(c.want, shown_name(c.in, &terminal));
		EXPECT_EQ(c.in, shown_name(c.in, &piped));
	}
}

TEST(shown_name, width_counts_the_columns_a_terminal_gives_each_character)
{
	// The names go to shown_width as they stand, without passing through shown_name first. Three
	// ideographs of two columns and the four of ".gif" make 10, though the name has 13 bytes. A
	// combining mark adds nothing, so "e" with its accent takes one column, as the precomposed
	// letter does.
	struct {
		const char *name, *shown;
		size_t want;
	} cases[] = {
		{"ASCII", "plain.gif", 9},
		{"precomposed e acute", "caf\xc3\xa9.gif", 8},
		{"e and a combining acute", "cafe\xcc\x81.gif", 8},
		{"CJK ideographs", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.gif", 10},
		{"fullwidth letter", "\xef\xbc\xa1.gif", 6},
		{"Hangul syllable", "\xea\xb0\x80.gif", 6},
		{"Hangul jamo: lead wide, vowel joins", "\xe1\x84\x80\xe1\x85\xa1", 2},
		{"emoji", "\xf0\x9f\x98\x80.gif", 6},
		{"emoji-like sign of one column", "\xf0\x9f\x96\xbc.gif", 5},
		{"zero width space", "a\xe2\x80\x8b" "b", 2},
		{"soft hyphen shows", "a\xc2\xad" "b", 3},
		{"masked bytes, one column each", "a??.gif", 7},
		{"ideograph of plane 2", "\xf0\xa0\x80\x80", 2},
		{"Hebrew point", "\xd7\x90\xd6\xb0", 1},
		{"spacing Devanagari vowel sign", "\xe0\xa4\x95\xe0\xa4\xbe", 2},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(c.want, shown_width(c.shown));
	}
}

// Padding a name to its column counts columns only where the terminal shows
// it; a file or pipe keeps padding by bytes.
TEST(shown_name, pad_counts_columns_on_the_terminal_and_bytes_elsewhere)
{
	// Both figures are what is left of 12. The name with the accented letter has 8 columns but 9
	// bytes, so 4 and 3; the three ideographs have 10 columns but 13 bytes, so 2 and 0. A name of
	// 15 columns gives 0, never a negative pad.
	struct {
		const char *name, *shown;
		int on_screen, in_file;
	} cases[] = {
		{"ASCII", "plain.gif", 3, 3},
		{"e acute", "caf\xc3\xa9.gif", 4, 3},
		{"CJK", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.gif", 2, 0},
		{"exactly 12 columns", "abcdefgh.gif", 0, 0},
		{"wider than the column", "a-long-name.gif", 0, 0},
		{"two ideographs", "\xe6\x97\xa5\xe6\x9c\xac.gif", 4, 2},
	};
	const out_stream_t terminal = {nullptr, 1, true, true};
	const out_stream_t redirected = {nullptr, 1, false, true};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(c.on_screen, shown_pad(c.shown, &terminal, 12));
		EXPECT_EQ(c.in_file, shown_pad(c.shown, &redirected, 12));
	}
}
