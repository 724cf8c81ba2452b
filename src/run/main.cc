// The program's entry point.
#include "driver.h"

int
main(int argc, char **argv)
{
	return piclog_main(argc, argv);
}
