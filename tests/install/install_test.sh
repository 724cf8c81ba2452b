#!/usr/bin/env bash
# What a user gets from an install: the program and manual page that
# `cmake --install` puts under a prefix, and the Debian package that CPack
# makes. The installed program lists the sample directory, made afresh by
# tools/make-sample, byte for byte as the build's report style writes it.
#
# Usage: install_test.sh prefix|package|manual BUILD-DIR SOURCE-DIR STYLE
set -euo pipefail

mode=$1 build=$2 source=$3 style=$4
tmp=$(mktemp -d "${TMPDIR:-/tmp}/piclog-install.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

fail() {
	echo "FAIL: $*" >&2
	exit 1
}

# The listing of the sample directory. The dates are fixed, since the sample
# files are dated at noon of 11 May 1991 and the runs are in UTC.
expected_listing() {
	local banner=$'\n\r         PICLOG    -    Imagelister   -    Version 1.3  -  5-11-91'
	banner+=$'\n\r         Catalogues the GIF, PCX and PUZ pictures of a directory'
	banner+=$'\n\r         Free software; report problems to the piclog maintainers'
	printf '%s' "$banner"
	printf '\n\r'
	printf '\n\r         Filename        Resolution       File Date      Size      '
	printf '\n\r        -----------------------------------------------------------'
	printf '\n\r'
	local castle='         CASTLE.GIF      320x200x256      05-11-1991        14 \n\r'
	local harbour='         harbour.gif     640x480x16       05-11-1991        14 \n\r'
	local notapic='         NOTAPIC.GIF\t\tInvalid Filetype\n\r'
	local short='         SHORT.GIF\t\tInvalid Filetype\n\r'
	local broken='         BROKEN.PCX\t\tInvalid Filetype\n\r'
	local photo='         photo.pcx       1024x768x16777216   05-11-1991       144 \n\r'
	local title='         TITLE.PCX       640x480x16       05-11-1991       144 \n\r'
	local bad='         bad.puz\t\tInvalid Filetype\n\r'
	local puzzle='         PUZZLE.PUZ      320x200x256      05-11-1991       144 \n\r'
	case $style in
	1) printf '%b' "$castle$harbour$notapic$short$broken$photo$title$bad$puzzle" ;;
	2) printf '%b' "$bad$broken$castle$harbour$notapic$photo$puzzle$short$title" ;;
	4)
		printf '"CASTLE.GIF","320x200x256","05-11-1991","14"\n\r'
		printf '"harbour.gif","640x480x16","05-11-1991","14"\n\r'
		printf '"photo.pcx","1024x768x16777216","05-11-1991","144"\n\r'
		printf '"PUZZLE.PUZ","320x200x256","05-11-1991","144"\n\r'
		printf '"TITLE.PCX","640x480x16","05-11-1991","144"\n\r'
		;;
	*) fail "unknown report style $style" ;;
	esac
	printf '\n\n\tFiles processed: Gif= 4, Pcx= 3, Puz= 2\n\r\n\r'
}

# Makes the sample directory in $tmp/pictures. Its pictures are those kept
# in sample/ (a report file left there does not matter), so the Quick start
# lists exactly what is checked here.
make_pictures() {
	TZ=UTC0 python3 "$source/tools/make-sample" "$tmp/pictures"
	local kept made
	kept=$(cd "$source/sample" && find . -maxdepth 1 -type f -iregex '.*\.\(gif\|pcx\|puz\)' -printf '%P\n' | sort)
	made=$(cd "$tmp/pictures" && find . -maxdepth 1 -type f -printf '%P\n' | sort)
	[ "$kept" = "$made" ] || fail "sample/ holds other pictures than tools/make-sample makes"
	local f
	for f in $made; do
		cmp -s "$source/sample/$f" "$tmp/pictures/$f" ||
			fail "sample/$f is not what tools/make-sample makes"
	done
}

# Runs the program $1 in the sample directory and compares what it writes.
check_listing() {
	local program=$1
	[ -x "$program" ] || fail "$program is not an installed program"
	local status=0
	(cd "$tmp/pictures" && TZ=UTC0 "$program" </dev/null >"$tmp/out" 2>"$tmp/err") || status=$?
	# Standard output ends its lines with LF alone, where the report writes LF CR.
	expected_listing | tr -d '\r' >"$tmp/want"
	cmp "$tmp/want" "$tmp/out" || fail "$program: the listing differs from the expected one"
	[ ! -s "$tmp/err" ] || fail "$program wrote to standard error: $(cat "$tmp/err")"
	[ "$status" -eq 0 ] || fail "$program ended with status $status"
}

case $mode in
prefix)
	cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
	cmp "$source/man/piclog.1" "$tmp/prefix/share/man/man1/piclog.1" ||
		fail "the manual page is not installed as share/man/man1/piclog.1"
	make_pictures
	check_listing "$tmp/prefix/bin/piclog"
	;;
package)
	cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/pkg" >/dev/null
	deb=("$tmp"/pkg/piclog_*.deb)
	[ -f "${deb[0]}" ] || fail "cpack made no piclog package"
	dpkg-deb -c "${deb[0]}" | awk '$1 !~ /^d/ { print $NF }' >"$tmp/files"
	printf './usr/bin/piclog\n./usr/share/man/man1/piclog.1\n' >"$tmp/want-files"
	diff "$tmp/want-files" "$tmp/files" || fail "the package holds other files than expected"
	[ "$(dpkg-deb -f "${deb[0]}" Package)" = piclog ] || fail "the package is not named piclog"
	dpkg-deb -x "${deb[0]}" "$tmp/root"
	make_pictures
	check_listing "$tmp/root/usr/bin/piclog"
	;;
manual)
	command -v groff >/dev/null || fail "groff is needed to check the manual (Debian package groff-base)"
	# Warnings of every kind; the page must render without any.
	groff -ww -z -man "$source/man/piclog.1" 2>"$tmp/warnings" || fail "groff failed on the manual"
	[ ! -s "$tmp/warnings" ] || fail "the manual renders with warnings: $(cat "$tmp/warnings")"
	;;
*)
	fail "unknown mode $mode"
	;;
esac
echo "ok: $mode"
