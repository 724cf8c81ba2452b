// The command line: the options and operands of a run, read into one record,
// and the usage and version texts.
#pragma once

#include <string>
#include <vector>

#include "host/out_stream.h"
#include "kinds.h"

// What the command line asks the run to do.
enum run_kind_t {
	run_catalogue,      // catalogue the pictures, with the operands and options given
	run_help,           // "-h" or "--help": the usage text
	run_version,        // "-V" or "--version": the version text
	run_unknown,        // an option that is none of the program's
	run_missing_value,  // an option that takes a value, without one
	run_unknown_kind,   // "-k LIST" naming a kind that is none of the table's
};

struct options_t {
	run_kind_t what = run_catalogue;     // decided by the first help, version or fault
	std::string bad;                     // the option, or the kind, as a fault names it
	std::vector<const char *> operands;  // the operands in order: the report file, the macro files
	const char *directory = nullptr;     // "-C DIR": the directory to catalogue; null for the current
	bool recursive = false;              // "-r": the directories below it too
	bool kinds[kind_count];              // "-k LIST": the kinds to catalogue, by code; all without it
};

// Reads the argc arguments of argv (argument 0, the program's path, is not
// one) into opts, left to right: the first help, version, unknown option or
// missing value decides what the run does, and nothing after it is read.
void read_options(int argc, char **argv, options_t *opts);

// Writes the usage text, which names the program and the report style of
// this build, to out.
void write_usage(out_stream_t *out);

// Writes the program's name and version, and on a second line the report
// style of this build, to out.
void write_version(out_stream_t *out);
