// Status of an open file: whether it is a regular file, its size and its
// last-write time; and a time's date on the local calendar.
#pragma once

#include <cstdint>

struct file_date_t {
	unsigned month;  // 1 to 12; 0 (and day and year 0) when the date cannot be had
	unsigned day;    // 1 to 31
	int64_t year;    // full year, such as 1991; may lie before year 0 or after 9999
};

struct file_status_t {
	bool regular;   // a regular file
	int64_t size;   // bytes
	int64_t mtime;  // last modification, in seconds since the epoch
};

// Fills st from the open file fd; returns 0, or -1 when the status cannot be had.
int file_status(int fd, file_status_t *st);

// The date of the time t (seconds since the epoch) on the local calendar.
// Safe to call from any number of threads at once.
file_date_t file_date(int64_t t);

// Forgets what file_date remembers of the zone, for a program that sets TZ
// anew and calls tzset between dates.
void file_date_forget();
