// Where one key ends in what the keyboard sends.
#include <gtest/gtest.h>

#include <cstring>

#include "host/key_read.h"

// Checks key_read_length on byte strings, first with a complete key at the front, then with a key
// cut short. The y that ends most strings of the first test belongs to the next key and must not
// be counted.
TEST(key_read_length, one_key_of_each_kind_whole_before_what_follows)
{
	// For example, E6 promises three bytes but y cannot continue it, so the key is the two bytes
	// before y.
	struct {
		const char *name, *bytes;
		size_t want;
	} cases[] = {
		{"a letter", "xy", 1},
		{"Enter", "\ny", 1},
		{"two-byte character", "\xc3\xa9y", 2},
		{"three-byte character", "\xe6\x97\xa5y", 3},
		{"four-byte character", "\xf0\x9f\x96\xbcy", 4},
		{"character cut by an ASCII byte", "\xe6\x97y", 2},
		{"lone continuation byte", "\x80y", 1},
		{"byte that starts no character", "\xffy", 1},
		{"Up", "\x1b[Ay", 3},
		{"F5 with parameters", "\x1b[15~y", 5},
		{"Ctrl-Up", "\x1b[1;5Ay", 6},
		{"F1 of the Linux console", "\x1b[[Ay", 4},
		{"F1 as ESC O", "\x1bOPy", 3},
		{"Up in application mode", "\x1bOAy", 3},
		{"Alt-x", "\x1bxy", 2},
		{"Alt-e acute", "\x1b\xc3\xa9y", 3},
		{"Alt-[ then a control byte", "\x1b[\x01y", 2},
		{"two presses of Esc", "\x1b\x1b[A", 1},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		const unsigned char *b = reinterpret_cast<const unsigned char *>(c.bytes);
		size_t n = strlen(c.bytes);
		EXPECT_EQ(c.want, key_read_length(b, n, false));
		// A complete key has the same length whether or not more bytes may come.
		EXPECT_EQ(c.want, key_read_length(b, n, true));  // nothing more to wait for
	}
}

// A key cut short waits for more bytes; once none will come, what there is
// makes one key.
TEST(key_read_length, a_key_begun_waits_for_the_rest_or_is_taken_as_it_is)
{
	// With half a character after ESC, the 0 for the character must make the whole key 0, not 1.
	struct {
		const char *name, *bytes;
	} cases[] = {
		{"Esc", "\x1b"},
		{"ESC [", "\x1b["},
		{"ESC [ and a parameter", "\x1b[1;"},
		{"ESC [ [", "\x1b[["},
		{"ESC O", "\x1bO"},
		{"first byte of e acute", "\xc3"},
		{"two bytes of a three-byte character", "\xe6\x97"},
		{"Alt and half a character", "\x1b\xc3"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		const unsigned char *b = reinterpret_cast<const unsigned char *>(c.bytes);
		size_t n = strlen(c.bytes);
		EXPECT_EQ(0u, key_read_length(b, n, false));
		EXPECT_EQ(n, key_read_length(b, n, true));
	}
	// A count of 0 returns before the pointer is read, so null is allowed here.
	EXPECT_EQ(0u, key_read_length(nullptr, 0, true));
}
