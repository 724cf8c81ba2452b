// Real pictures of every kind, gathered from Debian packages: each one is a
// valid picture of the kind its folder names, with the width, height and
// colours that pictures.tsv records beside it (README.md says how).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/dir_read.h"
#include "scan.h"
#include "scan/headers.h"

namespace {

// One row of the manifest: what a probe of the file must give.
struct real_picture_t {
	std::string file;     // kind/name, from the folder of the real pictures
	std::string kind;     // the folder: the kind's label in lower case
	std::string name;     // the file's name in it
	uint32_t width = 0;
	uint32_t height = 0;
	int exponent = 0;     // colours are 2 to this
	std::string source;   // package and path, for a failure to name
};

const char *const real_dir = PICLOG_REAL_DIR;

// The cell of the column named name, or "" where the row is short.
std::string
cell_of(const std::vector<std::string> &cells, std::map<std::string, size_t> &column, const char *name)
{
	size_t i = column[name];
	return i < cells.size() ? cells[i] : std::string();
}

// The manifest's rows, found by the names of its header line so that a
// column added later moves nothing. A row that cannot be read is a failure
// of its own and is left out.
std::vector<real_picture_t>
read_manifest()
{
	std::vector<real_picture_t> rows;
	std::ifstream in(std::string(real_dir) + "/pictures.tsv");
	if (!in) {
		ADD_FAILURE() << "no " << real_dir << "/pictures.tsv";
		return rows;
	}
	std::map<std::string, size_t> column;
	std::string line;
	while (std::getline(in, line)) {
		if (line.empty() || line[0] == '#')
			continue;
		std::vector<std::string> cells;
		std::stringstream split(line);
		for (std::string cell; std::getline(split, cell, '\t');)
			cells.push_back(cell);
		if (column.empty()) {
			for (size_t i = 0; i < cells.size(); i++)
				column[cells[i]] = i;
			for (const char *need : {"file", "package", "path_in_package", "width", "height", "colour_exponent"})
				if (column.count(need) == 0) {
					ADD_FAILURE() << "pictures.tsv has no column " << need;
					return rows;
				}
			continue;
		}
		real_picture_t row;
		row.file = cell_of(cells, column, "file");
		size_t slash = row.file.find('/');
		char *end_w = nullptr;
		char *end_h = nullptr;
		char *end_e = nullptr;
		std::string w = cell_of(cells, column, "width");
		std::string h = cell_of(cells, column, "height");
		std::string e = cell_of(cells, column, "colour_exponent");
		unsigned long width = strtoul(w.c_str(), &end_w, 10);
		unsigned long height = strtoul(h.c_str(), &end_h, 10);
		long exponent = strtol(e.c_str(), &end_e, 10);
		if (slash == std::string::npos || w.empty() || *end_w != '\0' || h.empty() || *end_h != '\0' ||
		    e.empty() || *end_e != '\0') {
			ADD_FAILURE() << "pictures.tsv: a row that cannot be read: " << line;
			continue;
		}
		row.kind = row.file.substr(0, slash);
		row.name = row.file.substr(slash + 1);
		row.width = static_cast<uint32_t>(width);
		row.height = static_cast<uint32_t>(height);
		row.exponent = static_cast<int>(exponent);
		row.source = cell_of(cells, column, "package") + " " + cell_of(cells, column, "path_in_package");
		rows.push_back(row);
	}
	return rows;
}

}  // namespace

// Every real picture probed as its kind, from its own folder as a scan
// opens it. An emptied or cut manifest fails too: there are over a hundred.
TEST(real_pictures, each_is_exact_as_its_kind)
{
	std::vector<real_picture_t> rows = read_manifest();
	EXPECT_LE(100u, rows.size()) << "pictures.tsv lists fewer pictures than were gathered";
	std::map<std::string, int> dirfds;
	for (const real_picture_t &row : rows) {
		SCOPED_TRACE(row.file + " (from " + row.source + ")");
		int kind = picture_kind_by_label(row.kind.c_str(), row.kind.size());
		if (kind < 0) {
			ADD_FAILURE() << "the folder " << row.kind << " names no kind";
			continue;
		}
		if (dirfds.count(row.kind) == 0)
			dirfds[row.kind] = dir_open((std::string(real_dir) + "/" + row.kind).c_str());
		int dirfd = dirfds[row.kind];
		if (dirfd < 0) {
			ADD_FAILURE() << "cannot open the folder " << row.kind;
			continue;
		}
		probe_result_t result;
		if (probe_picture(kind, dirfd, row.name.c_str(), &result) != 0) {
			ADD_FAILURE() << "cannot open it";
			continue;
		}
		EXPECT_EQ(0, result.Invalid) << "taken for an invalid " << picture_kinds[kind].name;
		if (result.Invalid)
			continue;
		EXPECT_EQ(row.width, result.Hres) << "width";
		EXPECT_EQ(row.height, result.Vres) << "height";
		EXPECT_EQ(expo(2, row.exponent), result.Clrs) << "colours, 2 to the " << row.exponent;
	}
	for (const auto &open : dirfds)
		if (open.second >= 0)
			dir_close(open.second);
}
