// The listing's layout on its output: the width of the name column, and the
// size of the window the screen listing is paged on.
#include <cstdlib>

#include "host/terminal.h"
#include "listing.h"
#include "shown_name.h"

// The narrowest name column, the one names of up to 12 characters fill.
static constexpr int least_name_width = 12;

// The size taken for a window that cannot tell its own.
static constexpr int unknown_rows = 26;
static constexpr int unknown_columns = 80;

static int positive_variable(const char *name);

// The value of the environment variable name when it is a positive decimal
// number, else 0.
static int
positive_variable(const char *name)
{
	const char *text = getenv(name);
	if (text == nullptr || *text < '0' || *text > '9')
		return 0;
	char *end;
	long value = strtol(text, &end, 10);
	if (*end != '\0' || value <= 0 || value > 32767)
		return 0;
	return static_cast<int>(value);
}

int
screen_rows(int fd)
{
	int rows = terminal_rows(fd);
	if (rows <= 0)
		rows = positive_variable("LINES");
	return rows > 0 ? rows : unknown_rows;
}

int
screen_columns(int fd)
{
	int columns = terminal_columns(fd);
	if (columns <= 0)
		columns = positive_variable("COLUMNS");
	return columns > 0 ? columns : unknown_columns;
}

size_t
name_columns(const std::string &name, const out_stream_t *out)
{
	return out->terminal ? shown_width(shown_name(name, out)) : name.size();
}

int
name_column(size_t widest, const out_stream_t *out)
{
	if (widest < least_name_width)
		widest = least_name_width;
	// On a terminal the heading and every row of names up to the column's
	// width fit the window, whatever the names; a longer name widens its
	// own row alone.
	if (out->terminal) {
		int room = screen_columns(out->fd) - heading_beyond_name;
		if (room < least_name_width)
			room = least_name_width;
		if (widest > static_cast<size_t>(room))
			widest = static_cast<size_t>(room);
	}
	return static_cast<int>(widest);
}
