// The texts a record is shown by, made from its numbers as it is written.
#pragma once

#include <cstddef>
#include <cstdint>

#include "file_node.h"

// Room for either text, terminator included.
constexpr size_t record_text_size = 48;

// Writes the date text of a file into text (size bytes): "MM-DD-YYYY", the
// year in four digits from 0 to 9999 and as its signed number outside them.
void date_text(char *text, size_t size, unsigned month, unsigned day, int64_t year);

// The record's date text, as date_text makes it from the local date of its
// last write.
void record_date(const probe_result_t &r, char (&text)[record_text_size]);

// The record's resolution text: "WxHxC", width, height and colours in
// decimal.
void record_resolution(const probe_result_t &r, char (&text)[record_text_size]);

// The record's size in decimal, right-aligned in at least 7 columns (as
// "%7" PRId64 writes it), made digit by digit; returns its length.
size_t record_size(const probe_result_t &r, char (&text)[record_text_size]);
