// The macro language and the walk that writes one expanded line per record.
#include <cinttypes>
#include <cstdio>

#include "catalogue.h"
#include "failure.h"
#include "host/out_stream.h"
#include "listing.h"
#include "macro.h"
#include "record_text.h"
#include "run_state.h"
#include "shown_name.h"

static void write_quoted(const std::string &name, out_stream_t *out);

// Writes name inside a quoted field, each double quote doubled, so that
// the field stays one field whatever the name holds.
static void
write_quoted(const std::string &name, out_stream_t *out)
{
	for (char c : name) {
		if (c == '"')
			fputc('"', out->fp);
		fputc(c, out->fp);
	}
}

void
write_node(const file_node_t *node, const char *macro, out_stream_t *out)
{
	// The text is data: each byte is looked at once, and a selector or
	// escape is only taken when its second byte is there.
	const char *src = macro;
	bool quoted = false;  // an odd number of /q so far: inside a quoted field
	while (*src != '\0' && *src != ';') {
		char c = *src++;
		if (c == '/') {
			switch (*src) {
			case 'r':
				out_puts("\n\r", out);
				src++;
				break;
			case 'q':
				fputc('"', out->fp);
				quoted = !quoted;
				src++;
				break;
			case 'h':
				write_report_header(out);
				src++;
				break;
			default:
				break;  // only the slash is consumed
			}
		} else if (c == '%') {
			if (*src == '\0')
				break;
			switch (*src++) {
			case '1':
				if (quoted)
					write_quoted(shown_name(node->filename, out), out);
				else
					{
					std::string shown = shown_name(node->filename, out);
					out_data(shown.data(), shown.size(), out);
				}
				break;
			case '2':
				fprintf(out->fp, "%" PRIu32, node->probe.Hres);
				break;
			case '3':
				fprintf(out->fp, "%" PRIu32, node->probe.Vres);
				break;
			case '4':
				fprintf(out->fp, "%" PRIu64, node->probe.Clrs);
				break;
			case '5':
				{
					char date[record_text_size];
					record_date(node->probe, date);
					fputs(date, out->fp);
				}
				break;
			case '6':
				fprintf(out->fp, "%" PRId64, node->probe.filesize);
				break;
			default:
				break;  // both characters are consumed
			}
		} else {
			fputc(c, out->fp);
		}
	}
}

void
do_macro_report(out_stream_t *out_fptr)
{
	out_stream_t *out = report ? out_fptr : &std_out;
	for (curr_node = start_node; curr_node != nullptr; curr_node = curr_node->next) {
		if (curr_node->probe.Invalid)
			continue;
		write_node(curr_node, macro, out);
		if (report)
			check_report_written(out);  // the run ends on the first that fails
	}
	release_catalogue();
}
