// The program's failure exits: a message written once, where the failure is
// found, after everything already on the screen.
#pragma once

// Writes text to standard error (its LF CR as LF) once what is on its way to
// standard output has gone out, so the message comes after the screen output
// before it.
void write_error(const char *text);

// Writes "\nOut of Memory" and a line end to standard error and ends the run
// with status 1 at once: nothing more can be relied on, so no stream is
// closed or flushed but standard output's.
[[noreturn]] void out_of_memory();

// Ends the run with status 1 when the program itself has no descriptor or
// kernel memory left to open the picture shown (its name as shown on
// standard error) with, err saying which: a picture is never made invalid
// by the program's own limits.
[[noreturn]] void out_of_descriptors(const char *shown, int err);
