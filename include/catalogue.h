// The catalogue: sorted insertion, the listing report and its headings.
#pragma once

#include <cstdint>
#include <cstddef>
#include <string>
#include <vector>

#include "file_node.h"
#include "host/out_stream.h"

// Compares names byte by byte with a to z folded to capitals, as unsigned
// bytes; a name that ends first sorts first. Returns <0, 0 or >0.
int compare_names(const std::string &a, const std::string &b);

// Links new_node (prior and next null) into its sorted place; an equal name
// goes after those already present. The catalogue owns the record from now
// on. Leaves curr_node at the record it went in front of, or null. Returns 0.
int insert_node(file_node_t *new_node);

// Writes a row for every record to the report file when report is set, else
// to the screen with a pause each page, releasing each record; the catalogue
// is empty afterwards. In report style 4 the macro report takes its place.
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

// Writes the banner alone to standard output.
void write_header();

// The name as it is to appear on out: when out is a terminal, each control
// byte, C1 control, byte outside valid UTF-8,
// line or paragraph separator and bidirectional control becomes "?";
// elsewhere the bytes as they are.
std::string shown_name(const std::string &name, const out_stream_t *out);

// The columns a name made by shown_name takes on a terminal: its characters'
// column widths added up.
size_t shown_width(const std::string &shown);

// The spaces that pad a name made by shown_name to columns on out: counted
// by the columns it takes when out is the terminal, by its bytes elsewhere;
// 0 when it is that wide already.
int shown_pad(const std::string &shown, const out_stream_t *out, int columns);

// The screen lines that a line of text made by shown_name (no line end in
// it) takes on a window columns wide: a character that does not fit on one
// begins the next, and a tab moves to the next stop of 8 without wrapping.
int screen_lines(const std::string &shown, int columns);

// The width of the listing's name column for the names of the pictures a
// run found, as names are padded on out: the widest of them, at least 12;
// on a terminal at most what leaves the rest of the heading room on the
// window, and never less than 12.
int name_column(const std::vector<std::string> &names, const out_stream_t *out);

// The rows and columns of the window of the terminal on fd: as the terminal
// tells them, else as the variables LINES and COLUMNS give a positive
// number, else 26 rows of 80 columns.
int screen_rows(int fd);
int screen_columns(int fd);

// The columns code point code takes on a terminal: 0 for a combining mark, a
// format character or a joining Hangul vowel or final, 2 for an East Asian
// wide or fullwidth character, 1 for any other.
int column_width(uint32_t code);
