// The options of the command line, and the usage and version texts.
#include "run/options.h"

#include <cstring>

#include "host/out_stream.h"
#include "run_state.h"

#ifndef PICLOG_VERSION
#error "PICLOG_VERSION is the program's version, given by the build"
#endif

// The report style of this build, in words; help and version show it, so
// that builds of different styles can be told apart.
static const char *
style_text()
{
	return report_type == 1 ? "report style 1: one sorted section per kind"
	     : report_type == 2 ? "report style 2: one list of all kinds, sorted together"
	                        : "report style 4: one macro line per picture";
}

option_t
read_option(const char *arg)
{
	if (arg[0] != '-' || arg[1] == '\0')
		return option_none;
	if (strcmp(arg, "--") == 0)
		return option_end;
	if (strcmp(arg, "--help") == 0 || strcmp(arg, "-h") == 0)
		return option_help;
	if (strcmp(arg, "--version") == 0 || strcmp(arg, "-V") == 0)
		return option_version;
	return option_unknown;
}

void
write_usage(out_stream_t *out)
{
	out_printf(out,
		"Usage: piclog [REPORT-FILE] [MACRO-FILE.mac ...]\n"
		"       piclog -- REPORT-FILE [MACRO-FILE.mac ...]\n"
		"       piclog --help | --version\n"
		"\n"
		"Lists the GIF, PCX and PUZ pictures of the current directory, sorted by\n"
		"name, with width x height x colours, date and size, and a summary of how\n"
		"many files of each kind were found.\n"
		"\n"
		"Without REPORT-FILE the listing goes to standard output, paged at a\n"
		"terminal. With it, the listing is written to that file, after asking\n"
		"before an existing one is overwritten, and the screen shows a dot per\n"
		"file. Use -- before a REPORT-FILE whose name begins with '-'.\n"
		"Every argument whose name contains \".mac\" is a macro file: its first\n"
		"line is the template of the macro report.\n"
		"\n"
		"This build writes %s.\n"
		"\n"
		"Exit status: 0 when the run did what was asked, 1 when it ended on an\n"
		"error message, 2 when the command line was wrong.\n",
		style_text());
}

void
write_version(out_stream_t *out)
{
	out_printf(out, "piclog %s\n%s\n", PICLOG_VERSION, style_text());
}
