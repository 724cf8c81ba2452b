// The macro expansion reads its text up to the terminator and no further,
// whatever lies behind it (a shorter macro file read over a longer one).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "file_node.h"
#include "macro.h"

namespace {

std::string
expand(const file_node_t &node, const char *macro)
{
	char *text = nullptr;
	size_t size = 0;
	FILE *out = open_memstream(&text, &size);
	if (out == nullptr)
		return "(no stream)";
	write_node(&node, macro, out);
	fclose(out);
	std::string got(text, size);
	free(text);
	return got;
}

}  // namespace

TEST(write_node, stops_at_the_terminator_whatever_follows)
{
	file_node_t node;
	node.filename = "a.gif";
	node.filesize = 14;
	struct {
		const char *name;
		char macro[16];
		const char *want;
	} cases[] = {
		{"per cent last", "X%\0%1 tail;", "X"},
		{"slash last", "X/\0/r tail;", "X"},
		{"selector last", "%6\0%1 tail;", "14"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(c.want, expand(node, c.macro));
	}
}
