// The program's failure exits: a message written once, where the failure is
// found, after everything already on the screen.
#pragma once

#include "host/out_stream.h"

// Writes text to standard error (its LF CR as LF) once what is on its way to
// standard output has gone out, so the message comes after the screen output
// before it.
void write_error(const char *text);

// As write_error, for a message about the file or directory name: text
// (which ends with its line end) and then the line "PROGRAM: NAME: REASON",
// the program's name, name as the user gave it (masked on a terminal) and
// the system's text for errno err.
void write_file_error(const char *text, const char *name, int err);

// Writes "\nOut of Memory" and a line end to standard error and ends the run
// with status 1 at once: nothing more can be relied on, so no stream is
// closed or flushed but standard output's. A report under way is dropped.
[[noreturn]] void out_of_memory();

// Ends the run at once when a write to the report file out has failed:
// "Cannot write output file" with its reason, the new report dropped,
// status 1; nothing more is written, no summary. Otherwise returns.
void check_report_written(const out_stream_t *out);

// Ends the run as check_report_written does, for the failure err.
[[noreturn]] void report_write_failed(int err);

// Ends the run with status 1 when the program itself has no descriptor or
// kernel memory left to open the picture name with, err saying which: a
// picture is never made invalid by the program's own limits. A report
// under way is dropped.
[[noreturn]] void out_of_descriptors(const char *name, int err);

// The same for a directory of the walk that the program has no descriptor
// or kernel memory left to read: "Cannot read directory" with the name
// below the top, or the top's own message for the top (name the directory
// as the user gave it, top set).
[[noreturn]] void directory_out_of_descriptors(const char *name, bool top, int err);
