// The texts of a record made from its numbers.
#include "record_text.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>

TEST(date_text, four_digit_years_and_signed_years_beyond_them)
{
	struct {
		unsigned month, day;
		int64_t year;
		const char *want;
	} cases[] = {
		{5, 11, 1991, "05-11-1991"},   {1, 1, 0, "01-01-0000"},   {12, 31, 9999, "12-31-9999"},
		{1, 1, 10000, "01-01-10000"},  {7, 4, 999, "07-04-0999"}, {12, 31, -1, "12-31--1"},
		{3, 9, -249, "03-09--249"},    {2, 29, 292277026596, "02-29-292277026596"},
		{1, 1, -292277022657, "01-01--292277022657"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.want);
		// The longest text, 01-01--292277022657, takes 19 characters and its terminator. Given
		// more than 10 bytes, date_text makes years 0 to 9999 digit by digit and leaves the others
		// to snprintf.
		char text[24];
		date_text(text, sizeof text, c.month, c.day, c.year);
		EXPECT_STREQ(c.want, text);
	}
}

TEST(record_text, date_and_resolution_of_a_record)
{
	probe_result_t r;
	r.mtime = 673963200;  // 1991-05-11 12:00:00 UTC, in the UTC of the tests' runs
	r.Hres = 65536;
	r.Vres = 1;
	// One more than INT64_MAX, so a count printed as signed would come out negative.
	r.Clrs = uint64_t{1} << 63;
	char date[record_text_size], resolution[record_text_size];
	record_date(r, date);
	record_resolution(r, resolution);
	EXPECT_STREQ("05-11-1991", date);
	EXPECT_STREQ("65536x1x9223372036854775808", resolution);
	// A zero must still give one digit: put_decimal writes a digit before it tests what is left.
	r.Hres = 0;
	r.Vres = 320;
	r.Clrs = 0;
	record_resolution(r, resolution);
	EXPECT_STREQ("0x320x0", resolution);
	// Vres keeps its 320 from the step before.
	r.Hres = UINT32_MAX;
	r.Clrs = UINT64_MAX;
	record_resolution(r, resolution);
	EXPECT_STREQ("4294967295x320x18446744073709551615", resolution);
}

// The size is what "%7" PRId64 writes, for every width of number and sign.
TEST(record_text, size_as_the_formatted_print_writes_it)
{
	// The sign counts toward the seven columns: -123456 fills them unpadded, 999999 gets one
	// space, and 12345678 runs past them uncut. INT64_MIN has a magnitude that int64_t cannot
	// hold.
	for (int64_t size : {int64_t{0}, int64_t{7}, int64_t{999999}, int64_t{1234567}, int64_t{12345678},
	                     int64_t{-1}, int64_t{-123456}, int64_t{-1234567}, INT64_MAX, INT64_MIN}) {
		probe_result_t r;
		r.filesize = size;
		char want[32], got[record_text_size];
		snprintf(want, sizeof want, "%7" PRId64, size);
		EXPECT_EQ(strlen(want), record_size(r, got)) << size;
		EXPECT_STREQ(want, got) << size;
	}
}
