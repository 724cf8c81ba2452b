// The command line read as this host's tools read theirs, and the usage and
// version texts.
#include "run/options.h"

#include <cstring>

#include "host/out_stream.h"
#include "run_state.h"

#ifndef PICLOG_VERSION
#error "PICLOG_VERSION is the program's version, given by the build"
#endif

static const char *style_text();
static bool read_long_option(const char *arg, int *next, int argc, char **argv, options_t *opts);
static bool read_short_options(const char *arg, int *next, int argc, char **argv, options_t *opts);
static bool decide(options_t *opts, run_kind_t what, const std::string &bad);
static size_t char_length(const char *p);

// The bytes of the UTF-8 character that begins at p, as far as its lead byte
// says and the text goes; 1 for any other byte.
static size_t
char_length(const char *p)
{
	unsigned char lead = static_cast<unsigned char>(*p);
	size_t len = (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 1;
	size_t n = 1;
	while (n < len && (static_cast<unsigned char>(p[n]) & 0xC0) == 0x80)
		n++;
	return n;
}

// The report style of this build, in words; help and version show it, so
// that builds of different styles can be told apart.
static const char *
style_text()
{
	return report_type == 1 ? "report style 1: one sorted section per kind"
	     : report_type == 2 ? "report style 2: one list of all kinds, sorted together"
	                        : "report style 4: one macro line per picture";
}

// Settles what the run does; returns true, which ends the reading.
static bool
decide(options_t *opts, run_kind_t what, const std::string &bad)
{
	opts->what = what;
	opts->bad = bad;
	return true;
}

// Reads the long option arg ("--name" or "--name=value"), taking its value
// from the argument at *next when it needs one and has no "="; returns true
// when it decides the run. Names match whole: "--dir" is no "--directory".
static bool
read_long_option(const char *arg, int *next, int argc, char **argv, options_t *opts)
{
	const char *name = arg + 2;
	const char *equals = strchr(name, '=');
	size_t len = equals ? static_cast<size_t>(equals - name) : strlen(name);
	if (len == 9 && strncmp(name, "directory", len) == 0) {
		if (equals) {
			opts->directory = equals + 1;
		} else if (*next < argc) {
			opts->directory = argv[(*next)++];
		} else {
			return decide(opts, run_missing_value, "--directory");
		}
		return false;
	}
	// The options without a value take none: with "=" they are unknown.
	if (strcmp(name, "recursive") == 0) {
		opts->recursive = true;
		return false;
	}
	if (strcmp(name, "help") == 0)
		return decide(opts, run_help, "");
	if (strcmp(name, "version") == 0)
		return decide(opts, run_version, "");
	return decide(opts, run_unknown, arg);
}

// Reads the group of short options arg ("-r", "-rC DIR", "-rCDIR"): a
// letter that takes a value takes the rest of the group, or the argument at
// *next when the group ends with it. Returns true when it decides the run.
static bool
read_short_options(const char *arg, int *next, int argc, char **argv, options_t *opts)
{
	for (const char *p = arg + 1; *p != '\0'; p++) {
		switch (*p) {
		case 'r':
			opts->recursive = true;
			break;
		case 'C':
			if (p[1] != '\0')
				opts->directory = p + 1;
			else if (*next < argc)
				opts->directory = argv[(*next)++];
			else
				return decide(opts, run_missing_value, "-C");
			return false;
		case 'h':
			return decide(opts, run_help, "");
		case 'V':
			return decide(opts, run_version, "");
		default:
			// A letter of a group is named alone, and a character of
			// several bytes whole.
			return decide(opts, run_unknown, "-" + std::string(p, char_length(p)));
		}
	}
	return false;
}

void
read_options(int argc, char **argv, options_t *opts)
{
	*opts = options_t{};
	bool options_end = false;
	int next = 1;
	while (next < argc) {
		const char *arg = argv[next++];
		// "-" alone is an operand: standard output as the report file.
		if (options_end || arg[0] != '-' || arg[1] == '\0') {
			opts->operands.push_back(arg);
			continue;
		}
		if (strcmp(arg, "--") == 0) {
			options_end = true;
			continue;
		}
		bool decided = arg[1] == '-' ? read_long_option(arg, &next, argc, argv, opts)
		                             : read_short_options(arg, &next, argc, argv, opts);
		if (decided)
			return;
	}
}

void
write_usage(out_stream_t *out)
{
	const char *name = program_name;
	out_printf(out,
		"Usage: %s [OPTION]... [REPORT-FILE] [MACRO-FILE.mac]...\n"
		"       %s [OPTION]... -- REPORT-FILE [MACRO-FILE.mac]...\n"
		"\n"
		"Lists the GIF, PCX and PUZ pictures of the current directory, sorted by\n"
		"name, with width x height x colours, date and size, and a summary of how\n"
		"many files of each kind were found.\n"
		"\n"
		"Without REPORT-FILE, or with REPORT-FILE -, the listing goes to standard\n"
		"output, paged at a terminal. With it, the listing is written to that\n"
		"file, after asking before an existing one is overwritten, and the screen\n"
		"shows a dot per file. Write ./- for a report file named '-', and use --\n"
		"before a REPORT-FILE whose name begins with '-'.\n"
		"Every operand whose name contains \".mac\" is a macro file: its first\n"
		"line is the template of the macro report.\n"
		"\n"
		"Options, anywhere before --; short ones may be grouped (-rC DIR):\n"
		"  -C, --directory=DIR  catalogue the pictures of DIR, not of the current\n"
		"                       directory\n"
		"  -r, --recursive      and those of every directory below it\n"
		"  -h, --help           show this text and end\n"
		"  -V, --version        show the version and end\n"
		"\n"
		"This build writes %s.\n"
		"\n"
		"Exit status: 0 when the run did what was asked, 1 when it ended on an\n"
		"error message, 2 when the command line was wrong.\n",
		name, name, style_text());
}

void
write_version(out_stream_t *out)
{
	out_printf(out, "piclog %s\n%s\n", PICLOG_VERSION, style_text());
}
