// The listing report: a row per record, paged on the screen, and the report
// heading and banner above it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "file_node.h"
#include "host/out_stream.h"

// Appends to row the row of node where names are written as they are:
// anywhere but a terminal.
void plain_row(std::string *row, const file_node_t *node, const out_stream_t *out);

// Writes a row for every record to the report file when report is set, else
// to the screen with a pause each page; the catalogue is empty afterwards.
void do_report(out_stream_t *out_fptr);

// Writes the blank line that stands for a kind with no files.
void do_lf(out_stream_t *out_fptr);

// Writes the report heading (banner and column headings) to out, its
// "Filename" field and rule widened to a name column of name_width.
void write_report_header(out_stream_t *out);

// The columns the column headings and their rule take beyond the name column.
constexpr int heading_beyond_name = 55;

// The screen lines the report heading takes on a window columns wide.
int heading_screen_lines(int columns);

// The words, each a name that stays whole, in lines of at most width
// bytes (a longer word alone on its line), each line after indent.
std::string wrapped_words(const std::vector<std::string> &words, size_t width, const char *indent);

// Writes the banner alone to standard output.
void write_header();

// The columns the name shown for name takes where the listing pads it on
// out: its columns on a terminal, its bytes elsewhere.
size_t name_columns(const std::string &name, const out_stream_t *out);

// The width of the listing's name column on out for names as wide as widest
// (name_columns): widest, at least 12; on a terminal at most what leaves the
// rest of the heading room on the window, and never less than 12.
int name_column(size_t widest, const out_stream_t *out);

// The rows and columns of the window of the terminal on fd: as the terminal
// tells them, else as the variables LINES and COLUMNS give a positive
// number, else 26 rows of 80 columns.
int screen_rows(int fd);
int screen_columns(int fd);
