// The catalogue: sorted insertion, the listing report and its headings.
#pragma once

#include <cstdio>
#include <string>

#include "file_node.h"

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
void do_report(FILE *out_fptr);

// Writes the blank line that stands for a kind with no files.
void do_lf(FILE *out_fptr);

// Writes the report heading (banner and column headings) to out.
void write_report_header(FILE *out);

// Writes the banner alone to standard output.
void write_header();

// The name as it is to appear on out: when out is standard output or error
// and a terminal, each control byte, C1 control and byte outside valid UTF-8
// becomes "?"; elsewhere the bytes as they are.
std::string shown_name(const std::string &name, FILE *out);
