// The listing report: one row per record, paged on the screen, and the blank
// line of a kind with no files.
#include <cinttypes>
#include <cstdio>

#include "catalogue.h"
#include "host/key_read.h"
#include "host/out_stream.h"
#include "host/terminal.h"
#include "listing.h"
#include "record_text.h"
#include "run_state.h"
#include "shown_name.h"

// The height taken for a window that cannot tell its own: the pause then
// comes where it would in a window of 26 rows.
static constexpr int unknown_rows = 26;

static int page_rows = 0;  // rows of the window for this page; 0 until the page's first row

static void count_screen_line();

// Counts one row on the screen and pauses when the page is full: when the
// rows since the last pause, the blank line and the prompt fill the window,
// so that nothing of the page has scrolled away. The window's height is
// taken anew at each page's first row, so that a window resized at a pause
// counts from the next page on; a window too small for even one row still
// gets one a page. Only a terminal is a screen that can be read page by
// page: elsewhere the count runs the same but nothing is written or waited
// for.
static void
count_screen_line()
{
	if (page_rows == 0) {
		page_rows = terminal_rows(std_out.fd);
		if (page_rows <= 0)
			page_rows = unknown_rows;
	}
	int old = line_count++;
	if (old <= page_rows - 4)
		return;
	line_count = 0;
	page_rows = 0;
	if (!std_out.terminal)
		return;
	out_puts("\n Press any key to continue ...", &std_out);
	key_read();  // any key, or the end of input, goes on
	out_puts("\n", &std_out);
}

void
do_report(out_stream_t *out_fptr)
{
	out_stream_t *out = report ? out_fptr : &std_out;
	for (curr_node = start_node; curr_node != nullptr; curr_node = curr_node->next) {
		std::string name = shown_name(curr_node->filename, out);
		if (curr_node->probe.Invalid) {
			out_printf(out, "         %s\t\tInvalid Filetype\n\r", name.c_str());
		} else {
			char resolution[record_text_size], date[record_text_size];
			record_resolution(curr_node->probe, resolution);
			record_date(curr_node->probe, date);
			// The name's column is 12 wide as the reader sees it, so the pad
			// counts columns on the screen and bytes in a file.
			out_printf(out, "         %s%*s    %-14s   %9s   %7" PRId64 " \n\r", name.c_str(),
			           shown_pad(name, out, 12), "", resolution, date,
			           curr_node->probe.filesize);
		}
		if (!report)
			count_screen_line();
	}
	release_catalogue();
}

void
do_lf(out_stream_t *out_fptr)
{
	if (report) {
		out_puts("\n", out_fptr);
	} else {
		line_count++;
		out_puts("\n", &std_out);
	}
}
