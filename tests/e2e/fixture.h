// What the end-to-end tests share: a fresh directory per test, picture files
// made from header fields, and a run of the built program with its output.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#ifndef PICLOG_REPORT_STYLE
#define PICLOG_REPORT_STYLE 1
#endif
constexpr int built_style = PICLOG_REPORT_STYLE;  // the report style of the program under test

// 1991-05-11 12:00:00 UTC; runs see it as 05-11-1991, since they run with TZ=UTC0.
constexpr int64_t fixture_mtime = 673963200;

struct run_result_t {
	std::string out;     // everything written to standard output
	std::string err;     // everything written to standard error
	int status = -1;     // exit status; -1 when killed at the deadline or by a signal
};

// Header bytes of each kind, as an encoder writes them; trailing filler
// bytes stand for the picture data.
std::string gif_bytes(unsigned width, unsigned height, unsigned packed);
std::string pcx_bytes(int x1, int y1, int x2, int y2, int bpp, int planes);
std::string puz_bytes(unsigned width, unsigned height, int bpp, int planes);

// Writes a file with the given bytes and modification time.
void write_file(const std::string &path, const std::string &bytes,
                int64_t mtime = fixture_mtime);
std::string read_file(const std::string &path);  // whole file; "" if missing
bool file_exists(const std::string &path);       // any entry, links not followed

// Runs the built program in dir with args (argument 1 on) and the given bytes
// on standard input, under a deadline of 30 seconds. Standard input is a
// pipe, standard output and error are pipes: not a terminal.
run_result_t run_piclog(const std::string &dir, const std::vector<std::string> &args,
                        const std::string &input = "");

// In a forked child whose standard streams are in place: runs binary (the
// built program, or a copy of it) in dir with args and TZ=UTC0. Never
// returns; exit status 127 when dir or the binary cannot be had.
[[noreturn]] void exec_piclog(const std::string &binary, const std::string &dir,
                              const std::vector<std::string> &args);

// The report heading exactly as the program writes it, and the banner alone
// that the screen shows while a report file is written.
extern const std::string heading;
extern const std::string banner;

// What a run that finds no pictures writes between the heading and the
// summary (a blank line per kind in style 1, nothing otherwise), and says on
// standard error.
extern const std::string no_pictures_body;
extern const std::string no_pictures_message;

// A text of the report as standard output and standard error carry it:
// each LF CR there is a LF alone. For texts whose data (names) hold no LF CR.
std::string as_stdout(const std::string &report_text);

// The summary line of a run without a report file, and with one.
std::string summary(long gif, long pcx, long puz);
std::string report_summary(long gif, long pcx, long puz, const std::string &name);

// A test in a fresh, empty directory under ${TMPDIR:-/tmp}, removed after it.
class piclog_dir : public ::testing::Test {
protected:
	void SetUp() override;
	void TearDown() override;
	std::string path(const std::string &name) const { return dir + "/" + name; }
	std::string dir;
};
