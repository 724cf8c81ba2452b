// The listing report: one row per record, paged on the screen, and the blank
// line of a kind with no files.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "catalogue.h"
#include "catalogue/row_writer.h"
#include "failure.h"
#include "host/key_read.h"
#include "host/out_stream.h"
#include "listing.h"
#include "record_text.h"
#include "run_state.h"
#include "shown_name.h"

static int page_rows = 0;     // rows of the window for this page; 0 until the page's first row
static int page_columns = 0;  // columns of that window, taken with its rows

static void take_page_size();
static int row_lines(const file_node_t *node, const std::string &name);
static void row_texts(const file_node_t *node, char (&resolution)[record_text_size],
                      char (&date)[record_text_size]);
static void count_screen_lines(int lines, int next_lines);
static void append_row(std::string *row, const file_node_t *node, const std::string &name, int pad,
                       bool text);

// Takes the window's size at each page's first row, so that a window
// resized at a pause counts from the next page on.
static void
take_page_size()
{
	if (page_rows != 0)
		return;
	page_rows = screen_rows(std_out.fd);
	page_columns = screen_columns(std_out.fd);
}

static void
row_texts(const file_node_t *node, char (&resolution)[record_text_size], char (&date)[record_text_size])
{
	record_resolution(node->probe, resolution);
	record_date(node->probe, date);
}

// The screen lines the row of node, its name shown as name, takes on this
// page's window: a row wider than the window wraps.
static int
row_lines(const file_node_t *node, const std::string &name)
{
	if (node->probe.Invalid)
		return screen_lines("         " + name + "\t\tInvalid Filetype", page_columns);
	char resolution[record_text_size], date[record_text_size];
	row_texts(node, resolution, date);
	// The row's columns, as its format lays them out: each value at least
	// its field's width.
	size_t columns = 9 + std::max(static_cast<size_t>(name_width), shown_width(name)) + 4 +
	                 std::max<size_t>(14, strlen(resolution)) + 3 + std::max<size_t>(9, strlen(date)) +
	                 3 + std::max<size_t>(7, std::to_string(node->probe.filesize).size()) + 1;
	return screen_lines(std::string(columns, ' '), page_columns);
}

// Counts a row of lines screen lines and pauses when the page is full: when
// the lines since the last pause, a row of next_lines, the blank line and
// the prompt would overfill the window, so that nothing of the page
// scrolls away. A window too small for even one row still gets one a page.
// Only a terminal is a screen that can be read page by page: elsewhere the
// count runs the same but nothing is written or waited for.
static void
count_screen_lines(int lines, int next_lines)
{
	line_count += lines;
	int prompt_lines = 1 + screen_lines(" Press any key to continue ...", page_columns);
	if (line_count + next_lines + prompt_lines <= page_rows)
		return;
	line_count = 0;
	page_rows = 0;
	if (!std_out.terminal)
		return;
	// Any key, or the end of input, goes on; without a terminal to read
	// the key from, nothing waits and no prompt is written.
	if (key_read_pause("\n Press any key to continue ...") != -2)
		out_puts("\n", &std_out);
}

// Appends to row the row of the record whose name is shown as name, padded
// with pad spaces: what "         %s%*s    %-14s   %9s   %7lld \n\r" (or, for
// an invalid file, "         %s\t\tInvalid Filetype\n\r") makes of it, put
// together by hand for the million rows of a large catalogue. On a text
// stream the line ends with LF alone; the name's bytes are never changed.
static void
append_row(std::string *row, const file_node_t *node, const std::string &name, int pad, bool text)
{
	row->append(9, ' ');
	row->append(name);
	if (node->probe.Invalid) {
		row->append("\t\tInvalid Filetype");
	} else {
		char resolution[record_text_size], date[record_text_size];
		row_texts(node, resolution, date);
		row->append(static_cast<size_t>(pad), ' ');
		row->append(4, ' ');
		size_t n = strlen(resolution);
		row->append(resolution, n);
		if (n < 14)
			row->append(14 - n, ' ');
		row->append(3, ' ');
		n = strlen(date);
		if (n < 9)
			row->append(9 - n, ' ');
		row->append(date, n);
		row->append(3, ' ');
		char size[record_text_size];
		row->append(size, record_size(node->probe, size));
		row->push_back(' ');
	}
	row->append(text ? "\n" : "\n\r");
}

void
plain_row(std::string *row, const file_node_t *node, const out_stream_t *out)
{
	append_row(row, node, node->filename, shown_pad(node->filename, out, name_width), out->text);
}

void
do_report(out_stream_t *out_fptr)
{
	out_stream_t *out = report ? out_fptr : &std_out;
	// Nothing but a terminal is paged, or shows names other than they are:
	// elsewhere the rows are made side by side.
	if (!out->terminal) {
		std::vector<file_node_t *> stretches;
		file_node_t *first = take_catalogue(&stretches);
		write_rows(first, stretches, out, report);
		return;
	}
	std::string row;
	for (curr_node = start_node; curr_node != nullptr; curr_node = curr_node->next) {
		// The name's column is name_width wide as the reader sees it, so the
		// pad counts columns on the screen.
		const std::string name = shown_name(curr_node->filename, out);
		row.clear();
		append_row(&row, curr_node, name, shown_pad(name, out, name_width), out->text);
		out_data(row.data(), row.size(), out);
		if (report) {
			check_report_written(out);  // the run ends on the first that fails
		} else if (std_out.terminal) {
			// Rows wrap on a terminal alone, and only there is a page
			// counted. The next row of the walk may wrap where this one did
			// not; after the last, what follows is taken to be as tall.
			take_page_size();
			int lines = row_lines(curr_node, name), next_lines = lines;
			if (curr_node->next != nullptr)
				next_lines = row_lines(curr_node->next, shown_name(curr_node->next->filename, out));
			count_screen_lines(lines, next_lines);
		}
	}
	release_catalogue();
}

void
do_lf(out_stream_t *out_fptr)
{
	if (report) {
		out_puts("\n", out_fptr);
		check_report_written(out_fptr);
	} else {
		line_count++;
		out_puts("\n", &std_out);
	}
}
