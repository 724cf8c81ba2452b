// File status through fstat, with the date on the local calendar.
#include "host/file_status.h"

#include <sys/stat.h>

#include <ctime>

int
file_status(int fd, file_status_t *st)
{
	struct stat sb;
	if (fstat(fd, &sb) != 0)
		return -1;
	st->regular = S_ISREG(sb.st_mode);
	st->size = sb.st_size;
	// localtime_r, unlike localtime, need not read TZ or the zone files:
	// tzset does, once, before the first date, and every date after it
	// uses what it found.
	static const bool zone_read = (tzset(), true);
	(void)zone_read;
	struct tm tm;
	time_t t = sb.st_mtim.tv_sec;
	if (localtime_r(&t, &tm) == nullptr) {
		st->date = {0, 0, 0};
	} else {
		st->date.month = static_cast<unsigned>(tm.tm_mon + 1);
		st->date.day = static_cast<unsigned>(tm.tm_mday);
		st->date.year = int64_t{tm.tm_year} + 1900;
	}
	return 0;
}
