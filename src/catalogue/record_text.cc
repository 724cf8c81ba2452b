// The date and resolution texts of a record.
#include "record_text.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "host/file_status.h"

void
date_text(char *text, size_t size, unsigned month, unsigned day, int64_t year)
{
	// A file system may hold a date before year 0 or after 9999: its year
	// is written whole, never wrapped or padded. The usual date is made
	// digit by digit, a million of them costing no formatting.
	if (year >= 0 && year <= 9999 && month <= 99 && day <= 99 && size > 10) {
		char *t = text;
		*t++ = static_cast<char>('0' + month / 10);
		*t++ = static_cast<char>('0' + month % 10);
		*t++ = '-';
		*t++ = static_cast<char>('0' + day / 10);
		*t++ = static_cast<char>('0' + day % 10);
		*t++ = '-';
		unsigned y = static_cast<unsigned>(year);
		for (int d = 3; d >= 0; d--, y /= 10)
			t[d] = static_cast<char>('0' + y % 10);
		t[4] = '\0';
	} else if (year >= 0 && year <= 9999) {
		snprintf(text, size, "%02u-%02u-%04" PRId64, month, day, year);
	} else {
		snprintf(text, size, "%02u-%02u-%" PRId64, month, day, year);
	}
}

// Writes the decimal digits of v at to; returns the end.
static char *
put_decimal(char *to, uint64_t v)
{
	char digits[20];
	int n = 0;
	do {
		digits[n++] = static_cast<char>('0' + v % 10);
		v /= 10;
	} while (v != 0);
	while (n > 0)
		*to++ = digits[--n];
	return to;
}

void
record_date(const probe_result_t &r, char (&text)[record_text_size])
{
	file_date_t d = file_date(r.mtime);
	date_text(text, sizeof text, d.month, d.day, d.year);
}

void
record_resolution(const probe_result_t &r, char (&text)[record_text_size])
{
	// Each number takes at most 20 digits, so the text fits.
	char *t = put_decimal(text, static_cast<uint64_t>(r.Hres));
	*t++ = 'x';
	t = put_decimal(t, static_cast<uint64_t>(r.Vres));
	*t++ = 'x';
	t = put_decimal(t, r.Clrs);
	*t = '\0';
}

size_t
record_size(const probe_result_t &r, char (&text)[record_text_size])
{
	char digits[24];
	char *end = digits;
	if (r.filesize < 0)
		*end++ = '-';
	// The magnitude as unsigned: the most negative size has no positive.
	uint64_t v = r.filesize < 0 ? 0 - static_cast<uint64_t>(r.filesize) : static_cast<uint64_t>(r.filesize);
	end = put_decimal(end, v);
	size_t n = static_cast<size_t>(end - digits);
	size_t pad = n < 7 ? 7 - n : 0;
	memset(text, ' ', pad);
	memcpy(text + pad, digits, n);
	text[pad + n] = '\0';
	return pad + n;
}
