// Definitions of the run state, with their starting values.
#include "run_state.h"

#include "kinds.h"

int report_type = 1;
const char *program_name = "piclog";
bool report = false;
long no_files = 0;
long files_found[kind_count] = {};
bool kind_left_out[kind_count] = {};
int line_count = 6;
int name_width = 12;
char macro[macro_size] = "";
file_node_t *start_node = nullptr;
file_node_t *last_node = nullptr;
file_node_t *curr_node = nullptr;
// report_write_failed names this file in its message.
const char *report_name = "";
file_id_t out_id = {0, 0};
