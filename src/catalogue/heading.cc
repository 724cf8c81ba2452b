// The report heading and the screen banner.
#include <cstring>
#include <string>

#include "host/out_stream.h"
#include "listing.h"
#include "run_state.h"
#include "shown_name.h"

static const char banner[] =
	"\n\r         PICLOG    -    Imagelister   -    Version 1.3  -  5-11-91"
	"\n\r         Catalogues the GIF, PCX and PUZ pictures of a directory"
	"\n\r         Free software; report problems to the piclog maintainers";

void
write_report_header(out_stream_t *out)
{
	// The "Filename" field and the rule widen with the name column.
	int widen = name_width - 12;
	out_puts(banner, out);
	out_puts("\n\r", out);
	out_printf(out, "\n\r         Filename        %*sResolution       File Date      Size      ", widen, "");
	out_printf(out, "\n\r        -----------------------------------------------------------%s",
	           std::string(static_cast<size_t>(widen), '-').c_str());
	out_puts("\n\r", out);
}

int
heading_screen_lines(int columns)
{
	int lines = 0;
	// The banner's lines, each after its line end.
	for (const char *line = banner; *line != '\0';) {
		line += 2;
		const char *end = strstr(line, "\n\r");
		size_t len = end ? static_cast<size_t>(end - line) : strlen(line);
		lines += screen_lines(std::string(line, len), columns);
		line += len;
	}
	// The blank line, then the column headings and the rule, which are as
	// wide as each other.
	std::string heading_line(static_cast<size_t>(name_width + heading_beyond_name), '-');
	return lines + 1 + 2 * screen_lines(heading_line, columns);
}

void
write_header()
{
	out_puts(banner, &std_out);
	out_puts("\n\r", &std_out);
}
