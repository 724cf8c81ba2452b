// PENDING: the webp decoder.
#include "headers.h"

int
decode_webp(picture_bytes_t *, picture_values_t *)
{
	return -1;
}

