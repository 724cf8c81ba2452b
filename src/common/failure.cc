// The failure messages, the exit when memory runs out and the exit when the
// report file cannot be written.
#include "failure.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "host/out_stream.h"
#include "host/report_file.h"
#include "run_state.h"
#include "shown_name.h"

void
write_error(const char *text)
{
	fflush(std_out.fp);
	out_puts(text, &std_err);
}

void
write_file_error(const char *text, const char *name, int err)
{
	write_error(text);
	// An empty name would leave nothing between the colons.
	std::string shown = name[0] == '\0' ? "''" : shown_name(name, &std_err);
	out_printf(&std_err, "%s: %s: %s\n", program_name, shown.c_str(), strerror(err));
}

void
out_of_memory()
{
	// Threads that run out together say so once: the first ends the run,
	// the others wait for that end.
	static std::atomic_flag said = ATOMIC_FLAG_INIT;
	if (said.test_and_set())
		for (;;)
			std::this_thread::sleep_for(std::chrono::seconds(1));
	report_file_discard();
	fflush(std_out.fp);
	// The run ends on this message: its line end puts the shell's prompt on
	// a line of its own.
	fputs("\nOut of Memory\n", std_err.fp);
	_Exit(1);
}

void
check_report_written(const out_stream_t *out)
{
	int err = out_stream_error(out);
	if (err != 0)
		report_write_failed(err);
}

void
report_write_failed(int err)
{
	// The report stream is not flushed or closed: the run ends here, and
	// what stands in its buffer is no part of any file.
	report_file_discard();
	write_file_error("\n *** ERROR: Cannot write output file. ***\n", report_name, err);
	fflush(std_out.fp);
	_Exit(1);
}

void
out_of_descriptors(const char *name, int err)
{
	report_file_discard();
	write_file_error("\n *** ERROR: Cannot open picture. ***\n", name, err);
	fflush(std_out.fp);
	_Exit(1);
}

void
directory_out_of_descriptors(const char *name, bool top, int err)
{
	report_file_discard();
	std::string text = top ? std::string("\n *** ERROR: Cannot read directory. ***\n")
	                       : "\n *** ERROR: Cannot read directory " + shown_name(name, &std_err) + ". ***\n";
	write_file_error(text.c_str(), name, err);
	fflush(std_out.fp);
	_Exit(1);
}
