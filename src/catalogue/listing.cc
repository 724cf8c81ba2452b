// The listing report: one row per record, paged on the screen, and the blank
// line of a kind with no files.
#include <cinttypes>
#include <cstdio>

#include "catalogue.h"
#include "failure.h"
#include "host/key_read.h"
#include "host/out_stream.h"
#include "host/terminal.h"
#include "macro.h"
#include "run_state.h"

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
	// Any key, or the end of input, goes on; without a terminal to read
	// the key from, nothing waits and no prompt is written.
	if (key_read_pause("\n Press any key to continue ...") != -2)
		out_puts("\n", &std_out);
}

void
do_report(out_stream_t *out_fptr)
{
	if (report_type == 4) {
		do_macro_report(out_fptr);
		start_node = nullptr;
		return;
	}
	out_stream_t *out = report ? out_fptr : &std_out;
	curr_node = start_node;
	while (curr_node != nullptr) {
		std::string name = shown_name(curr_node->filename, out);
		if (curr_node->Invalid)
			out_printf(out, "         %s\t\tInvalid Filetype\n\r", name.c_str());
		else
			// The name's column is 12 wide as the reader sees it, so the pad
			// counts columns on the screen and bytes in a file.
			out_printf(out, "         %s%*s    %-14s   %9s   %7" PRId64 " \n\r", name.c_str(),
			           shown_pad(name, out, 12), "", curr_node->resolution, curr_node->filedate,
			           curr_node->filesize);
		if (report)
			check_report_written(out);  // the run ends on the first that fails
		else
			count_screen_line();
		file_node_t *done = curr_node;
		curr_node = curr_node->next;
		delete done;  // the walk owned it; it is written and gone
	}
	start_node = nullptr;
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
