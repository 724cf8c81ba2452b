// The run driver: one whole run of the program.
#pragma once

#include <string>

// Runs the program called name (piclog, piclog-combined, piclog-macro) in
// report style (1, 2 or 4, the program's own) with the command line argc,
// argv; returns the exit status:
// 0 when the run did what was asked, 1 when it ended on a failure message,
// 2 when the command line holds an unknown option.
int piclog_main(int argc, char **argv, int style, const char *name);

// Asks on standard error for a new report file name until one is typed
// under which no directory entry exists, and leaves it in fname; an empty
// line, or one that holds a NUL byte, is asked again. At end of input the
// run ends with "No filename given" and status 1.
void get_filename(std::string *fname);
