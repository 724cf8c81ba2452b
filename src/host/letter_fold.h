// The one fold of letter case for comparing names: the catalogue's order and
// the match of a name against a kind's pattern fold alike.
#pragma once

// The byte c with a to z folded to A to Z; every other byte as it is, so
// that a name's bytes outside ASCII compare as they stand.
inline int
letter_fold(unsigned char c)
{
	return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}
