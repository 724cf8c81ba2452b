// For the decoders' tests and fuzzers: a file held whole in memory, decoded
// as the probe decodes one on disk.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>

#include "scan.h"
#include "scan/headers.h"

// Decodes file as a picture of kind: its first bytes, up to the kind's
// header size and zero-filled past the file's end, as the head, the rest
// read on demand. Returns the decoder's result; *jumps, where given, the
// reads it took past the head.
inline int
decode_in_memory(int kind, const unsigned char *file, size_t size, picture_values_t *values,
                 int *jumps = nullptr)
{
	static unsigned char head[header_size_most];
	memset(head, 0, sizeof head);
	picture_bytes_t pic;
	pic.head_len = std::min(size, picture_kinds[kind].header_size);
	if (pic.head_len > 0)
		memcpy(head, file, pic.head_len);
	pic.head = head;
	pic.size = size;
	pic.whole = file;
	*values = picture_values_t{};
	int result = picture_kinds[kind].decode(&pic, values);
	if (jumps != nullptr)
		*jumps = pic.jumps;
	return result;
}

inline int
decode_in_memory(int kind, const std::string &file, picture_values_t *values, int *jumps = nullptr)
{
	return decode_in_memory(kind, reinterpret_cast<const unsigned char *>(file.data()), file.size(),
	                        values, jumps);
}

// The code of the kind labelled label.
inline int
kind_labelled(const char *label)
{
	return picture_kind_by_label(label, strlen(label));
}
