// The program's entry point.
#include "run/driver.h"

int
main(int argc, char **argv)
{
	return piclog_main(argc, argv);
}
