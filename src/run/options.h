// The options of the command line: help, version, the end of options, and
// what is none of these.
#pragma once

#include "host/out_stream.h"

enum option_t {
	option_none,     // argument 1 is no option: it names the report file
	option_end,      // "--": the arguments after it stand from argument 1 on
	option_help,     // "--help" or "-h"
	option_version,  // "--version" or "-V"
	option_unknown,  // any other text that begins with "-" and is longer than "-"
};

// What arg, the first argument, asks for.
option_t read_option(const char *arg);

// Writes the usage text, which names the report style of this build, to out.
void write_usage(out_stream_t *out);

// Writes the program's name and version, and on a second line the report
// style of this build, to out.
void write_version(out_stream_t *out);
