// The command line read into its record: operands in order, grouped short
// options, long options with their values, and the first help, version or
// fault deciding the run.
#include "run/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The record as one text, so that a table row states all of it.
static std::string
described(const options_t &o)
{
	static const char *const what[] = {"catalogue", "help", "version", "unknown", "missing", "kind"};
	std::string s = what[o.what];
	if (!o.bad.empty() || o.what == run_unknown_kind)
		s += " '" + o.bad + "'";
	if (o.what != run_catalogue)
		return s;
	for (const char *op : o.operands)
		s += " [" + std::string(op) + "]";
	if (o.directory)
		s += " C=" + std::string(o.directory);
	if (o.recursive)
		s += " r";
	std::string kinds;
	bool every_kind = true;
	for (int k = 0; k < kind_count; k++) {
		if (o.kinds[k])
			kinds += std::string(kinds.empty() ? "" : ",") + picture_kinds[k].label;
		every_kind = every_kind && o.kinds[k];
	}
	if (!every_kind)
		s += " k=" + kinds;
	return s;
}

TEST(read_options, operands_options_and_what_decides_the_run)
{
	struct {
		std::vector<const char *> args;
		const char *want;
	} cases[] = {
		{{}, "catalogue"},
		{{"list.txt", "a.mac", "b.mac"}, "catalogue [list.txt] [a.mac] [b.mac]"},
		{{"-"}, "catalogue [-]"},
		{{"./-", "-"}, "catalogue [./-] [-]"},
		// Options anywhere before "--"; operands keep their order.
		{{"list.txt", "-r", "a.mac"}, "catalogue [list.txt] [a.mac] r"},
		{{"--", "-r", "--", "-C"}, "catalogue [-r] [--] [-C]"},
		{{"-r", "--", "-list.txt"}, "catalogue [-list.txt] r"},
		// Short options grouped, and a value in the group or after it.
		{{"-rC", "pics"}, "catalogue C=pics r"},
		{{"-rCpics"}, "catalogue C=pics r"},
		{{"-Cr"}, "catalogue C=r"},
		{{"-C", "-r"}, "catalogue C=-r"},  // a value is never an option
		{{"-C", "--", "x"}, "catalogue [x] C=--"},
		{{"-C", "a", "-C", "b"}, "catalogue C=b"},  // the last one holds
		// Long options, with "=" or the next argument, matched whole.
		{{"--directory=pics", "out.txt"}, "catalogue [out.txt] C=pics"},
		{{"--directory", "pics"}, "catalogue C=pics"},
		{{"--directory="}, "catalogue C="},
		{{"--directory=a=b"}, "catalogue C=a=b"},
		{{"--recursive"}, "catalogue r"},
		{{"--recursive=yes"}, "unknown '--recursive=yes'"},
		{{"--dir=pics"}, "unknown '--dir=pics'"},
		{{"--directoryx"}, "unknown '--directoryx'"},
		{{"--helpx"}, "unknown '--helpx'"},
		{{"--version=1"}, "unknown '--version=1'"},
		{{"---"}, "unknown '---'"},
		{{"-H"}, "unknown '-H'"},
		{{"-rx"}, "unknown '-x'"},
		{{"-list.txt"}, "unknown '-l'"},
		{{"-r\xc3\xa9"}, "unknown '-\xc3\xa9'"},  // a character, not its first byte
		{{"-\xc3"}, "unknown '-\xc3'"},
		// Help and version wherever they stand; the first decides.
		{{"--help"}, "help"},
		{{"-h"}, "help"},
		{{"--version"}, "version"},
		{{"-V"}, "version"},
		{{"list.txt", "missing.mac", "-h"}, "help"},
		{{"-rh"}, "help"},
		{{"-hx"}, "help"},
		{{"-xh"}, "unknown '-x'"},
		{{"-x", "--help"}, "unknown '-x'"},
		{{"--help", "-x"}, "help"},
		{{"-V", "-h"}, "version"},
		{{"--", "--help"}, "catalogue [--help]"},
		{{"-C", "--help"}, "catalogue C=--help"},
		// An option that needs a value and has none.
		{{"-C"}, "missing '-C'"},
		{{"-rC"}, "missing '-C'"},
		{{"--directory"}, "missing '--directory'"},
		{{"list.txt", "--directory"}, "missing '--directory'"},
		{{"-C", "x", "-C"}, "missing '-C'"},
		{{"-C", "-h"}, "catalogue C=-h"},
		{{"-x", "-C"}, "unknown '-x'"},
		// The kinds: labels in any case, the last -k holding whole.
		{{"-k", "gif,PCX,Puz"}, "catalogue k=Gif,Pcx,Puz"},
		{{"-kpng", "--kinds=jpeg,png"}, "catalogue k=Png,Jpeg"},
		{{"--kinds", "ilbm", "-k", "tga"}, "catalogue k=Tga"},
		{{"-rkgif", "x.txt"}, "catalogue [x.txt] r k=Gif"},
		{{"-k", "gif,gif"}, "catalogue k=Gif"},
		{{"-k", "gif,jpg"}, "kind 'jpg'"},
		{{"-k", "gif,"}, "kind ''"},
		{{"--kinds="}, "kind ''"},
		{{"-k", "x", "-h"}, "kind 'x'"},
		{{"-h", "-k", "x"}, "help"},
		{{"-k"}, "missing '-k'"},
		{{"--kinds"}, "missing '--kinds'"},
		{{"--kind=gif"}, "unknown '--kind=gif'"},
	};
	for (const auto &c : cases) {
		std::vector<char *> argv = {const_cast<char *>("piclog")};
		std::string trace;
		for (const char *a : c.args) {
			argv.push_back(const_cast<char *>(a));
			trace += std::string(" ") + a;
		}
		SCOPED_TRACE(trace);
		options_t opts;
		read_options(static_cast<int>(argv.size()), argv.data(), &opts);
		EXPECT_EQ(c.want, described(opts));
	}
}
