// The run driver: the options, macro files, the report file and its
// overwrite question, the scans in the order of the report style, and the
// summary.
#include "run/driver.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "catalogue.h"
#include "failure.h"
#include "host/file_read.h"
#include "host/key_read.h"
#include "host/out_stream.h"
#include "host/path_exists.h"
#include "host/report_file.h"
#include "run/options.h"
#include "run_state.h"
#include "scan.h"

static const char default_macro[] = "/q%1/q,/q%2x%3x%4/q,/q%5/q,/q%6/q/r;";

static void load_macros(int argc, char **argv);
static out_stream_t *open_report(const char *arg, std::string *fname);
static void scan_and_report(out_stream_t *out_fptr);
static void write_summary(out_stream_t *out, const std::string &name);
static int finish_screen(int status);

// Reads the first line of every macro file among the argc arguments of args
// into the macro text; the last one read wins.
static void
load_macros(int argc, char **args)
{
	for (int i = 0; i < argc; i++) {
		if (strstr(args[i], ".mac") == nullptr)
			continue;
		FILE *in_fptr = file_open_stream(args[i]);
		char line[macro_size];
		int read = in_fptr == nullptr ? -1 : file_read_line(in_fptr, line, sizeof line);
		// A directory opens but cannot be read: it is no macro file either.
		if (read == -1) {
			int err = errno;
			if (in_fptr != nullptr)
				fclose(in_fptr);
			write_file_error("\nError: Opening .MAC file\n", args[i], err);
			exit(1);
		}
		fclose(in_fptr);
		if (read == 1)  // an empty file leaves the macro as it was
			memcpy(macro, line, sizeof line);
	}
}

void
get_filename(std::string *fname)
{
	for (;;) {
		std::string line;
		// A name past the host's limit is kept too long, so that creating it
		// fails rather than making a shorter name than was typed.
		if (key_read_line("\nPlease Enter a new filename: ", &line, path_limit + 1) == -1) {
			write_error("\n *** ERROR: No filename given. ***\n");
			exit(1);
		}
		if (!line.empty() && line.back() == '\r')
			line.pop_back();
		// No file name holds a NUL byte: such a line is no name, as an
		// empty one is none.
		if (line.empty() || line.find('\0') != std::string::npos)
			continue;
		if (!path_exists(line.c_str())) {
			*fname = line;
			return;
		}
		out_printf(&std_err, "\n%s exists !", shown_name(line, &std_err).c_str());
	}
}

// Chooses and creates the report file named by arg, asking before an
// existing entry is overwritten. Returns the stream, or null when it cannot
// be created.
static out_stream_t *
open_report(const char *arg, std::string *fname)
{
	*fname = arg;
	bool exclusive = true;
	if (path_exists(fname->c_str())) {
		// Only y is yes, and without a key nothing is overwritten; any key
		// but these is no answer, and the question waits on.
		int key = key_read_answer("\n\rFile Exists Overwrite (Y/N): ", "yYnN");
		if (key == 'y' || key == 'Y') {
			out_puts("\n\r\n\r", &std_err);
			exclusive = false;
		} else {
			get_filename(fname);
		}
	}
	return report_file_create(fname->c_str(), exclusive, &out_id);
}

static void
scan_and_report(out_stream_t *out_fptr)
{
	if (report_type == 1) {
		filetype = 0;
		if (do_list("*.gif") == -1)
			do_lf(out_fptr);
		else
			do_report(out_fptr);
		filetype = 1;
		if (do_list("*.pcx") == -1)
			do_lf(out_fptr);
		else
			do_report(out_fptr);
		filetype = 2;
		if (do_list("*.puz") == -1)
			do_lf(out_fptr);
		if (dir_unreadable)
			write_file_error("\n *** ERROR: Cannot read directory. ***\n", ".", dir_errno);
		else if (no_files == 3)
			write_error("\n\t No Graphics Files found \n");
		if (no_files != 3)
			do_report(out_fptr);
	} else {
		filetype = 0;
		do_list("*.gif");
		filetype = 1;
		do_list("*.pcx");
		filetype = 2;
		do_list("*.puz");
		if (dir_unreadable)
			write_file_error("\n *** ERROR: Cannot read directory. ***\n", ".", dir_errno);
		else if (no_files == 3)
			write_error("\n\r\t No Graphics Files found \n");
		if (no_files != 3)
			do_report(out_fptr);
	}
}

static void
write_summary(out_stream_t *out, const std::string &name)
{
	out_printf(out, "\n\n\r\tFiles processed: Gif= %ld, Pcx= %ld, Puz= %ld,  Report File = %s\n\r\n\r",
	           gif_files, pcx_files, puz_files, name.c_str());
}

// Ends the run's writing to standard output; returns the run's status,
// status or 1 when standard output could not be written in full. A reader
// that has gone (a closed pipe) wants no more and hears no message.
static int
finish_screen(int status)
{
	int written = out_stream_finish();
	if (written == -1)
		write_error("\n *** ERROR: Cannot write standard output. ***\n");
	return written == 0 ? status : 1;
}

int
piclog_main(int argc, char **argv, int style, const char *name)
{
	int status = 0;
	report_type = style;
	program_name = name;
	std::set_new_handler(out_of_memory);
	out_stream_setup();

	// Argument 1 may be an option; after "--" the arguments stand from
	// argument 1 on, whatever they begin with.
	char **args = argv + 1;
	int nargs = argc - 1;
	switch (nargs > 0 ? read_option(args[0]) : option_none) {
	case option_help:
		write_usage(&std_out);
		return finish_screen(0);
	case option_version:
		write_version(&std_out);
		return finish_screen(0);
	case option_unknown:
		out_printf(&std_err, "piclog: unknown option '%s'\nTry 'piclog --help'.\n", args[0]);
		return finish_screen(2);
	case option_end:
		args++;
		nargs--;
		break;
	case option_none:
		break;
	}

	memcpy(macro, default_macro, sizeof default_macro);
	load_macros(nargs, args);

	out_stream_t *out_fptr = nullptr;
	std::string fname;
	report = false;
	if (nargs > 0) {
		out_fptr = open_report(args[0], &fname);
		report_name = fname.c_str();
		if (out_fptr == nullptr) {
			write_file_error("\n *** ERROR: Cannot open output file. ***\n", report_name, errno);
			status = 1;
		} else {
			report = true;
		}
	}

	start_node = curr_node = nullptr;
	line_count = 6;
	gif_files = pcx_files = puz_files = 0;

	if (report) {
		write_report_header(out_fptr);
		check_report_written(out_fptr);
		write_header();
		out_puts("\n\n\t Processing .", &std_out);
	} else {
		write_report_header(&std_out);
	}

	scan_and_report(out_fptr);
	if (dir_unreadable)
		status = 1;

	if (report) {
		// The screen's summary says the report is in place: it comes once
		// the file is whole under its name.
		write_summary(out_fptr, fname);
		if (report_file_commit(out_fptr) != 0)
			report_write_failed(errno);
		write_summary(&std_out, shown_name(fname, &std_out));
	} else {
		out_printf(&std_out, "\n\n\tFiles processed: Gif= %ld, Pcx= %ld, Puz= %ld\n\r\n\r", gif_files,
		           pcx_files, puz_files);
	}
	start_node = nullptr;
	return finish_screen(status);
}
