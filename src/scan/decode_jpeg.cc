// PENDING: the jpeg decoder.
#include "headers.h"

int
decode_jpeg(picture_bytes_t *, picture_values_t *)
{
	return -1;
}

