// The macro expansion reads its text up to the terminator and no further,
// whatever lies behind it (a shorter macro file read over a longer one), and
// writes a name inside a quoted field as CSV asks.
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
	FILE *fp = open_memstream(&text, &size);
	if (fp == nullptr)
		return "(no stream)";
	out_stream_t out = {fp, -1, false, false};  // the report file's bytes
	write_node(&node, macro, &out);
	fclose(fp);
	std::string got(text, size);
	free(text);
	return got;
}

}  // namespace

TEST(write_node, stops_at_the_terminator_whatever_follows)
{
	file_node_t node;
	node.filename = "a.gif";
	node.probe.filesize = 14;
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

TEST(write_node, quotes_in_a_name_are_doubled_inside_a_quoted_field_only)
{
	struct {
		const char *name, *macro;
		std::string file, want;
	} cases[] = {
		{"inside quotes", "/q%1/q;", "say \"hi\".gif", "\"say \"\"hi\"\".gif\""},
		{"outside quotes", "%1/r;", "say \"hi\".gif", "say \"hi\".gif\n\r"},
		{"after a closed field", "/q%2/q,%1;", "a\"b", "\"2\",a\"b"},
		{"in the second field", "/q%2/q,/q%1/q;", "a\"b", "\"2\",\"a\"\"b\""},
		{"quotes alone", "/q%1/q;", "\"\"", "\"\"\"\"\"\""},
		{"no quotes in the name", "/q%1/q;", "plain.gif", "\"plain.gif\""},
		{"a quote byte of the text is no /q", "\"%1\";", "a\"b", "\"a\"b\""},
		{"each record starts outside", "/q%1;", "a\"b", "\"a\"\"b"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		file_node_t node;
		node.filename = c.file;
		node.probe.Hres = 2;
		EXPECT_EQ(c.want, expand(node, c.macro));
	}
}
