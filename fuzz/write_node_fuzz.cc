// Any macro text with any record: the expansion reads the text only up to
// its end, uses none of it as a format, and writes no slash, per cent sign
// or semicolon of its own (those come only from the record or the heading).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "listing.h"
#include "fuzz_check.h"
#include "macro.h"
#include "run_state.h"

static std::string take_text(const uint8_t **data, size_t *size);
static std::string heading_text();
static std::string without(std::string text, const std::string &part);

// The bytes up to the next zero byte (which is consumed), or all that is left.
static std::string
take_text(const uint8_t **data, size_t *size)
{
	const uint8_t *end = static_cast<const uint8_t *>(memchr(*data, 0, *size));
	size_t n = end ? static_cast<size_t>(end - *data) : *size;
	std::string text(reinterpret_cast<const char *>(*data), n);
	*data += end ? n + 1 : n;
	*size -= end ? n + 1 : n;
	return text;
}

static std::string
heading_text()
{
	char *buf = nullptr;
	size_t len = 0;
	FILE *fp = open_memstream(&buf, &len);
	fuzz_check(fp != nullptr);
	out_stream_t out = {fp, -1, false, false};
	write_report_header(&out);
	fclose(fp);
	std::string text(buf, len);
	free(buf);
	return text;
}

static std::string
without(std::string text, const std::string &part)
{
	for (size_t at; (at = text.find(part)) != std::string::npos;)
		text.erase(at, part.size());
	return text;
}

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	// Input: 24 bytes of numbers, then the name, the date and the macro
	// text, each ended by a zero byte.
	file_node_t node;
	uint8_t numbers[24] = {};
	size_t n = size < sizeof numbers ? size : sizeof numbers;
	memcpy(numbers, data, n);
	data += n;
	size -= n;
	memcpy(&node.probe.Hres, numbers, 4);
	memcpy(&node.probe.Vres, numbers + 4, 4);
	memcpy(&node.probe.Clrs, numbers + 8, 8);
	memcpy(&node.probe.filesize, numbers + 16, 8);
	node.filename = take_text(&data, &size);
	uint8_t date[8] = {};
	size_t d = size < sizeof date ? size : sizeof date;
	memcpy(date, data, d);
	data += d;
	size -= d;
	memcpy(&node.probe.mtime, date, 8);
	std::string text = take_text(&data, &size).substr(0, macro_size - 1);

	// The text in a buffer of exactly its length, so that a read past its
	// terminator is caught.
	std::vector<char> macro_text(text.begin(), text.end());
	macro_text.push_back('\0');

	char *buf = nullptr;
	size_t len = 0;
	FILE *fp = open_memstream(&buf, &len);
	fuzz_check(fp != nullptr);
	out_stream_t out = {fp, -1, false, false};
	write_node(&node, macro_text.data(), &out);
	fuzz_check(fclose(fp) == 0);
	std::string written(buf, len);
	free(buf);

	static const std::string heading = heading_text();
	// Each element writes at most the heading, a field (a quoted name with
	// each quote doubled) or a number.
	size_t piece = heading.size() + 2 * node.filename.size() + 24;
	fuzz_check(written.size() <= text.size() * piece);

	// A text without escapes or selectors is written as it stands, up to
	// its first semicolon.
	if (text.find_first_of("/%") == std::string::npos)
		fuzz_check(written == text.substr(0, text.find(';')));

	std::string fields = node.filename;
	if (fields.find_first_of("/%;") == std::string::npos)
		fuzz_check(without(written, heading).find_first_of("/%;") == std::string::npos);
	return 0;
}
