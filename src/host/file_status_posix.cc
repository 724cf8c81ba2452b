// File status through fstat, and the local date of a time through
// localtime_r, its offset from UTC remembered for the day, or the hour, it
// falls in.
#include "host/file_status.h"

#include <sys/stat.h>

#include <atomic>
#include <climits>
#include <cstddef>
#include <ctime>
#include <initializer_list>

static file_date_t civil_date(int64_t days);
static bool span_offset(std::atomic<uint64_t> *slots, int slots_log, int64_t span, int64_t seconds,
                        long *offset);
static size_t span_slot(uint64_t key, int slots_log);
static int span_known(const std::atomic<uint64_t> *slots, size_t slot, uint64_t key, long *offset);

// The offsets from UTC of the days and hours met, shared by every thread
// and kept without a lock: localtime_r takes one of the C library's for
// every date, and the rows of a large listing are made by many threads at
// once, their pictures' dates from thousands of days. A day (of UTC) whose
// first and last second have the same offset has it all through; most
// pictures' days are met many times where their hours are not. A day in
// which the clocks change is remembered as such, and its hours are looked
// up instead. An entry holds a span (a day or an hour) and its offset,
// (span + span_bias) << 24 | offset in 24 bits, or mixed_bits for a day in
// which the clocks change; 0 is no span.
constexpr int64_t span_bias = int64_t{1} << 39;  // spans within it either way are remembered
constexpr uint64_t mixed_bits = 0x800000;        // an offset the 24 bits never hold
constexpr int day_slots_log = 15;
constexpr int hour_slots_log = 16;
alignas(64) static std::atomic<uint64_t> day_slots[size_t{1} << day_slots_log];
alignas(64) static std::atomic<uint64_t> hour_slots[size_t{1} << hour_slots_log];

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

// The slot of the span of key among 2^slots_log: spans come a day or a week
// apart as often as one apart, so every bit of the key is mixed into it. A
// span is looked for in the four slots of one cache line its slot is among.
static size_t
span_slot(uint64_t key, int slots_log)
{
	uint64_t x = key;
	x ^= x >> 33;
	x *= 0xFF51AFD7ED558CCDu;
	x ^= x >> 33;
	x *= 0xC4CEB9FE1A85EC53u;
	x ^= x >> 33;
	return static_cast<size_t>(x >> (64 - slots_log));
}

// Looks for the span of key in the four slots of one cache line that slot
// is among: 1 with its offset, 0 for one in which the clocks change, -1
// when it is not there.
static int
span_known(const std::atomic<uint64_t> *slots, size_t slot, uint64_t key, long *offset)
{
	for (size_t s : {slot, slot ^ 1, slot ^ 2, slot ^ 3}) {
		uint64_t e = slots[s].load(std::memory_order_relaxed);
		if (e >> 24 != key)
			continue;
		if ((e & 0xFFFFFF) == mixed_bits)
			return 0;
		// The offset's 24 bits, sign extended.
		*offset = static_cast<long>(static_cast<int32_t>(static_cast<uint32_t>(e << 8)) >> 8);
		return 1;
	}
	return -1;
}

// The offset from UTC of every second of span number span, of seconds
// seconds each, when its first and last second have the same (no change of
// the clocks inside it): remembered in slots, or asked of localtime_r and
// remembered. Returns false when they differ.
static bool
span_offset(std::atomic<uint64_t> *slots, int slots_log, int64_t span, int64_t seconds, long *offset)
{
	bool kept = span > -span_bias && span < span_bias;
	uint64_t key = static_cast<uint64_t>(span + span_bias);
	size_t slot = span_slot(key, slots_log);
	if (kept) {
		int known = span_known(slots, slot, key, offset);
		if (known >= 0)
			return known == 1;
	}
	struct tm first, last;
	time_t a = static_cast<time_t>(span * seconds);
	time_t b = static_cast<time_t>(span * seconds + seconds - 1);
	if (localtime_r(&a, &first) == nullptr || localtime_r(&b, &last) == nullptr)
		return false;
	bool same = first.tm_gmtoff == last.tm_gmtoff;
	bool fits = first.tm_gmtoff > -(1 << 23) && first.tm_gmtoff < (1 << 23);
	if (kept && (fits || !same)) {
		// An empty slot of the four, else the span's own.
		for (size_t s : {slot, slot ^ 1, slot ^ 2, slot ^ 3}) {
			if (slots[s].load(std::memory_order_relaxed) == 0) {
				slot = s;
				break;
			}
		}
		uint64_t bits = same ? static_cast<uint64_t>(first.tm_gmtoff) & 0xFFFFFF : mixed_bits;
		slots[slot].store(key << 24 | bits, std::memory_order_relaxed);
	}
	if (!same)
		return false;
	*offset = first.tm_gmtoff;
	return true;
}

void
file_date_forget()
{
	for (std::atomic<uint64_t> &slot : day_slots)
		slot.store(0, std::memory_order_relaxed);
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
	// Every page of the days' slots is made once, by the first thread to
	// ask for a date, before the others do: threads that fault in the same
	// pages at once queue on one lock of the kernel's.
	static const bool days_made = [] {
		for (std::atomic<uint64_t> &slot : day_slots)
			slot.store(0, std::memory_order_relaxed);
		return true;
	}();
	(void)days_made;
	// Times within a day of the ends of time, where the hour's arithmetic
	// would overflow, are asked of localtime_r alone, as are those of an
	// hour in which the clocks change.
	constexpr int64_t margin = 2 * 86400;
	bool extreme = t > INT64_MAX - margin || t < INT64_MIN + margin;
	long offset = 0;
	if (extreme ||
	    (!span_offset(day_slots, day_slots_log, t >= 0 ? t / 86400 : (t - 86399) / 86400, 86400, &offset) &&
	     !span_offset(hour_slots, hour_slots_log, t >= 0 ? t / 3600 : (t - 3599) / 3600, 3600, &offset))) {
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
