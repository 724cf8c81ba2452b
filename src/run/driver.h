// The run driver: one whole run of the program.
#pragma once

// Runs the program called name (piclog, piclog-combined, piclog-macro) in
// report style (1, 2 or 4, the program's own) with the command line argc,
// argv; returns the exit status:
// 0 when the run did what was asked, 1 when it ended on a failure message,
// 2 when the command line holds an unknown option.
int piclog_main(int argc, char **argv, int style, const char *name);
