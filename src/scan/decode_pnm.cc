// The PNM and PAM decoder: the text header of P1 to P6 (width, height and,
// but for the bitmaps, maxval, between whitespace and comments) and P7's
// header lines up to ENDHDR.
#include "scan/headers.h"

#include <cstring>

// The kind's head is 4 KiB, so that a header in the first 4 KiB, however
// long its comments, is one read. Past the head the header is read on, a
// window of pnm_window bytes a jump, for as long as the picture's jumps
// last; a header longer than that is invalid.
constexpr size_t pnm_window = 4096;

// The header's bytes one at a time, from the head and then from the windows
// read after it.
struct pnm_cursor_t {
	picture_bytes_t *pic;
	const unsigned char *bytes;       // the window now read: the head, then window
	size_t len;                       // bytes in it
	uint64_t base;                    // its offset in the file
	size_t at;                        // the next byte's place in it
	unsigned char window[pnm_window]; // the bytes of the last jump
};

// Longest keyword and tuple type told apart; longer ones are read and matched
// against nothing.
constexpr size_t pnm_word_most = 32;

// What P7's header lines say.
struct pam_fields_t {
	uint64_t width, height, depth, maxval;  // UINT64_MAX until their line is read
	char tupltype[pnm_word_most + 1];       // the last TUPLTYPE line's value, "" without one
};

static int pnm_next(pnm_cursor_t *c);
static void pnm_back(pnm_cursor_t *c);
static bool pnm_is_space(int ch);
static int pnm_skip_separators(pnm_cursor_t *c);
static int pnm_number(pnm_cursor_t *c, uint64_t most, uint64_t *value);
static int pnm_skip_blanks(pnm_cursor_t *c);
static bool pnm_is_keyword_byte(int ch);
static int pnm_word(pnm_cursor_t *c, bool keyword, char *word);
static int decode_pnm_fields(pnm_cursor_t *c, int type, picture_values_t *values);
static int decode_pam_lines(pnm_cursor_t *c, picture_values_t *values);
static int pam_line(pnm_cursor_t *c, pam_fields_t *f);
static int bits_of(uint64_t maxval);

int
decode_pnm(picture_bytes_t *pic, picture_values_t *values)
{
	pnm_cursor_t c;
	c.pic = pic;
	c.bytes = pic->head;
	c.len = pic->head_len;
	c.base = 0;
	c.at = 0;
	if (pnm_next(&c) != 'P')
		return -1;
	int type = pnm_next(&c) - '0';
	if (type < 1 || type > 7)
		return -1;
	if (type == 7)
		return decode_pam_lines(&c, values);
	return decode_pnm_fields(&c, type, values);
}

// The next byte of the header, or -1 at the end of the file or when the
// window after it cannot be read.
static int
pnm_next(pnm_cursor_t *c)
{
	if (c->at == c->len) {
		uint64_t offset = c->base + c->len;
		if (offset >= c->pic->size)
			return -1;
		uint64_t left = c->pic->size - offset;
		size_t len = left < pnm_window ? static_cast<size_t>(left) : pnm_window;
		if (picture_read(c->pic, offset, c->window, len) != 0)
			return -1;
		c->bytes = c->window;
		c->len = len;
		c->base = offset;
		c->at = 0;
	}
	return c->bytes[c->at++];
}

// Puts back the byte pnm_next gave last; it is always in the window.
static void
pnm_back(pnm_cursor_t *c)
{
	c->at--;
}

static bool
pnm_is_space(int ch)
{
	return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r';
}

// Skips whitespace and comments, which run from '#' to the end of the line;
// returns how many bytes it skipped, or -1 at the file's end.
static int
pnm_skip_separators(pnm_cursor_t *c)
{
	int skipped = 0;
	for (;;) {
		int ch = pnm_next(c);
		if (ch < 0)
			return -1;
		if (ch == '#') {
			while (ch != '\n' && ch != '\r') {
				ch = pnm_next(c);
				if (ch < 0)
					return -1;
			}
		} else if (!pnm_is_space(ch)) {
			pnm_back(c);
			return skipped;
		}
		skipped++;
	}
}

// A decimal number of at least one digit and at most most; 0, or -1. The
// byte after it is left to be read, unless the file ends there.
static int
pnm_number(pnm_cursor_t *c, uint64_t most, uint64_t *value)
{
	uint64_t v = 0;
	int digits = 0;
	for (;;) {
		int ch = pnm_next(c);
		if (ch < '0' || ch > '9') {
			if (ch >= 0)
				pnm_back(c);
			break;
		}
		v = v * 10 + static_cast<unsigned>(ch - '0');
		if (v > most)
			return -1;
		digits++;
	}
	*value = v;
	return digits > 0 ? 0 : -1;
}

// P1 to P6: width, height and maxval, each after whitespace or a comment,
// then the one whitespace byte that ends the header.
static int
decode_pnm_fields(pnm_cursor_t *c, int type, picture_values_t *values)
{
	bool bitmap = type == 1 || type == 4;
	uint64_t width, height, maxval = 1;
	if (pnm_skip_separators(c) <= 0 || pnm_number(c, UINT32_MAX, &width) != 0)
		return -1;
	if (pnm_skip_separators(c) <= 0 || pnm_number(c, UINT32_MAX, &height) != 0)
		return -1;
	if (!bitmap && (pnm_skip_separators(c) <= 0 || pnm_number(c, 65535, &maxval) != 0 || maxval == 0))
		return -1;
	if (!pnm_is_space(pnm_next(c)))
		return -1;
	int bits = bitmap ? 1 : bits_of(maxval);
	if (type == 3 || type == 6)
		bits *= 3;
	values->width = static_cast<uint32_t>(width);
	values->height = static_cast<uint32_t>(height);
	values->colours = expo(2, bits);
	return 1;
}

// P7: after the line of its magic number, lines of a keyword and its value,
// comment lines and blank ones, up to ENDHDR. WIDTH, HEIGHT, DEPTH and
// MAXVAL must each be given.
static int
decode_pam_lines(pnm_cursor_t *c, picture_values_t *values)
{
	if (pnm_skip_blanks(c) < 0 || pnm_next(c) != '\n')
		return -1;
	pam_fields_t f;
	f.width = f.height = f.depth = f.maxval = UINT64_MAX;
	f.tupltype[0] = '\0';
	int line;
	// Each line read takes at least a byte, and the reads end with the file
	// or the jumps.
	while ((line = pam_line(c, &f)) == 0)
		;
	if (line < 0 || f.width == UINT64_MAX || f.height == UINT64_MAX || f.depth == UINT64_MAX ||
	    f.maxval == UINT64_MAX || f.depth == 0 || f.maxval == 0)
		return -1;
	// The tuple types the kind defines name their colour channels; alpha is
	// not counted. Any other type, or none, counts every channel.
	uint64_t b = static_cast<uint64_t>(bits_of(f.maxval));
	uint64_t bits = f.depth * b;
	if (strcmp(f.tupltype, "BLACKANDWHITE") == 0 || strcmp(f.tupltype, "BLACKANDWHITE_ALPHA") == 0)
		bits = 1;
	else if (strcmp(f.tupltype, "GRAYSCALE") == 0 || strcmp(f.tupltype, "GRAYSCALE_ALPHA") == 0)
		bits = b;
	else if (strcmp(f.tupltype, "RGB") == 0 || strcmp(f.tupltype, "RGB_ALPHA") == 0)
		bits = 3 * b;
	values->width = static_cast<uint32_t>(f.width);
	values->height = static_cast<uint32_t>(f.height);
	values->colours = bits >= 64 ? 0 : expo(2, static_cast<int>(bits));
	return 1;
}

// Skips spaces, tabs and carriage returns within a line; the count, or -1
// at the file's end.
static int
pnm_skip_blanks(pnm_cursor_t *c)
{
	int skipped = 0;
	for (;;) {
		int ch = pnm_next(c);
		if (ch < 0)
			return -1;
		if (ch != ' ' && ch != '\t' && ch != '\r') {
			pnm_back(c);
			return skipped;
		}
		skipped++;
	}
}

static bool
pnm_is_keyword_byte(int ch)
{
	return ch >= 'A' && ch <= 'Z';
}

// A keyword, or with keyword false the rest of the line less its trailing
// blanks, into word: up to pnm_word_most bytes are kept, and a longer run
// is cut to "" and so names nothing. Returns the run's length.
static int
pnm_word(pnm_cursor_t *c, bool keyword, char *word)
{
	size_t n = 0;
	size_t kept = 0;
	for (;;) {
		int ch = pnm_next(c);
		bool fits = keyword ? pnm_is_keyword_byte(ch) : ch >= 0 && ch != '\n';
		if (!fits) {
			if (ch >= 0)
				pnm_back(c);
			break;
		}
		if (n < pnm_word_most)
			word[n] = static_cast<char>(ch);
		n++;
		if (ch != ' ' && ch != '\t' && ch != '\r')
			kept = n;
	}
	word[kept <= pnm_word_most ? kept : 0] = '\0';
	return static_cast<int>(kept);
}

// One header line of P7: 0 when it was read, 1 for ENDHDR, -1 for a line
// the kind has not, or the file's end before ENDHDR's line ends.
static int
pam_line(pnm_cursor_t *c, pam_fields_t *f)
{
	if (pnm_skip_blanks(c) < 0)
		return -1;
	int ch = pnm_next(c);
	if (ch == '\n')
		return 0;
	if (ch == '#') {
		while (ch != '\n') {
			ch = pnm_next(c);
			if (ch < 0)
				return -1;
		}
		return 0;
	}
	if (ch < 0)
		return -1;
	pnm_back(c);
	char key[pnm_word_most + 1];
	if (pnm_word(c, true, key) == 0)
		return -1;
	int result = 0;
	if (strcmp(key, "ENDHDR") == 0) {
		result = 1;
	} else if (strcmp(key, "TUPLTYPE") == 0) {
		// The last TUPLTYPE line is the one that counts.
		if (pnm_skip_blanks(c) <= 0 || pnm_word(c, false, f->tupltype) == 0)
			return -1;
	} else {
		uint64_t *field = strcmp(key, "WIDTH") == 0    ? &f->width
		                  : strcmp(key, "HEIGHT") == 0 ? &f->height
		                  : strcmp(key, "DEPTH") == 0  ? &f->depth
		                  : strcmp(key, "MAXVAL") == 0 ? &f->maxval
		                                               : nullptr;
		uint64_t most = field == &f->maxval ? 65535 : UINT32_MAX;
		if (field == nullptr || pnm_skip_blanks(c) <= 0 || pnm_number(c, most, field) != 0)
			return -1;
	}
	if (pnm_skip_blanks(c) < 0 || pnm_next(c) != '\n')
		return -1;
	return result;
}

// The bits that hold maxval: 8 for 255, 10 for 1000, 16 for 65535.
static int
bits_of(uint64_t maxval)
{
	int bits = 0;
	for (; maxval != 0; maxval >>= 1)
		bits++;
	return bits;
}
