// The listing report: a row per record, paged on the screen, and the report
// heading and banner above it.
#pragma once

#include "host/out_stream.h"

// The lines the report heading puts on the screen, from which the page's
// count of lines starts.
constexpr int heading_lines = 6;

// Writes a row for every record to the report file when report is set, else
// to the screen with a pause each page; the catalogue is empty afterwards.
void do_report(out_stream_t *out_fptr);

// Writes the blank line that stands for a kind with no files.
void do_lf(out_stream_t *out_fptr);

// Writes the report heading (banner and column headings) to out.
void write_report_header(out_stream_t *out);

// Writes the banner alone to standard output.
void write_header();
