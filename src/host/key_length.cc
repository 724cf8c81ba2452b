// Where one key ends in the bytes a keyboard sends: the part of the key read
// that needs no terminal, so that it can be tested on bytes alone.
#include "host/key_read.h"
#include "host/utf8.h"

static constexpr unsigned char esc = 0x1B;

static size_t char_length(const unsigned char *bytes, size_t n, bool whole);
static size_t escape_length(const unsigned char *bytes, size_t n, bool whole);

// One UTF-8 character, or a byte that starts none. A character cut short by
// a byte that cannot continue it ends before that byte; one that the bytes
// read so far end inside waits for the rest, unless they are whole.
static size_t
char_length(const unsigned char *bytes, size_t n, bool whole)
{
	bool complete;
	size_t len = utf8_char_length(bytes, n, &complete);
	if (!complete && len == n && !whole)
		return 0;
	return len;
}

// An escape sequence, ESC first. A control sequence (ESC [) runs through
// its parameter and intermediate bytes (0x20 to 0x3F) to a final byte (0x40
// to 0x7E); the Linux console's function keys F1 to F5 are ESC [ [ and a
// letter. ESC O takes one byte more. ESC before any other key is that key
// with Alt held.
static size_t
escape_length(const unsigned char *bytes, size_t n, bool whole)
{
	if (n == 1)
		return whole ? 1 : 0;
	if (bytes[1] == '[') {
		if (n == 2)
			return whole ? 2 : 0;
		if (bytes[2] == '[')
			return n >= 4 ? 4 : whole ? n : 0;
		for (size_t i = 2; i < n; i++) {
			if (bytes[i] >= 0x40 && bytes[i] <= 0x7E)
				return i + 1;
			if (bytes[i] < 0x20 || bytes[i] > 0x3F)
				return i;  // no sequence after all: it ends before the stray byte
		}
		return whole ? n : 0;
	}
	if (bytes[1] == 'O')
		return n >= 3 ? 3 : whole ? 2 : 0;
	if (bytes[1] == esc)
		return 1;  // two presses of Esc
	size_t rest = char_length(bytes + 1, n - 1, whole);
	return rest == 0 ? 0 : 1 + rest;
}

size_t
key_read_length(const unsigned char *bytes, size_t n, bool whole)
{
	if (n == 0)
		return 0;
	if (bytes[0] == esc)
		return escape_length(bytes, n, whole);
	return char_length(bytes, n, whole);
}
