// File status through fstat, and the local date of a time through
// localtime_r, its offset from UTC remembered for the hour it falls in.
#include "host/file_status.h"

#include <sys/stat.h>

#include <atomic>
#include <climits>
#include <cstddef>
#include <ctime>
#include <initializer_list>

static file_date_t civil_date(int64_t days);
static bool hour_offset(int64_t hour, long *offset);

// The offsets from UTC of the hours met, shared by every thread and kept
// without a lock: localtime_r takes one of the C library's for every date,
// and the rows of a large listing are made by many threads at once, their
// pictures' dates from thousands of hours. An entry holds an hour and its
// offset, (hour + hour_bias) << 24 | offset in 24 bits; 0 is no hour.
constexpr int64_t hour_bias = int64_t{1} << 39;  // hours within it either way are remembered
constexpr int hour_slots_log = 16;
static std::atomic<uint64_t> hour_slots[size_t{1} << hour_slots_log];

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

// The offset from UTC of every second of the hour, when its first and last
// second have the same (no change of the clocks inside it): remembered, or
// asked of localtime_r and remembered. Returns false when they differ.
static bool
hour_offset(int64_t hour, long *offset)
{
	bool kept = hour > -hour_bias && hour < hour_bias;
	uint64_t key = static_cast<uint64_t>(hour + hour_bias);
	// Hours come a day or a week apart as often as one apart: every bit of
	// the key is mixed into the slot. An hour is looked for in its slot and
	// the one beside it.
	uint64_t x = key;
	x ^= x >> 33;
	x *= 0xFF51AFD7ED558CCDu;
	x ^= x >> 33;
	x *= 0xC4CEB9FE1A85EC53u;
	x ^= x >> 33;
	size_t slot = static_cast<size_t>(x >> (64 - hour_slots_log));
	if (kept) {
		for (size_t s : {slot, slot ^ 1}) {
			uint64_t e = hour_slots[s].load(std::memory_order_relaxed);
			if (e >> 24 == key) {
				// The offset's 24 bits, sign extended.
				*offset = static_cast<long>(static_cast<int32_t>(static_cast<uint32_t>(e << 8)) >> 8);
				return true;
			}
		}
	}
	struct tm first, last;
	time_t a = static_cast<time_t>(hour * 3600);
	time_t b = static_cast<time_t>(hour * 3600 + 3599);
	if (localtime_r(&a, &first) == nullptr || localtime_r(&b, &last) == nullptr ||
	    first.tm_gmtoff != last.tm_gmtoff)
		return false;
	*offset = first.tm_gmtoff;
	if (kept && first.tm_gmtoff > -(1 << 23) && first.tm_gmtoff < (1 << 23)) {
		// An empty slot of the two, else the hour's own.
		if (hour_slots[slot].load(std::memory_order_relaxed) != 0 &&
		    hour_slots[slot ^ 1].load(std::memory_order_relaxed) == 0)
			slot ^= 1;
		hour_slots[slot].store(key << 24 | (static_cast<uint64_t>(first.tm_gmtoff) & 0xFFFFFF),
		                       std::memory_order_relaxed);
	}
	return true;
}

void
file_date_forget()
{
	for (std::atomic<uint64_t> &slot : hour_slots)
		slot.store(0, std::memory_order_relaxed);
}

file_date_t
file_date(int64_t t)
{
	// localtime_r, unlike localtime, need not read TZ or the zone files:
	// tzset does, once, before the first date, and every date after it
	// uses what it found.
	static const bool zone_read = (tzset(), true);
	(void)zone_read;
	// Times within a day of the ends of time, where the hour's arithmetic
	// would overflow, are asked of localtime_r alone, as are those of an
	// hour in which the clocks change.
	constexpr int64_t margin = 2 * 86400;
	bool extreme = t > INT64_MAX - margin || t < INT64_MIN + margin;
	long offset = 0;
	if (extreme || !hour_offset(t >= 0 ? t / 3600 : (t - 3599) / 3600, &offset)) {
		struct tm tm;
		time_t tt = static_cast<time_t>(t);
		if (localtime_r(&tt, &tm) == nullptr)
			return {0, 0, 0};
		return {static_cast<unsigned>(tm.tm_mon + 1), static_cast<unsigned>(tm.tm_mday),
		        int64_t{tm.tm_year} + 1900};
	}
	int64_t local = t + offset;
	return civil_date(local >= 0 ? local / 86400 : (local - 86399) / 86400);
}
