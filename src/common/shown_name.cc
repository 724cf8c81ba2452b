// How a file name appears where it is written: whole in a file or pipe, and
// on a terminal with nothing in it that the terminal would obey, and the
// columns and screen lines it takes there.
#include <algorithm>

#include "shown_name.h"

#include "host/utf8.h"

static size_t utf8_length(const unsigned char *p, size_t left, uint32_t *code);
static bool is_masked(uint32_t code);

// Length of the valid UTF-8 sequence at p (left bytes remain), with its code
// point in code; 0 when p does not start one. Overlong forms, surrogates and
// code points above U+10FFFF are not valid.
static size_t
utf8_length(const unsigned char *p, size_t left, uint32_t *code)
{
	if (p[0] < 0x80) {
		*code = p[0];
		return 1;
	}
	bool whole;
	size_t len = utf8_char_length(p, left, &whole);
	if (!whole || len == 1)
		return 0;
	static const uint32_t lead_bits[] = {0, 0, 0x1F, 0x0F, 0x07};
	static const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
	*code = p[0] & lead_bits[len];
	for (size_t i = 1; i < len; i++)
		*code = *code << 6 | (p[i] & 0x3F);
	if (*code < least[len] || *code > 0x10FFFF || (*code >= 0xD800 && *code <= 0xDFFF))
		return 0;
	return len;
}

// Code points a terminal would obey rather than show: the C0 and C1
// controls and DEL, the line and paragraph separators, and the bidirectional
// marks, embeddings, overrides and isolates that reorder what follows them.
static bool
is_masked(uint32_t code)
{
	return code < 0x20 || code == 0x7F || (code >= 0x80 && code <= 0x9F) || code == 0x061C ||
	       code == 0x200E || code == 0x200F || code == 0x2028 || code == 0x2029 ||
	       (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
}

std::string
shown_name(const std::string &name, const out_stream_t *out)
{
	if (!out->terminal)
		return name;
	std::string shown;
	shown.reserve(name.size());
	const unsigned char *p = reinterpret_cast<const unsigned char *>(name.data());
	size_t left = name.size();
	while (left > 0) {
		uint32_t code;
		size_t len = utf8_length(p, left, &code);
		if (len == 0) {
			shown += '?';
			len = 1;
		} else if (is_masked(code)) {
			shown += '?';
		} else {
			shown.append(reinterpret_cast<const char *>(p), len);
		}
		p += len;
		left -= len;
	}
	return shown;
}

size_t
shown_width(const std::string &shown)
{
	const unsigned char *p = reinterpret_cast<const unsigned char *>(shown.data());
	size_t left = shown.size(), columns = 0;
	while (left > 0) {
		uint32_t code;
		size_t len = utf8_length(p, left, &code);
		if (len == 0) {  // not made by shown_name: a byte a column
			columns++;
			len = 1;
		} else {
			columns += static_cast<size_t>(column_width(code));
		}
		p += len;
		left -= len;
	}
	return columns;
}

int
shown_pad(const std::string &shown, const out_stream_t *out, int columns)
{
	size_t taken = out->terminal ? shown_width(shown) : shown.size();
	return taken >= static_cast<size_t>(columns) ? 0 : columns - static_cast<int>(taken);
}

int
screen_lines(const std::string &shown, int columns)
{
	if (columns < 1)
		columns = 1;
	const unsigned char *p = reinterpret_cast<const unsigned char *>(shown.data());
	size_t left = shown.size();
	int lines = 1, column = 0;  // column: where the next character goes; columns when the line is full
	while (left > 0) {
		uint32_t code;
		size_t len = utf8_length(p, left, &code);
		if (len == 0) {  // not made by shown_name: a byte a column
			code = '?';
			len = 1;
		}
		int width = column_width(code);
		p += len;
		left -= len;
		if (code == '\t') {
			// A tab stops at the last column, as terminals have it.
			if (column < columns - 1)
				column = std::min((column / 8 + 1) * 8, columns - 1);
			continue;
		}
		if (width == 0)
			continue;
		if (column + width > columns) {
			lines++;
			column = 0;
		}
		column += width;
	}
	return lines;
}
