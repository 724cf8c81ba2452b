// The command line read as this host's tools read theirs, and the usage and
// version texts.
#include "run/options.h"

#include <cstring>
#include <string>

#include "host/out_stream.h"
#include "host/utf8.h"
#include "run_state.h"

#ifndef PICLOG_VERSION
#error "PICLOG_VERSION is the program's version, given by the build"
#endif

// What an option asks for; option_rows says how it is written.
enum option_id_t { opt_directory, opt_kinds, opt_recursive, opt_help, opt_version };

struct option_row_t {
	char letter;        // its short form, -C
	const char *name;   // its long form, --directory
	const char *value;  // the name of its value in the usage text; null when it takes none
	option_id_t id;
	const char *help;   // its lines in the usage text, after the option's own column
};

// The options, in the order of the usage text. A new option is a row here
// and a case of apply_option.
static const option_row_t option_rows[] = {
	{'C', "directory", "DIR", opt_directory,
	 "catalogue the pictures of DIR, not of the current\n"
	 "                       directory"},
	{'k', "kinds", "LIST", opt_kinds,
	 "catalogue only the kinds of LIST, labels separated\n"
	 "                       by commas (-k gif,pcx,puz); every kind without it"},
	{'r', "recursive", nullptr, opt_recursive, "and those of every directory below it"},
	{'h', "help", nullptr, opt_help, "show this text and end"},
	{'V', "version", nullptr, opt_version, "show the version and end"},
};

static const char *style_text();
static bool apply_option(const option_row_t &row, const char *value, options_t *opts);
static bool read_kinds(const char *list, options_t *opts);
static bool read_long_option(const char *arg, int *next, int argc, char **argv, options_t *opts);
static bool read_short_options(const char *arg, int *next, int argc, char **argv, options_t *opts);
static bool decide(options_t *opts, run_kind_t what, const std::string &bad);
static size_t char_length(const char *p);

// The bytes of the UTF-8 character that begins at p, as far as its lead byte
// says and the text goes; 1 for any other byte.
static size_t
char_length(const char *p)
{
	bool whole;
	return utf8_char_length(reinterpret_cast<const unsigned char *>(p), strlen(p), &whole);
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

// Takes the kinds of the comma-separated list, each a label in any letter
// case, in place of those of any -k before; returns true, deciding the run,
// at a label that is no kind's.
static bool
read_kinds(const char *list, options_t *opts)
{
	bool kinds[kind_count] = {};
	for (const char *p = list;; p++) {
		const char *comma = strchr(p, ',');
		size_t len = comma ? static_cast<size_t>(comma - p) : strlen(p);
		int k = picture_kind_by_label(p, len);
		if (k < 0)
			return decide(opts, run_unknown_kind, std::string(p, len));
		kinds[k] = true;
		if (comma == nullptr)
			break;
		p = comma;
	}
	memcpy(opts->kinds, kinds, sizeof kinds);
	return false;
}

// Does what the option of row asks, with its value where it takes one;
// returns true when that decides the run.
static bool
apply_option(const option_row_t &row, const char *value, options_t *opts)
{
	switch (row.id) {
	case opt_directory:
		opts->directory = value;
		return false;
	case opt_kinds:
		return read_kinds(value, opts);
	case opt_recursive:
		opts->recursive = true;
		return false;
	case opt_help:
		return decide(opts, run_help, "");
	case opt_version:
	default:
		return decide(opts, run_version, "");
	}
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
	for (const option_row_t &row : option_rows) {
		if (strlen(row.name) != len || strncmp(name, row.name, len) != 0)
			continue;
		// The options without a value take none: with "=" they are unknown.
		if (row.value == nullptr)
			return equals ? decide(opts, run_unknown, arg) : apply_option(row, nullptr, opts);
		if (equals)
			return apply_option(row, equals + 1, opts);
		if (*next < argc)
			return apply_option(row, argv[(*next)++], opts);
		return decide(opts, run_missing_value, std::string("--") + row.name);
	}
	return decide(opts, run_unknown, arg);
}

// Reads the group of short options arg ("-r", "-rC DIR", "-rCDIR"): a
// letter that takes a value takes the rest of the group, or the argument at
// *next when the group ends with it. Returns true when it decides the run.
static bool
read_short_options(const char *arg, int *next, int argc, char **argv, options_t *opts)
{
	for (const char *p = arg + 1; *p != '\0'; p++) {
		const option_row_t *row = nullptr;
		for (const option_row_t &r : option_rows)
			if (r.letter == *p)
				row = &r;
		// A letter of a group is named alone, and a character of several
		// bytes whole.
		if (row == nullptr)
			return decide(opts, run_unknown, "-" + std::string(p, char_length(p)));
		if (row->value == nullptr) {
			if (apply_option(*row, nullptr, opts))
				return true;
			continue;
		}
		if (p[1] != '\0')
			return apply_option(*row, p + 1, opts);
		if (*next < argc)
			return apply_option(*row, argv[(*next)++], opts);
		return decide(opts, run_missing_value, std::string("-") + row->letter);
	}
	return false;
}

void
read_options(int argc, char **argv, options_t *opts)
{
	*opts = options_t{};
	for (bool &k : opts->kinds)
		k = true;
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
		"Lists the pictures of the current directory, sorted by name, with width x\n"
		"height x colours, date and size, and a summary of how many files of each\n"
		"kind were found. The kinds, by the label that -k takes, and their names\n"
		"(in any letter case):\n",
		name, name);
	for (const picture_kind_t &kind : picture_kinds) {
		out_printf(out, "  %-8s %-5s", kind.name, kind.label);
		for (const char *pattern : kind.patterns)
			if (pattern != nullptr)
				out_printf(out, " %s", pattern);
		out_puts("\n", out);
	}
	out_puts("\n"
		"Without REPORT-FILE, or with REPORT-FILE -, the listing goes to standard\n"
		"output, paged at a terminal. With it, the listing is written to that\n"
		"file, after asking before an existing one is overwritten, and the screen\n"
		"shows a dot per file. Write ./- for a report file named '-', and use --\n"
		"before a REPORT-FILE whose name begins with '-'.\n"
		"Every operand whose name contains \".mac\" is a macro file: its first\n"
		"line is the template of the macro report.\n"
		"\n"
		"Options, anywhere before --; short ones may be grouped (-rC DIR):\n", out);
	for (const option_row_t &row : option_rows) {
		std::string forms = std::string("-") + row.letter + ", --" + row.name;
		if (row.value != nullptr)
			forms += std::string("=") + row.value;
		out_printf(out, "  %-20s %s\n", forms.c_str(), row.help);
	}
	out_printf(out, "\nThis build writes %s.\n", style_text());
	// The macro program tells its template language, which the others
	// read but do not use.
	if (report_type == 4)
		out_puts("\n"
			"The template, the first line of the last macro file, makes one line per\n"
			"valid picture: %1 its name, %2 width, %3 height, %4 colours, %5 date,\n"
			"%6 size, /r a line end, /q a double quote, /h the whole heading, and a\n"
			"; ends the line's template. Without one the template is\n"
			"/q%1/q,/q%2x%3x%4/q,/q%5/q,/q%6/q/r; (quoted comma-separated values).\n", out);
	out_puts("\n"
		"Exit status: 0 when the run did what was asked, 1 when it ended on an\n"
		"error message, 2 when the command line was wrong.\n"
		"The whole manual: man piclog.\n", out);
}

void
write_version(out_stream_t *out)
{
	out_printf(out, "piclog %s\n%s\n", PICLOG_VERSION, style_text());
}
