// What the first argument asks for.
#include "run/options.h"

#include <gtest/gtest.h>

TEST(read_option, options_and_names)
{
	struct {
		const char *arg;
		option_t want;
	} cases[] = {
		{"--help", option_help},       {"-h", option_help},
		{"--version", option_version}, {"-V", option_version},
		{"--", option_end},            {"-", option_none},
		{"list.txt", option_none},     {"", option_none},
		{"-v", option_unknown},        {"-H", option_unknown},
		{"--helpx", option_unknown},   {"---", option_unknown},
		{"-list.txt", option_unknown}, {"--version=1", option_unknown},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.arg);
		EXPECT_EQ(c.want, read_option(c.arg));
	}
}
