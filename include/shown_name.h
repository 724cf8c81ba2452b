// The name printer: how a file name appears on each stream, and the columns
// it takes on a terminal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/out_stream.h"

// The name as it is to appear on out: when out is a terminal, each control
// byte, C1 control, byte outside valid UTF-8, line or paragraph separator
// and bidirectional control becomes "?"; elsewhere the bytes as they are.
std::string shown_name(const std::string &name, const out_stream_t *out);

// The columns a name made by shown_name takes on a terminal: its characters'
// column widths added up.
size_t shown_width(const std::string &shown);

// The spaces that pad a name made by shown_name to columns on out: counted
// by the columns it takes when out is the terminal, by its bytes elsewhere;
// 0 when it is that wide already.
int shown_pad(const std::string &shown, const out_stream_t *out, int columns);

// The screen lines that a line of text made by shown_name (no line end in
// it) takes on a window columns wide: a character that does not fit on one
// begins the next, and a tab moves to the next stop of 8 without wrapping.
int screen_lines(const std::string &shown, int columns);

// The columns code point code takes on a terminal: 0 for a combining mark, a
// format character or a joining Hangul vowel or final, 2 for an East Asian
// wide or fullwidth character, 1 for any other.
int column_width(uint32_t code);
