// The local date of a time, reckoned from the hour's remembered offset, is
// the date localtime_r gives, to threads dating at once, in zones with and without changes of the
// clocks, with offsets of whole, half and odd hours, and across the
// changes themselves.
#include "host/file_status.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

namespace {

// How many of times t = first, first + step, ... (count of them) the
// procedure dates otherwise than localtime_r, in the zone tz; the first
// such time in *example. Four threads date them at once, each every fourth,
// sharing the offsets remembered.
long
disagreements(const char *tz, int64_t first, int64_t step, long count, std::string *example)
{
	setenv("TZ", tz, 1);
	tzset();
	file_date_forget();
	constexpr int threads = 4;
	long wrong[threads] = {};
	std::string examples[threads];
	auto date_some = [&](int t) {
		for (long i = t; i < count; i += threads) {
			int64_t when = first + step * i;
			time_t tt = static_cast<time_t>(when);
			struct tm tm;
			file_date_t want = {0, 0, 0};
			if (localtime_r(&tt, &tm) != nullptr)
				want = {static_cast<unsigned>(tm.tm_mon + 1), static_cast<unsigned>(tm.tm_mday),
				        int64_t{tm.tm_year} + 1900};
			file_date_t got = file_date(when);
			if (got.month != want.month || got.day != want.day || got.year != want.year) {
				if (wrong[t]++ == 0)
					examples[t] = std::to_string(when) + ": " + std::to_string(got.year) + "-" +
					              std::to_string(got.month) + "-" + std::to_string(got.day);
			}
		}
	};
	std::vector<std::thread> dating;
	for (int t = 0; t < threads; t++)
		dating.emplace_back(date_some, t);
	long all = 0;
	for (int t = 0; t < threads; t++) {
		dating[t].join();
		if (all == 0 && wrong[t] != 0)
			*example = examples[t];
		all += wrong[t];
	}
	return all;
}

}  // namespace

TEST(file_date, the_date_localtime_gives_in_every_zone)
{
	const char *zones[] = {
		"UTC0",
		"XYZ-14",                        // far east of UTC, no changes
		"<-0930>9:30",                   // a half hour west
		"CET-1CEST,M3.5.0,M10.5.0/3",     // changes at 02:00 and 03:00
		"NST3:30NDT,M3.2.0,M11.1.0",      // changes a half hour off
		"Europe/Amsterdam",              // the zone files: odd offsets such as +00:19:32 before 1937
		"Australia/Lord_Howe",           // a change of half an hour
	};
	const char *old_tz = getenv("TZ");
	std::string saved = old_tz ? old_tz : "";
	for (const char *tz : zones) {
		SCOPED_TRACE(tz);
		std::string example;
		// Every 7,919 seconds over 1900 to 2100 (about 800,000 times), so that
		// every hour of the day and every change of the clocks is met.
		EXPECT_EQ(0, disagreements(tz, -2208988800LL, 7919, 800000, &example)) << example;
		// Each second of the days of a change, around 2021's in Europe and
		// America, and the years far beyond what dates can hold.
		EXPECT_EQ(0, disagreements(tz, 1616893200LL - 86400, 1, 2 * 86400, &example)) << example;
		EXPECT_EQ(0, disagreements(tz, 1636264800LL - 86400, 1, 2 * 86400, &example)) << example;
		EXPECT_EQ(0, disagreements(tz, INT64_MAX - 7200, 61, 100, &example)) << example;
		EXPECT_EQ(0, disagreements(tz, INT64_MIN, 61, 120, &example)) << example;
		EXPECT_EQ(0, disagreements(tz, 67767976233316800LL - 3600, 59, 200, &example)) << example;
	}
	if (old_tz)
		setenv("TZ", saved.c_str(), 1);
	else
		unsetenv("TZ");
	tzset();
}
