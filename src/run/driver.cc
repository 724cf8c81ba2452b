// The run driver: the options, macro files, the report file and its
// overwrite question, the scans in the order of the report style, and the
// summary.
#include "run/driver.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "failure.h"
#include "host/dir_read.h"
#include "host/file_read.h"
#include "host/key_read.h"
#include "host/memory.h"
#include "host/out_stream.h"
#include "host/path_exists.h"
#include "host/report_file.h"
#include "listing.h"
#include "macro.h"
#include "run/options.h"
#include "run_state.h"
#include "scan.h"
#include "shown_name.h"

static const char default_macro[] = "/q%1/q,/q%2x%3x%4/q,/q%5/q,/q%6/q/r;";

static void load_macros(const std::vector<const char *> &operands);
static void get_filename(std::string *fname);
static out_stream_t *open_report(const char *arg, std::string *fname);
static void write_body(out_stream_t *out_fptr);
static bool kind_shown(int kind);
static void scan_and_report(out_stream_t *out_fptr);
static std::string summary_counts();
static void write_summary(out_stream_t *out, const std::string &name);
static int finish_screen(int status);
static int write_options_outcome(const options_t &opts);
static int message_lines(const char *text, const char *name, int err);
static void start_run(int style, const char *name);
static const char *report_operand(const options_t &opts);
static int refuse_directory_report(const char *arg);
static bool directory_fails(bool recursive, const char *report_arg);
static void choose_report(const char *arg, struct run_outputs_t *outs);
static void reset_run_state(const options_t &opts);
static bool read_directory(bool recursive, struct run_outputs_t *outs);
static void write_heading(const struct run_outputs_t &outs);
static void write_summaries(const struct run_outputs_t &outs);

static const char cannot_open_message[] = "\n *** ERROR: Cannot open output file. ***\n";
static const char cannot_read_message[] = "\n *** ERROR: Cannot read directory. ***\n";

// The directory catalogued, by the name the user gave it; "." for the one
// the run started in.
static const char *scan_name = ".";

// Reads the first line of every macro file among the operands (an operand
// whose text holds ".mac") into the macro text; the last one that has a
// line wins. One that cannot be opened or read ends the run, status 1.
static void
load_macros(const std::vector<const char *> &operands)
{
	for (const char *operand : operands) {
		if (strstr(operand, ".mac") == nullptr)
			continue;
		FILE *in_fptr = file_open_stream(operand);
		char line[macro_size];
		int read = in_fptr == nullptr ? -1 : file_read_line(in_fptr, line, sizeof line);
		// A directory opens but cannot be read: it is no macro file either.
		if (read == -1) {
			int err = errno;
			if (in_fptr != nullptr)
				fclose(in_fptr);
			write_file_error("\nError: Opening .MAC file\n", operand, err);
			exit(1);
		}
		fclose(in_fptr);
		if (read == 1)  // an empty file leaves the macro as it was
			memcpy(macro, line, sizeof line);
	}
}

// Asks on standard error for a new report file name until one is typed
// under which no directory entry exists, and leaves it in fname; an empty
// line, or one that holds a NUL byte, is asked again. At end of input the
// run ends with "No filename given" and status 1.
static void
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

// Writes the report body of the catalogue as it stands, emptying it: the
// macro lines in style 4, the listing's rows otherwise.
static void
write_body(out_stream_t *out_fptr)
{
	if (report_type == 4)
		do_macro_report(out_fptr);
	else
		do_report(out_fptr);
}

// True when kind is named in the summary and given a section: a classic
// kind whenever it is catalogued, any other once it found a file.
static bool
kind_shown(int kind)
{
	return !kind_left_out[kind] && (kind < classic_kind_count || files_found[kind] > 0);
}

// Scans the catalogued kinds in their order and writes the body: in style 1
// each kind's section once it is scanned (a blank line for a classic kind
// with none), in styles 2 and 4 one list of all kinds after the last scan.
// The message of a run that found nothing comes after the last scan; in
// style 1 the last kind's section, and in the others the one list, after
// the message of a directory not read in full.
static void
scan_and_report(out_stream_t *out_fptr)
{
	int last = kind_count - 1;
	while (last > 0 && kind_left_out[last])
		last--;
	long catalogued = 0;
	for (int k = 0; k <= last; k++) {
		if (kind_left_out[k])
			continue;
		catalogued++;
		bool found = do_list(k) != -1;
		if (report_type != 1)
			continue;
		if (!found && k < classic_kind_count)
			do_lf(out_fptr);
		else if (found && k < last)
			write_body(out_fptr);
	}
	if (no_files == catalogued)
		write_error(report_type == 1 ? "\n\t No Graphics Files found \n"
		                             : "\n\r\t No Graphics Files found \n");
	if (no_files != catalogued)
		write_body(out_fptr);
}

// The counts of the summary, kind by kind: "Gif= 1, Pcx= 0, Puz= 0"; where
// that names no kind, every catalogued kind with its 0.
static std::string
summary_counts()
{
	bool any = false;
	for (int k = 0; k < kind_count; k++)
		any = any || kind_shown(k);
	std::string counts;
	for (int k = 0; k < kind_count; k++) {
		if (any ? !kind_shown(k) : kind_left_out[k])
			continue;
		char one[64];
		snprintf(one, sizeof one, "%s%s= %ld", counts.empty() ? "" : ", ", picture_kinds[k].label,
		         files_found[k]);
		counts += one;
	}
	return counts;
}

static void
write_summary(out_stream_t *out, const std::string &name)
{
	out_printf(out, "\n\n\r\tFiles processed: %s,  Report File = %s\n\r\n\r",
	           summary_counts().c_str(), name.c_str());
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

// The screen lines a message of write_file_error takes on the terminal of
// standard error, its second line with it: the empty lines its text begins
// with, then each of its two lines as it wraps there.
static int
message_lines(const char *text, const char *name, int err)
{
	int columns = screen_columns(std_err.fd);
	std::string first = text;
	int lines = 0;
	while (!first.empty() && first.front() == '\n') {
		first.erase(0, 1);
		lines++;
	}
	while (!first.empty() && first.back() == '\n')
		first.pop_back();
	std::string second = std::string(program_name) + ": " + shown_name(name, &std_err) + ": " + strerror(err);
	return lines + screen_lines(first, columns) + screen_lines(second, columns);
}

// Writes what a command line that catalogues nothing asks for, or what is
// wrong with it; returns the run's status. An option repeated in a message
// is masked on a terminal, as a name is, since it is the user's text.
static int
write_options_outcome(const options_t &opts)
{
	std::string shown = shown_name(opts.bad, &std_err);
	switch (opts.what) {
	case run_help:
		write_usage(&std_out);
		return finish_screen(0);
	case run_version:
		write_version(&std_out);
		return finish_screen(0);
	case run_unknown:
		out_printf(&std_err, "%s: unknown option '%s'\nTry '%s --help'.\n", program_name,
		           shown.c_str(), program_name);
		return finish_screen(2);
	case run_unknown_kind: {
		std::string labels;
		for (const picture_kind_t &kind : picture_kinds)
			labels += std::string(labels.empty() ? "" : ", ") + kind.label;
		out_printf(&std_err, "%s: unknown kind '%s'; the kinds are %s\nTry '%s --help'.\n",
		           program_name, shown.c_str(), labels.c_str(), program_name);
		return finish_screen(2);
	}
	case run_missing_value:
	default:
		out_printf(&std_err, "%s: option '%s' needs a value\nTry '%s --help'.\n", program_name,
		           shown.c_str(), program_name);
		return finish_screen(2);
	}
}

// What a run writes to, and what it has to tell at its end.
struct run_outputs_t {
	out_stream_t *report_file = nullptr;  // the report file, while report is set
	std::string report_file_name;         // its name, as given or typed
	int lines_before = 0;                 // screen lines written before the heading, for the first page
	int status = 0;                       // the run's status so far
};

// Sets what the whole run keeps: its style and name, the answer to memory
// running out, and the standard streams.
static void
start_run(int style, const char *name)
{
	report_type = style;
	program_name = name;
	std::set_new_handler(out_of_memory);
	memory_setup();
	out_stream_setup();
}

// The report file that operand 1 names, or null for standard output: no
// operand, "-" ("./-" names a file "-"), or a name that leads to standard
// output's own file, which written through a second descriptor would have
// the report and the screen each write over the other from its own offset.
static const char *
report_operand(const options_t &opts)
{
	const char *arg = opts.operands.empty() ? nullptr : opts.operands[0];
	if (arg != nullptr && (strcmp(arg, "-") == 0 || path_is_standard_output(arg)))
		return nullptr;
	return arg;
}

// A directory is never taken for the report file to overwrite: the user
// meant to have it catalogued. Returns the run's status.
static int
refuse_directory_report(const char *arg)
{
	std::string shown = shown_name(arg, &std_err);
	out_printf(&std_err, "%s: '%s' is a directory, not a report file\nTry '%s -C %s' to catalogue it.\n",
	           program_name, shown.c_str(), program_name, shown.c_str());
	return finish_screen(2);
}

// True, having said why, when the directory to catalogue cannot be read:
// the run then fails before anything is asked, written or created. A
// directory alone is read for its scan here, once, and kept, before the
// report file that report_arg names (null: none) is chosen, and asked
// about when it exists; a tree's top is read to see that it can be, and
// walked after the question.
static bool
directory_fails(bool recursive, const char *report_arg)
{
	scan_plan_t plan;
	plan.report_to_come = report_arg != nullptr;
	plan.asks_first = report_arg != nullptr && path_exists(report_arg);
	int read = recursive ? dir_readable(scan_name) : scan_read(scan_name, false, plan);
	if (read == 0)
		return false;
	int err = errno;
	if (err == ENOMEM)
		out_of_memory();
	if (!recursive)
		scan_close();
	write_file_error(cannot_read_message, scan_name, err);
	return true;
}

// Chooses and creates the report file that arg names, when it names one;
// one that cannot be created leaves the listing to the screen, status 1.
static void
choose_report(const char *arg, run_outputs_t *outs)
{
	report = false;
	if (arg == nullptr)
		return;
	outs->report_file = open_report(arg, &outs->report_file_name);
	report_name = outs->report_file_name.c_str();
	if (outs->report_file == nullptr) {
		int err = errno;
		write_file_error(cannot_open_message, report_name, err);
		if (std_err.terminal)
			outs->lines_before += message_lines(cannot_open_message, report_name, err);
		outs->status = 1;
	} else {
		report = true;
	}
}

// The run state a scan starts from: the default macro, an empty catalogue,
// no file counted, and the kinds the options choose.
static void
reset_run_state(const options_t &opts)
{
	memcpy(macro, default_macro, sizeof default_macro);
	start_node = curr_node = nullptr;
	for (int k = 0; k < kind_count; k++) {
		files_found[k] = 0;
		kind_left_out[k] = !opts.kinds[k];
	}
}

// Walks the tree (recursive), or passes over the report file among the
// pictures of the directory read before, and names each directory below it
// that could not be read; with a report file, the screen shows the banner
// and "Processing" first. Returns false, having said why and dropped the
// report under way, when the tree's top fails now though it did not just
// before: the run fails as it would have then, with no heading.
static bool
read_directory(bool recursive, run_outputs_t *outs)
{
	if (report) {
		write_header();
		out_puts("\n\n\t Processing .", &std_out);
	}
	if (!recursive)
		scan_pass_over_report();
	else if (scan_read(scan_name, recursive, scan_plan_t{}) != 0) {
		int err = errno;
		report_file_discard();
		write_file_error(cannot_read_message, scan_name, err);
		scan_close();
		return false;
	}
	// In the listing's order, before it.
	for (const unreadable_dir_t &u : scan_unreadable()) {
		std::string shown = shown_name(u.path, &std_err);
		std::string text = "\n *** ERROR: Cannot read directory " + shown + ". ***\n";
		fflush(std_out.fp);
		out_data(text.data(), text.size(), &std_err);
		out_printf(&std_err, "%s: %s: %s\n", program_name, shown.c_str(), strerror(u.err));
		if (std_err.terminal)
			outs->lines_before += message_lines(text.c_str(), u.path.c_str(), u.err);
		outs->status = 1;
	}
	return true;
}

// Writes the report heading, its name column as wide as the widest name
// the read found, at least 12 and on a terminal no wider than the window
// leaves room for (the macro report has no columns), and counts its lines
// toward the screen's first page.
static void
write_heading(const run_outputs_t &outs)
{
	out_stream_t *listing = report ? outs.report_file : &std_out;
	name_width = report_type == 4 ? 12 : name_column(scan_widest_name(listing), listing);
	line_count = outs.lines_before + heading_screen_lines(screen_columns(std_out.fd));
	write_report_header(listing);
	if (report)
		check_report_written(outs.report_file);
}

// Writes the summary: into the report file, which then takes its name
// whole, and after that on the screen, which so says the report is in
// place; or on the screen alone.
static void
write_summaries(const run_outputs_t &outs)
{
	if (report) {
		write_summary(outs.report_file, outs.report_file_name);
		if (report_file_commit(outs.report_file) != 0)
			report_write_failed(errno);
		write_summary(&std_out, shown_name(outs.report_file_name, &std_out));
	} else {
		out_printf(&std_out, "\n\n\tFiles processed: %s\n\r\n\r", summary_counts().c_str());
	}
}

int
piclog_main(int argc, char **argv, int style, const char *name)
{
	start_run(style, name);
	// A command line that is wrong, or asks for help or the version, reads,
	// creates and scans nothing.
	options_t opts;
	read_options(argc, argv, &opts);
	if (opts.what != run_catalogue)
		return write_options_outcome(opts);
	const char *report_arg = report_operand(opts);
	if (report_arg != nullptr && path_is_directory(report_arg))
		return refuse_directory_report(report_arg);
	reset_run_state(opts);
	load_macros(opts.operands);
	if (opts.directory != nullptr)
		scan_name = opts.directory;
	if (directory_fails(opts.recursive, report_arg))
		return finish_screen(1);

	run_outputs_t outs;
	choose_report(report_arg, &outs);
	if (!read_directory(opts.recursive, &outs))
		return finish_screen(1);
	write_heading(outs);
	scan_and_report(outs.report_file);
	write_summaries(outs);
	scan_close();
	return finish_screen(outs.status);
}
