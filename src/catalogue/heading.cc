// The report heading and the screen banner.
#include "host/out_stream.h"
#include "listing.h"

static const char banner[] =
	"\n\r         PICLOG    -    Imagelister   -    Version 1.3  -  5-11-91"
	"\n\r         Catalogues the GIF, PCX and PUZ pictures of a directory"
	"\n\r         Free software; report problems to the piclog maintainers";

void
write_report_header(out_stream_t *out)
{
	out_puts(banner, out);
	out_puts("\n\r", out);
	out_puts("\n\r         Filename        Resolution       File Date      Size      ", out);
	out_puts("\n\r        -----------------------------------------------------------", out);
	out_puts("\n\r", out);
}

void
write_header()
{
	out_puts(banner, &std_out);
	out_puts("\n\r", &std_out);
}
