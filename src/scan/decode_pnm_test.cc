// The PNM and PAM decoder on headers built here byte by byte: every magic
// number, comments wherever whitespace may stand (and past the head), maxval
// bits, P7's header lines, and the headers it must refuse.
#include <gtest/gtest.h>

#include <string>

#include "scan/decode_cases.h"

namespace {

// A header and a few bytes of pixels after it, as a real file goes on.
std::string
pnm(const std::string &header)
{
	// 0x80 is neither a digit, whitespace nor a capital letter, so these bytes cannot complete a
	// header that lacks something. Cases about the file's end leave them out.
	return header + std::string(6, '\x80');
}

// A P7 header of the lines given, each ended by a newline, then ENDHDR.
std::string
pam(const std::string &lines)
{
	// Each line must bring its own newline, or ENDHDR would run into the value of the line before.
	return pnm("P7\n" + lines + "ENDHDR\n");
}

}  // namespace

TEST(decode_pnm, magic_numbers_fields_and_maxval_bits)
{
	// The bits are those that hold maxval, times three for P3 and P6: 1000 needs 10 and gives
	// 1024, 256 needs 9 and gives 512, and 15 in P6 gives 3 * 4 = 12. A bitmap's header ends at
	// the whitespace after its height, so the 255 in the P4 case is already pixel data. A number
	// is refused at the digit that takes it past its limit, so the very long one never overflows
	// 64 bits. In P63 the 3 follows the magic directly, where the decoder wants at least one
	// separator.
	const decode_case cases[] = {
		{"P1 plain bitmap", "P1\n3 2\n0 1 0\n1 0 1\n", 1, 3, 2, 2, 0},
		{"P4 bitmap", pnm("P4\n8 1\n"), 1, 8, 1, 2, 0},
		{"P2 plain grey 255", "P2 2 1 255\n0 255\n", 1, 2, 1, 256, 0},
		{"P5 grey 65535", pnm("P5\n640 480\n65535\n"), 1, 640, 480, uint64_t{1} << 16, 0},
		{"P5 grey 1000 is 10 bits", pnm("P5 1 1 1000\n"), 1, 1, 1, 1024, 0},
		{"P5 grey 1 is 1 bit", pnm("P5 1 1 1\n"), 1, 1, 1, 2, 0},
		{"P5 grey 256 is 9 bits", pnm("P5 1 1 256\n"), 1, 1, 1, 512, 0},
		{"P3 plain RGB 255", "P3 1 1 255\n1 2 3\n", 1, 1, 1, uint64_t{1} << 24, 0},
		{"P6 RGB 15", pnm("P6 1 1 15\n"), 1, 1, 1, uint64_t{1} << 12, 0},
		{"P6 RGB 65535", pnm("P6\t7\t9\t65535\t"), 1, 7, 9, uint64_t{1} << 48, 0},
		{"sizes of 32 bits", pnm("P6 4294967295 4294967295 255\n"), 1, 0xFFFFFFFF, 0xFFFFFFFF,
		 uint64_t{1} << 24, 0},
		{"leading zeros", pnm("P6 0003 002 000255\n"), 1, 3, 2, uint64_t{1} << 24, 0},
		{"any whitespace between fields", pnm("P6\r\n\v\f3 \n\t2\r255\r"), 1, 3, 2, uint64_t{1} << 24, 0},
		{"width past 32 bits", pnm("P6 4294967296 1 255\n"), -1, 0, 0, 0, 0},
		{"a very long number", pnm("P6 99999999999999999999999999 1 255\n"), -1, 0, 0, 0, 0},
		{"maxval 0", pnm("P5 1 1 0\n"), -1, 0, 0, 0, 0},
		{"maxval 65536", pnm("P5 1 1 65536\n"), -1, 0, 0, 0, 0},
		{"a bitmap has no maxval", pnm("P4 8 1 255\n"), 1, 8, 1, 2, 0},
		{"no whitespace after the magic", pnm("P63 2 255\n"), -1, 0, 0, 0, 0},
		{"no whitespace after maxval", pnm("P6 3 2 255x"), -1, 0, 0, 0, 0},
		{"file ends at maxval", "P6 3 2 255", -1, 0, 0, 0, 0},
		{"file ends at the bitmap's height", "P4 8 1", -1, 0, 0, 0, 0},
		{"file ends before maxval", "P6 3 2\n", -1, 0, 0, 0, 0},
		{"a letter for a width", pnm("P6 a 2 255\n"), -1, 0, 0, 0, 0},
		{"a negative width", pnm("P6 -3 2 255\n"), -1, 0, 0, 0, 0},
		{"P0", pnm("P0 1 1 255\n"), -1, 0, 0, 0, 0},
		{"P8", pnm("P8 1 1 255\n"), -1, 0, 0, 0, 0},
		{"lower-case p", pnm("p6 1 1 255\n"), -1, 0, 0, 0, 0},
		{"P alone", "P", -1, 0, 0, 0, 0},
		{"empty", "", -1, 0, 0, 0, 0},
	};
	expect_decoded("Pnm", cases, std::size(cases), false);
}

TEST(decode_pnm, comments_stand_where_whitespace_may)
{
	// The header after a comment of 10,000 bytes ends at 10,012: in the
	// second window read after the head's 4096 bytes. One of 300,000 bytes
	// needs more windows than a picture's 64 jumps.
	const std::string long_comment = "#" + std::string(10000, 'x') + "\n";
	// The head and 64 windows of 4096 bytes come to 266,240, short of this comment's 300,002.
	const std::string endless_comment = "#" + std::string(300000, 'x') + "\n";
	// A comment counts as a separator by itself, so P6#made and 5#c need no whitespace before the
	// #. The byte that ends the header must be whitespace itself, though, and a # after maxval is
	// refused. The last number of each case is the jumps expected: 2 for the long comment, and all
	// 64 for the one that cannot be read to its end.
	const decode_case cases[] = {
		{"comment after the magic", pnm("P6#made here\n3 2 255\n"), 1, 3, 2, uint64_t{1} << 24, 0},
		{"comment between every field", pnm("P6\n#a\n3#b\n2\n# c 1 2 3\n255\n"), 1, 3, 2, uint64_t{1} << 24,
		 0},
		{"comments one after another", pnm("P5\n#a\n#b\n\n#c\n5 6 255\n"), 1, 5, 6, 256, 0},
		{"comment ended by a carriage return", pnm("P5 #a\r5 6 255\n"), 1, 5, 6, 256, 0},
		{"comment holding digits is no field", pnm("P5 5 #7\n 6 255\n"), 1, 5, 6, 256, 0},
		{"comment right after a field", pnm("P2 5#c\n6 255\n"), 1, 5, 6, 256, 0},
		{"bitmap's comment before its height", pnm("P1 5\n#c\n6\n"), 1, 5, 6, 2, 0},
		{"comment after maxval is not its whitespace", pnm("P5 5 6 255#c\n"), -1, 0, 0, 0, 0},
		{"comment that the file ends in", "P5 5 6 #c", -1, 0, 0, 0, 0},
		{"long comment read on past the head", pnm("P5\n" + long_comment + "3 2\n255\n"), 1, 3, 2, 256, 2},
		{"comment longer than the jumps reach", pnm("P5\n" + endless_comment + "3 2\n255\n"), -1, 0, 0, 0, 64},
	};
	expect_decoded("Pnm", cases, std::size(cases), false);
}

// A refusal comes either from a line that cannot be read, such as one with 1x, an unknown keyword
// or a missing value, or after ENDHDR, when WIDTH, HEIGHT, DEPTH or MAXVAL was not given or DEPTH
// or MAXVAL is 0. ENDHDR itself needs its newline, so a file cut right after the word is refused.
TEST(decode_pnm, pam_lines_and_tuple_types)
{
	const std::string size = "WIDTH 227\nHEIGHT 149\n";
	// A known tuple type sets the colour channels whatever DEPTH says; otherwise DEPTH times the
	// bits of MAXVAL counts, so CMYK gives 4 * 8 = 32 bits. RGB ALPHA is read up to the end of the
	// line, space included, and matches no known type. The value of 100 letters is over the 32
	// kept and is treated as none, leaving 1 * 8 bits. DEPTH 4294967295 needs far more than 64
	// bits, which gives 0.
	const decode_case cases[] = {
		{"RGB_ALPHA", pam(size + "DEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\n"), 1, 227, 149, uint64_t{1} << 24, 0},
		{"RGB 1000", pam(size + "DEPTH 3\nMAXVAL 1000\nTUPLTYPE RGB\n"), 1, 227, 149, uint64_t{1} << 30, 0},
		{"GRAYSCALE 65535", pam(size + "DEPTH 1\nMAXVAL 65535\nTUPLTYPE GRAYSCALE\n"), 1, 227, 149,
		 uint64_t{1} << 16, 0},
		{"GRAYSCALE_ALPHA", pam(size + "DEPTH 2\nMAXVAL 255\nTUPLTYPE GRAYSCALE_ALPHA\n"), 1, 227, 149, 256, 0},
		{"BLACKANDWHITE", pam(size + "DEPTH 1\nMAXVAL 1\nTUPLTYPE BLACKANDWHITE\n"), 1, 227, 149, 2, 0},
		{"BLACKANDWHITE_ALPHA", pam(size + "DEPTH 2\nMAXVAL 1\nTUPLTYPE BLACKANDWHITE_ALPHA\n"), 1, 227, 149,
		 2, 0},
		{"no tuple type counts every channel", pam(size + "DEPTH 2\nMAXVAL 255\n"), 1, 227, 149,
		 uint64_t{1} << 16, 0},
		{"a type of its own counts every channel", pam(size + "DEPTH 4\nMAXVAL 255\nTUPLTYPE CMYK\n"), 1, 227,
		 149, uint64_t{1} << 32, 0},
		{"the last tuple type counts", pam(size + "DEPTH 4\nMAXVAL 255\nTUPLTYPE CMYK\nTUPLTYPE RGB_ALPHA\n"), 1,
		 227, 149, uint64_t{1} << 24, 0},
		{"a tuple type of two words is none of the kind's",
		 pam(size + "DEPTH 4\nMAXVAL 255\nTUPLTYPE RGB ALPHA\n"), 1, 227, 149, uint64_t{1} << 32, 0},
		{"a very long tuple type", pam(size + "DEPTH 1\nMAXVAL 255\nTUPLTYPE " + std::string(100, 'G') + "\n"),
		 1, 227, 149, 256, 0},
		{"channels past 64 bits", pam(size + "DEPTH 4294967295\nMAXVAL 255\n"), 1, 227, 149, 0, 0},
		{"lines in any order, with comments, blanks and carriage returns",
		 pam("# made here\nMAXVAL 255\r\n\n  TUPLTYPE\tRGB_ALPHA \r\nDEPTH 4\nHEIGHT\t2\n#\nWIDTH 3 \n"), 1, 3, 2,
		 uint64_t{1} << 24, 0},
		{"no WIDTH", pam("HEIGHT 2\nDEPTH 3\nMAXVAL 255\n"), -1, 0, 0, 0, 0},
		{"no HEIGHT", pam("WIDTH 2\nDEPTH 3\nMAXVAL 255\n"), -1, 0, 0, 0, 0},
		{"no DEPTH", pam(size + "MAXVAL 255\n"), -1, 0, 0, 0, 0},
		{"no MAXVAL", pam(size + "DEPTH 3\n"), -1, 0, 0, 0, 0},
		{"DEPTH 0", pam(size + "DEPTH 0\nMAXVAL 255\n"), -1, 0, 0, 0, 0},
		{"MAXVAL 0", pam(size + "DEPTH 1\nMAXVAL 0\n"), -1, 0, 0, 0, 0},
		{"MAXVAL 65536", pam(size + "DEPTH 1\nMAXVAL 65536\n"), -1, 0, 0, 0, 0},
		{"a keyword of no meaning", pam(size + "DEPTH 1\nMAXVAL 255\nCOLOURS 3\n"), -1, 0, 0, 0, 0},
		{"a value with more after it", pam(size + "DEPTH 1x\nMAXVAL 255\n"), -1, 0, 0, 0, 0},
		{"a keyword without its value", pam(size + "DEPTH\nMAXVAL 255\n"), -1, 0, 0, 0, 0},
		{"the magic with more on its line", pnm("P7 WIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 1\nENDHDR\n"), -1, 0,
		 0, 0, 0},
		{"no ENDHDR", "P7\n" + size + "DEPTH 1\nMAXVAL 255\n", -1, 0, 0, 0, 0},
		{"ENDHDR cut before its newline", "P7\n" + size + "DEPTH 1\nMAXVAL 255\nENDHDR", -1, 0, 0, 0, 0},
	};
	expect_decoded("Pnm", cases, std::size(cases), false);
}
