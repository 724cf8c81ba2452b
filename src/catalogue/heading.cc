// The report heading and the screen banner.
#include <cstdio>

#include "catalogue.h"

static const char banner[] =
	"\n\r         PICLOG    -    Imagelister   -    Version 1.3  -  5-11-91"
	"\n\r         Catalogues the GIF, PCX and PUZ pictures of a directory"
	"\n\r         Free software; report problems to the piclog maintainers";

void
write_report_header(FILE *out)
{
	fputs(banner, out);
	fputs("\n\r", out);
	fputs("\n\r         Filename        Resolution       File Date      Size      ", out);
	fputs("\n\r        -----------------------------------------------------------", out);
	fputs("\n\r", out);
}

void
write_header()
{
	fputs(banner, stdout);
	fputs("\n\r", stdout);
}
