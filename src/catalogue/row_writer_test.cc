// The row writer: every record's row, once and in the list's order, however
// the list falls into stretches and however many threads make them; and
// every record released (the sanitizers' build reports one that is not).
#include "catalogue/row_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "listing.h"

namespace {

// Writes the rows of count records, their stretches begun at the records
// numbered in starts (0 first), through a stream in memory; returns what it
// wrote, and in *want what it should have.
std::string
written(size_t count, const std::vector<size_t> &starts, std::string *want)
{
	std::vector<file_node_t *> nodes(count), stretches;
	want->clear();
	for (size_t i = 0; i < count; i++) {
		nodes[i] = new file_node_t;
		nodes[i]->filename = "record " + std::to_string(i);
		if (i > 0) {
			nodes[i - 1]->next = nodes[i];
			nodes[i]->prior = nodes[i - 1];
		}
	}
	for (size_t s : starts)
		if (s < count)
			stretches.push_back(nodes[s]);
	char *buf = nullptr;
	size_t len = 0;
	FILE *fp = open_memstream(&buf, &len);
	EXPECT_NE(nullptr, fp);
	out_stream_t out{fp, -1, false, true};
	for (const file_node_t *n : nodes)
		plain_row(want, n, &out);
	write_rows(count ? nodes[0] : nullptr, stretches, &out, true);
	fclose(fp);
	std::string got(buf, len);
	free(buf);
	return got;
}

}  // namespace

TEST(write_rows, every_row_once_and_in_order)
{
	struct {
		const char *what;
		size_t count;
		std::vector<size_t> starts;
	} cases[] = {
		{"no records", 0, {}},
		{"one record", 1, {0}},
		{"one stretch", 300, {0}},
		{"stretches of one record", 40, {}},
		{"even stretches, enough for every processor", 100000, {}},
		{"stretches of every length", 30000, {0, 1, 2, 3, 700, 701, 5000, 5001, 5003, 29999}},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		if (c.starts.empty() && c.count > 0) {
			size_t every = c.count == 40 ? 1 : 256;
			for (size_t i = 0; i < c.count; i += every)
				c.starts.push_back(i);
		}
		std::string want;
		std::string got = written(c.count, c.starts, &want);
		EXPECT_EQ(want.size(), got.size());
		EXPECT_TRUE(want == got) << "the rows differ from the list's";
	}
}
