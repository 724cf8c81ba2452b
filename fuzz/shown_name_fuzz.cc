// Any name as it is shown on a terminal: valid UTF-8 with no control
// character the terminal could obey, unchanged when it had none, never
// longer, and no wider than two columns a character. Anywhere else the
// name's bytes pass as they are.
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

#include "shown_name.h"
#include "fuzz_check.h"
#include "run_state.h"

static bool is_safe_text(const std::string &text);

// Valid UTF-8 holding no C0 or C1 control, no DEL, no line or paragraph
// separator and no bidirectional control, judged by the C library's own
// decoder; it takes code points past U+10FFFF and surrogates, which UTF-8
// does not allow, so those are refused here.
static bool
is_safe_text(const std::string &text)
{
	mbstate_t state = {};
	const char *p = text.data();
	size_t left = text.size();
	while (left > 0) {
		wchar_t wc;
		size_t n = mbrtowc(&wc, p, left, &state);
		if (n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2))
			return false;
		if (n == 0)
			n = 1;  // a zero byte, itself a control
		uint32_t code = static_cast<uint32_t>(wc);
		if (code < 0x20 || (code >= 0x7F && code <= 0x9F) || (code >= 0xD800 && code <= 0xDFFF) ||
		    code > 0x10FFFF)
			return false;
		if (code == 0x061C || code == 0x200E || code == 0x200F || code == 0x2028 ||
		    code == 0x2029 || (code >= 0x202A && code <= 0x202E) ||
		    (code >= 0x2066 && code <= 0x2069))
			return false;
		p += n;
		left -= n;
	}
	return true;
}

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static bool utf8 = setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
	fuzz_check(utf8);
	std::string name(reinterpret_cast<const char *>(data), size);

	const out_stream_t terminal = {nullptr, 1, true, true};
	const out_stream_t piped = {nullptr, 1, false, true};
	std::string shown = shown_name(name, &terminal);
	fuzz_check(shown.size() <= name.size());
	fuzz_check(is_safe_text(shown));
	if (is_safe_text(name))
		fuzz_check(shown == name);
	size_t characters = 0;
	for (unsigned char c : shown)
		characters += (c & 0xC0) != 0x80;
	fuzz_check(shown_width(shown) <= 2 * characters);

	fuzz_check(shown_name(name, &piped) == name);
	return 0;
}
