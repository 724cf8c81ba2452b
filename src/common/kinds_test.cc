// The kinds table: labels and names found in any case, every pattern one
// kind's, -k's choice reaching the scan's patterns, and the documents that
// list the kinds listing every row of it.
#include "kinds.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "run_state.h"

namespace {

// Reads a file below the source directory whole, byte for byte. One that cannot be opened gives an
// empty string, so callers must check for that before they search the text.
std::string
source_file(const std::string &name)
{
	std::ifstream in(std::string(PICLOG_SOURCE_DIR) + "/" + name, std::ios::binary);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

// The kind's names as a document lists them: "*.jpg *.jpeg".
std::string
patterns_text(const picture_kind_t &kind, const char *quote)
{
	std::string text;
	// Null places in the pattern array are skipped, and the space goes in only once text holds
	// something, so none leads or trails.
	for (const char *p : kind.patterns)
		if (p != nullptr)
			text += std::string(text.empty() ? "" : " ") + quote + p + quote;
	return text;
}

}  // namespace

TEST(kinds, labels_and_names_are_found_in_any_case_and_each_is_one_kinds)
{
	for (int k = 0; k < kind_count; k++) {
		const picture_kind_t &kind = picture_kinds[k];
		SCOPED_TRACE(kind.label);
		std::string upper = kind.label, lower = kind.label;
		// The cast to unsigned char matters: toupper is undefined for a negative char.
		for (char &c : upper)
			c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
		for (char &c : lower)
			c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
		EXPECT_EQ(k, picture_kind_by_label(upper.c_str(), upper.size()));
		EXPECT_EQ(k, picture_kind_by_label(lower.c_str(), lower.size()));
		for (const char *p : kind.patterns) {
			if (p == nullptr)
				break;
			// p + 1 drops the star, so "*.gif" gives "Holiday 2026.gif".
			std::string name = std::string("Holiday 2026") + (p + 1);
			EXPECT_EQ(k, picture_kind_of(name.c_str())) << name;
			for (char &c : name)
				c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
			EXPECT_EQ(k, picture_kind_of(name.c_str())) << name;
		}
	}
	EXPECT_EQ(-1, picture_kind_by_label("Gi", 2));
	EXPECT_EQ(0, picture_kind_by_label("gif,pcx", 3));  // a label within a list, by its length
	EXPECT_EQ(-1, picture_kind_of("notes.txt"));
	// A bare "gif" lacks the full stop that the pattern's ending begins with.
	EXPECT_EQ(-1, picture_kind_of("gif"));
}

TEST(kinds, only_the_kinds_catalogued_reach_the_scan)
{
	// These flags are global to the program, so they are cleared again below for the tests that
	// follow.
	for (int k = 0; k < kind_count; k++)
		kind_left_out[k] = true;
	kind_left_out[4] = false;  // JPEG
	std::vector<const char *> patterns;
	std::vector<int> kinds;
	catalogued_patterns(&patterns, &kinds);
	// kinds runs parallel to patterns: one entry for each pattern, so kind 4 appears four times.
	EXPECT_EQ(std::vector<int>({4, 4, 4, 4}), kinds);
	ASSERT_EQ(4u, patterns.size());
	EXPECT_STREQ("*.jfif", patterns[3]);
	EXPECT_EQ(4, picture_kind_of("a.JPE"));
	// The same name is kind 0 when nothing is left out; the flags govern this lookup too.
	EXPECT_EQ(-1, picture_kind_of("a.gif"));
	for (int k = 0; k < kind_count; k++)
		kind_left_out[k] = false;
	// The vectors still hold the JPEG entries; a front of 0 shows that they were replaced, not
	// added to.
	catalogued_patterns(&patterns, &kinds);
	EXPECT_EQ(0, kinds.front());
	EXPECT_EQ(kind_count - 1, kinds.back());
}

TEST(kinds, the_readme_and_the_manual_list_every_kind_in_order)
{
	const std::string readme = source_file("README.md");
	const std::string manual = source_file("man/piclog.1");
	ASSERT_FALSE(readme.empty());
	ASSERT_FALSE(manual.empty());
	// The search starts at the manual's first table, so that earlier text cannot match.
	size_t readme_at = 0, manual_at = manual.find("\n.TS\n");
	ASSERT_NE(std::string::npos, manual_at);
	for (const picture_kind_t &kind : picture_kinds) {
		SCOPED_TRACE(kind.label);
		const std::string row = std::string("\n| ") + kind.name + " | " + kind.label + " | " +
		                        patterns_text(kind, "`") + " |";
		// Each search starts where the last row was found, so a row out of order is missed.
		readme_at = readme.find(row, readme_at);
		EXPECT_NE(std::string::npos, readme_at) << row;
		const std::string line = std::string("\n") + kind.name + "\t" + kind.label + "\t" +
		                         patterns_text(kind, "") + "\n";
		// It starts at the last match, not past it: adjacent lines share the newline between them.
		manual_at = manual.find(line, manual_at);
		EXPECT_NE(std::string::npos, manual_at) << line;
		// A search from npos finds nothing, so going on would only repeat the failure for each
		// later kind.
		if (readme_at == std::string::npos || manual_at == std::string::npos)
			break;
	}
}
