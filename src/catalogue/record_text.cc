// The date and resolution texts of a record.
#include "record_text.h"

#include <cinttypes>
#include <cstdio>

#include "host/file_status.h"

void
date_text(char *text, size_t size, unsigned month, unsigned day, int64_t year)
{
	// A file system may hold a date before year 0 or after 9999: its year
	// is written whole, never wrapped or padded.
	if (year >= 0 && year <= 9999)
		snprintf(text, size, "%02u-%02u-%04" PRId64, month, day, year);
	else
		snprintf(text, size, "%02u-%02u-%" PRId64, month, day, year);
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
	snprintf(text, sizeof text, "%" PRId32 "x%" PRId32 "x%" PRIu64, r.Hres, r.Vres, r.Clrs);
}
