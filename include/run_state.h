// The run state: process-wide variables that the driver, the scan and the
// reports share. Each is defined once, in src/common/run_state.cc.
#pragma once

#include <cstdint>

#include "file_node.h"
#include "host/file_id.h"

constexpr int macro_size = 320;  // bytes of the macro text, terminator included

extern int report_type;           // 1, 2 or 4: the program's style, set once at the start (driver)
extern const char *program_name;  // the program's own name, for its messages (driver)
extern bool report;               // a report file is open; else the screen is the output (driver)
extern long no_files;             // scans that found nothing; all of the catalogued means no pictures (scan)
extern long files_found[];        // files found of each kind, by code, invalid ones included (scan)
extern bool kind_left_out[];      // the kinds the run does not catalogue, by code: none, or all but those of -k (driver)
extern int line_count;            // screen lines since the last pause, from the heading's (driver, listing)
extern int name_width;            // columns of the listing's name column, at least 12 (driver)
extern char macro[macro_size];    // the macro text of the macro report (driver)
extern file_node_t *start_node;   // head of the catalogue (catalogue)
extern file_node_t *last_node;    // tail of the catalogue (catalogue)
extern file_node_t *curr_node;    // cursor of insertion and the walks (catalogue)
extern const char *report_name;   // the report file's name as given or typed, for messages (driver)
extern file_id_t out_id;          // the report file, which the scan passes over; set with report (driver)
