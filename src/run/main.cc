// The entry point of one program: the core run in the report style this
// program was built for, PICLOG_PROGRAM_STYLE (1, 2 or 4), under the name it
// is installed by, PICLOG_PROGRAM_NAME.
#include "run/driver.h"

#ifndef PICLOG_PROGRAM_STYLE
#error "PICLOG_PROGRAM_STYLE names the report style of the program: 1, 2 or 4"
#endif
#ifndef PICLOG_PROGRAM_NAME
#error "PICLOG_PROGRAM_NAME is the program's own name, for its messages"
#endif
static_assert(PICLOG_PROGRAM_STYLE == 1 || PICLOG_PROGRAM_STYLE == 2 || PICLOG_PROGRAM_STYLE == 4,
              "report style");

int
main(int argc, char **argv)
{
	return piclog_main(argc, argv, PICLOG_PROGRAM_STYLE, PICLOG_PROGRAM_NAME);
}
