// The report heading and the screen banner.
#include <cstring>
#include <string>
#include <vector>

#include "host/out_stream.h"
#include "kinds.h"
#include "listing.h"
#include "run_state.h"
#include "shown_name.h"

static std::string banner();

static const char banner_title[] = "PICLOG    -    Imagelister   -    Version 1.3  -  5-11-91";
static const char banner_close[] = "Free software; report problems to the piclog maintainers";
static const char banner_indent[] = "\n\r         ";

// The banner's lines, each after its line end: the title, the kinds
// catalogued in words, wrapped at the title's width, and the closing line.
static std::string
banner()
{
	std::vector<const char *> named;
	for (int k = 0; k < kind_count; k++)
		if (!kind_left_out[k])
			named.push_back(picture_kinds[k].name);
	std::vector<std::string> words = {"Catalogues", "the"};
	for (size_t i = 0; i < named.size(); i++) {
		if (i > 0 && i + 1 == named.size())
			words.push_back("and");
		words.push_back(std::string(named[i]) + (i + 2 < named.size() ? "," : ""));
	}
	for (const char *w : {"pictures", "of", "a", "directory"})
		words.push_back(w);
	return banner_indent + std::string(banner_title) +
	       wrapped_words(words, strlen(banner_title), banner_indent) + banner_indent + banner_close;
}

std::string
wrapped_words(const std::vector<std::string> &words, size_t width, const char *indent)
{
	std::string text;
	size_t line = 0;
	for (const std::string &word : words) {
		if (line == 0 || line + 1 + word.size() > width) {
			text += indent;
			line = 0;
		} else {
			text += ' ';
			line++;
		}
		text += word;
		line += word.size();
	}
	return text;
}

void
write_report_header(out_stream_t *out)
{
	// The "Filename" field and the rule widen with the name column.
	int widen = name_width - 12;
	out_puts(banner().c_str(), out);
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
	std::string text = banner();
	for (const char *line = text.c_str(); *line != '\0';) {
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
	out_puts(banner().c_str(), &std_out);
	out_puts("\n\r", &std_out);
}
