// File status through fstat, and the local date of a time through
// localtime_r, remembered for the hour it falls in.
#include "host/file_status.h"

#include <sys/stat.h>

#include <climits>
#include <ctime>

static file_date_t civil_date(int64_t days);

int
file_status(int fd, file_status_t *st)
{
	struct stat sb;
	if (fstat(fd, &sb) != 0)
		return -1;
	st->regular = S_ISREG(sb.st_mode);
	st->size = sb.st_size;
	st->mtime = sb.st_mtim.tv_sec;
	return 0;
}

// The date days after 1970-01-01 on the proleptic Gregorian calendar, as
// localtime_r counts it.
static file_date_t
civil_date(int64_t days)
{
	// Eras of 400 years, each 146097 days, counted from 0000-03-01.
	int64_t z = days + 719468;
	int64_t era = (z >= 0 ? z : z - 146096) / 146097;
	int64_t doe = z - era * 146097;
	int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
	int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
	int64_t mp = (5 * doy + 2) / 153;
	unsigned day = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
	unsigned month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
	int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
	return {month, day, year};
}

file_date_t
file_date(int64_t t)
{
	// localtime_r, unlike localtime, need not read TZ or the zone files:
	// tzset does, once, before the first date, and every date after it
	// uses what it found.
	static const bool zone_read = (tzset(), true);
	(void)zone_read;
	// localtime_r takes a lock of the C library's for every date, and
	// pictures come in hundreds of thousands, mostly from a few hours. The
	// offset from UTC of the hour t falls in is remembered, when it is the
	// same at the hour's first and last second (no change of the clocks
	// inside it), and the dates of that hour are reckoned from it.
	static thread_local int64_t hour = INT64_MIN;
	static thread_local long offset = 0;
	// Times within a day of the ends of time, where the hour's arithmetic
	// would overflow, are asked of localtime_r alone.
	constexpr int64_t margin = 2 * 86400;
	bool extreme = t > INT64_MAX - margin || t < INT64_MIN + margin;
	int64_t h = extreme ? INT64_MIN : t >= 0 ? t / 3600 : (t - 3599) / 3600;
	if (extreme || h != hour) {
		struct tm first, last;
		time_t a = static_cast<time_t>(extreme ? 0 : h * 3600);
		time_t b = static_cast<time_t>(extreme ? 0 : h * 3600 + 3599);
		if (extreme || localtime_r(&a, &first) == nullptr || localtime_r(&b, &last) == nullptr ||
		    first.tm_gmtoff != last.tm_gmtoff) {
			struct tm tm;
			time_t tt = static_cast<time_t>(t);
			if (localtime_r(&tt, &tm) == nullptr)
				return {0, 0, 0};
			return {static_cast<unsigned>(tm.tm_mon + 1), static_cast<unsigned>(tm.tm_mday),
			        int64_t{tm.tm_year} + 1900};
		}
		hour = h;
		offset = first.tm_gmtoff;
	}
	int64_t local = t + offset;
	return civil_date(local >= 0 ? local / 86400 : (local - 86399) / 86400);
}
