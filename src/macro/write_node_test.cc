// The name inside and outside a quoted field of a macro.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "macro.h"

namespace {

std::string
expand(const char *macro_text, const std::string &name)
{
	file_node_t node;
	node.filename = name;
	node.Hres = 2;
	char *buf = nullptr;
	size_t len = 0;
	FILE *out = open_memstream(&buf, &len);
	write_node(&node, macro_text, out);
	fclose(out);
	std::string text(buf, len);
	free(buf);
	return text;
}

}  // namespace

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
		EXPECT_EQ(c.want, expand(c.macro, c.file));
	}
	// Parity starts afresh with each record.
	EXPECT_EQ("\"a\"\"b", expand("/q%1;", "a\"b"));
}
