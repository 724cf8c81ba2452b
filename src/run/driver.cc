// The run driver: macro files, the report file and its overwrite question,
// the scans in the order of the report style, and the summary.
#include "run/driver.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "catalogue.h"
#include "failure.h"
#include "host/file_read.h"
#include "host/key_read.h"
#include "host/path_exists.h"
#include "host/report_file.h"
#include "host/terminal.h"
#include "run_state.h"
#include "scan.h"

static const char default_macro[] = "/q%1/q,/q%2x%3x%4/q,/q%5/q,/q%6/q/r;";

static void load_macros(int argc, char **argv);
static FILE *open_report(const char *arg, std::string *fname);
static void scan_and_report(FILE *out_fptr);
static void write_summary(FILE *out, const std::string &name);
static int close_report(FILE *out_fptr);

// Reads the first line of every macro file named on the command line into
// the macro text; the last one read wins. The program's own path is not a
// macro file, whatever its name.
static void
load_macros(int argc, char **argv)
{
	for (int i = 1; i < argc; i++) {
		if (strstr(argv[i], ".mac") == nullptr)
			continue;
		FILE *in_fptr = file_open_stream(argv[i]);
		char line[macro_size];
		bool read = in_fptr != nullptr && fgets(line, sizeof line, in_fptr) != nullptr;
		// A directory opens but cannot be read: it is no macro file either.
		if (in_fptr == nullptr || (!read && ferror(in_fptr))) {
			write_error("\nError: Opening .MAC file");
			exit(1);
		}
		fclose(in_fptr);
		if (read)  // an empty file leaves the macro as it was
			memcpy(macro, line, sizeof line);
	}
}

void
get_filename(std::string *fname)
{
	for (;;) {
		fputs("\nPlease Enter a new filename: ", stdout);
		fflush(stdout);
		std::string line;
		int c;
		// A name past the host's limit is kept too long, so that creating it
		// fails rather than making a shorter name than was typed.
		while ((c = getc(stdin)) != EOF && c != '\n')
			if (line.size() <= path_limit)
				line += static_cast<char>(c);
		if (c == EOF && line.empty()) {
			write_error("\n *** ERROR: No filename given. ***");
			exit(1);
		}
		if (!line.empty() && line.back() == '\r')
			line.pop_back();
		if (line.empty())
			continue;
		if (!path_exists(line.c_str())) {
			*fname = line;
			return;
		}
		printf("\n%s exists !", shown_name(line, stdout).c_str());
	}
}

// Chooses and creates the report file named by arg, asking before an
// existing entry is overwritten. Returns the stream, or null when it cannot
// be created.
static FILE *
open_report(const char *arg, std::string *fname)
{
	*fname = arg;
	bool exclusive = true;
	if (path_exists(fname->c_str())) {
		fputs("\n\rFile Exists Overwrite (Y/N): ", stdout);
		int key = key_read();
		// Without a key, nothing is overwritten.
		if (key == EOF || key == 'n' || key == 'N') {
			get_filename(fname);
		} else {
			fputs("\n\r\n\r", stdout);
			exclusive = false;
		}
	}
	return report_file_create(fname->c_str(), exclusive, &out_id);
}

static void
scan_and_report(FILE *out_fptr)
{
	if constexpr (report_type == 1) {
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
		if (no_files == 3)
			write_error("\n\t No Graphics Files found ");
		else
			do_report(out_fptr);
	} else {
		filetype = 0;
		do_list("*.gif");
		filetype = 1;
		do_list("*.pcx");
		filetype = 2;
		do_list("*.puz");
		if (no_files == 3)
			write_error("\n\r\t No Graphics Files found ");
		else
			do_report(out_fptr);
	}
}

static void
write_summary(FILE *out, const std::string &name)
{
	fprintf(out, "\n\n\r\tFiles processed: Gif= %ld, Pcx= %ld, Puz= %ld,  Report File = %s\n\r\n\r",
	        gif_files, pcx_files, puz_files, name.c_str());
}

// Flushes and closes the report file; returns 0, or -1 when any write to it
// failed.
static int
close_report(FILE *out_fptr)
{
	bool failed = fflush(out_fptr) != 0 || ferror(out_fptr);
	if (fclose(out_fptr) != 0)
		failed = true;
	return failed ? -1 : 0;
}

int
piclog_main(int argc, char **argv)
{
	int status = 0;
	std::set_new_handler(out_of_memory);
	screen_is_terminal = terminal_is(stdout);
	static char screen_buffer[1 << 16];
	setvbuf(stdout, screen_buffer, _IOFBF, sizeof screen_buffer);

	memcpy(macro, default_macro, sizeof default_macro);
	load_macros(argc, argv);

	FILE *out_fptr = nullptr;
	std::string fname;
	report = false;
	if (argc > 1) {
		out_fptr = open_report(argv[1], &fname);
		if (out_fptr == nullptr) {
			write_error("\n *** ERROR: Cannot open output file. ***");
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
		write_header();
		fputs("\n\n\t Processing .", stdout);
	} else {
		write_report_header(stdout);
	}

	scan_and_report(out_fptr);

	if (report) {
		write_summary(out_fptr, fname);
		write_summary(stdout, shown_name(fname, stdout));
		if (close_report(out_fptr) != 0) {
			write_error("\n *** ERROR: Cannot write output file. ***");
			status = 1;
		}
	} else {
		printf("\n\n\tFiles processed: Gif= %ld, Pcx= %ld, Puz= %ld\n\r\n\r", gif_files,
		       pcx_files, puz_files);
	}
	start_node = nullptr;
	// A listing that could not be written in full is no success either.
	if (fflush(stdout) != 0 || ferror(stdout))
		status = 1;
	return status;
}
