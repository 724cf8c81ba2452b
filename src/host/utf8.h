// The shape of one UTF-8 character in bytes, for everything that measures
// text by characters: the keys read, the names shown, the options named.
#pragma once

#include <cstddef>

// The bytes of the character that begins at p, of left bytes (at least 1):
// as many as its lead byte announces (C2 to DF two, E0 to EF three, F0 to F4
// four) and the text holds in continuation bytes (80 to BF) after it; 1 for
// any other byte. *whole tells whether every byte announced is there.
inline size_t
utf8_char_length(const unsigned char *p, size_t left, bool *whole)
{
	unsigned char lead = p[0];
	size_t announced = lead >= 0xC2 && lead <= 0xDF ? 2
	                 : lead >= 0xE0 && lead <= 0xEF ? 3
	                 : lead >= 0xF0 && lead <= 0xF4 ? 4
	                                                : 1;
	size_t n = 1;
	while (n < announced && n < left && (p[n] & 0xC0) == 0x80)
		n++;
	*whole = n == announced;
	return n;
}
