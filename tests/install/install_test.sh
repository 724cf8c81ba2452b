#!/usr/bin/env bash
# What a user gets from an install: the three programs, the manual page and
# the package's documents that `cmake --install` puts under a prefix, and the
# Debian package that CPack makes. Each installed program lists the sample
# directory, made afresh by tools/make-sample, byte for byte as the golden
# file of its report style beside this script holds it.
#
# Usage: install_test.sh prefix|package|manual|hardening|lintian|no-gtest BUILD-DIR SOURCE-DIR
# Exits 77 (skipped) for lintian where lintian is not installed.
set -euo pipefail

mode=$1 build=$2 source=$3
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d "${TMPDIR:-/tmp}/piclog-install.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

# Each installed program and the report style it is built in.
programs=(piclog:1 piclog-combined:2 piclog-macro:4)

fail() {
	echo "FAIL: $*" >&2
	exit 1
}

# Makes the sample directory in $tmp/pictures. Its pictures are those kept
# in sample/ (a report file left there does not matter), so the Quick start
# lists exactly what is checked here. Their dates are noon of 11 May 1991 in
# the zone the programs then run in.
make_pictures() {
	TZ=UTC0 python3 "$source/tools/make-sample" "$tmp/pictures"
	local kept made
	# A report or macro file that a run of the README left there is no picture.
	kept=$(cd "$source/sample" && find . -maxdepth 1 -type f ! -name '*.txt' ! -name '*.mac' -printf '%P\n' | sort)
	made=$(cd "$tmp/pictures" && find . -maxdepth 1 -type f -printf '%P\n' | sort)
	[ "$kept" = "$made" ] || fail "sample/ holds other pictures than tools/make-sample makes"
	local f
	for f in $made; do
		cmp -s "$source/sample/$f" "$tmp/pictures/$f" ||
			fail "sample/$f is not what tools/make-sample makes"
	done
}

# Runs each program of the folder $1 in the sample directory and compares
# what it writes with the golden file of its style, and its --version with
# the one that names that style.
check_programs() {
	local bin=$1 entry name style status
	make_pictures
	for entry in "${programs[@]}"; do
		name=${entry%:*} style=${entry#*:}
		[ -x "$bin/$name" ] || fail "$bin/$name is not an installed program"
		status=0
		(cd "$tmp/pictures" && TZ=UTC0 "$bin/$name" </dev/null >"$tmp/out" 2>"$tmp/err") || status=$?
		cmp "$here/expected-style$style.out" "$tmp/out" ||
			fail "$name: the listing differs from expected-style$style.out"
		[ ! -s "$tmp/err" ] || fail "$name wrote to standard error: $(cat "$tmp/err")"
		[ "$status" -eq 0 ] || fail "$name ended with status $status"
		"$bin/$name" --version </dev/null >"$tmp/version" || fail "$name --version failed"
		cmp "$here/expected-style$style.version" "$tmp/version" ||
			fail "$name --version differs from expected-style$style.version"
	done
}

# Lists the files under the folder $1, one a line, a link as NAME -> TARGET,
# in the form of the expected-*.list golden files.
list_tree() {
	(cd "$1" && find . -mindepth 1 ! -type d -printf '%P\t%l\n' | sed 's/\t$//; s/\t/ -> /' | LC_ALL=C sort)
}

# The manual page and its links under the man1 folder $1: the page is
# man/piclog.1 as gzip -9n makes it (no name or time inside), and each link
# names it.
check_manual() {
	gzip -9n -c "$source/man/piclog.1" >"$tmp/piclog.1.gz"
	cmp "$tmp/piclog.1.gz" "$1/piclog.1.gz" || fail "piclog.1.gz is not man/piclog.1 compressed by gzip -9n"
}

# Makes the Debian package in $tmp/pkg and sets deb to its path.
make_package() {
	cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/pkg" >"$tmp/cpack.log" 2>&1 ||
		fail "cpack failed: $(cat "$tmp/cpack.log")"
	deb=("$tmp"/pkg/piclog_*.deb)
	[ -f "${deb[0]}" ] || fail "cpack made no piclog package"
	deb=${deb[0]}
}

case $mode in
prefix)
	cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
	list_tree "$tmp/prefix" >"$tmp/files"
	cmp "$here/expected-prefix.list" "$tmp/files" || {
		diff "$here/expected-prefix.list" "$tmp/files" >&2
		fail "the prefix holds other files than expected-prefix.list"
	}
	cmp "$build/dist/copyright" "$tmp/prefix/share/doc/piclog/copyright" || fail "copyright"
	check_manual "$tmp/prefix/share/man/man1"
	check_programs "$tmp/prefix/bin"
	;;
package)
	make_package
	[ "$(dpkg-deb -f "$deb" Package)" = piclog ] || fail "the package is not named piclog"
	dpkg-deb -x "$deb" "$tmp/root"
	list_tree "$tmp/root" >"$tmp/files"
	cmp "$here/expected-package.list" "$tmp/files" || {
		diff "$here/expected-package.list" "$tmp/files" >&2
		fail "the package holds other files than expected-package.list"
	}
	check_manual "$tmp/root/usr/share/man/man1"
	check_programs "$tmp/root/usr/bin"
	;;
manual)
	command -v groff >/dev/null || fail "groff is needed to check the manual (Debian package groff-base)"
	# Each page as installed, links followed, rendered with warnings of every
	# kind; none may warn. man renders it too where it is installed.
	cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
	for entry in "${programs[@]}"; do
		page=$tmp/prefix/share/man/man1/${entry%:*}.1.gz
		[ -f "$page" ] || fail "no manual page $page"
		gzip -dc "$page" | groff -ww -z -man -Tutf8 2>"$tmp/warnings" || fail "groff failed on $page"
		[ ! -s "$tmp/warnings" ] || fail "$page renders with warnings: $(cat "$tmp/warnings")"
		if command -v man >/dev/null; then
			LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>"$tmp/warnings" >/dev/null ||
				fail "man -l failed on $page"
			[ ! -s "$tmp/warnings" ] || fail "man -l $page warns: $(cat "$tmp/warnings")"
		fi
	done
	;;
hardening)
	# The packaged programs, as they ship, carry what the hardening flags
	# make: a position-independent program, relocations read-only and bound
	# at start, a stack guard, and checked string and format calls.
	make_package
	dpkg-deb -x "$deb" "$tmp/root"
	for entry in "${programs[@]}"; do
		program=$tmp/root/usr/bin/${entry%:*}
		readelf -hW "$program" | grep -q 'Type: *DYN' || fail "${entry%:*} is not position-independent"
		readelf -lW "$program" | grep -q GNU_RELRO || fail "${entry%:*} has no read-only relocations"
		readelf -dW "$program" | grep -Eq 'BIND_NOW|Flags:.* NOW' || fail "${entry%:*} is not bound at start"
		readelf --dyn-syms -W "$program" >"$tmp/symbols"
		grep -q ' __stack_chk_fail' "$tmp/symbols" || fail "${entry%:*} has no stack guard"
		grep -Eq ' __[a-z]+printf_chk' "$tmp/symbols" || fail "${entry%:*} has no checked calls"
		if [ "$(uname -m)" = x86_64 ]; then
			# Indirect branches land only on marked targets, returns are
			# checked against a shadow stack, and a large frame's pages
			# are touched one by one as it grows.
			readelf -nW "$program" | grep -q 'x86 feature: IBT, SHSTK' ||
				fail "${entry%:*} is not marked for branch and return checks"
			objdump -d --no-show-raw-insn "$program" >"$tmp/code"
			# A page taken from the stack and touched at once, as GCC and
			# Clang each write it.
			grep -A1 -E 'sub +\$0x1000,%rsp' "$tmp/code" | grep -Eq '(orq?|movq?) +\$0x0,\(%rsp\)' ||
				fail "${entry%:*} has no stack probes"
		fi
		# Debian's own check of a program's hardening, where it is installed.
		if command -v hardening-check >/dev/null; then
			hardening-check "$program" >"$tmp/hardening" 2>&1 ||
				fail "hardening-check finds something missing in ${entry%:*}: $(cat "$tmp/hardening")"
		fi
	done
	;;
no-gtest)
	# A machine without GoogleTest still configures and builds the three
	# programs, and is told that the tests are off.
	cmake -S "$source" -B "$tmp/build" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON >"$tmp/configure" 2>&1 ||
		fail "configuring without GoogleTest failed: $(cat "$tmp/configure")"
	grep -q 'GoogleTest not found (Debian package libgtest-dev): the tests are off' "$tmp/configure" ||
		fail "configuring without GoogleTest does not say the tests are off"
	cmake --build "$tmp/build" -j 4 >"$tmp/build.log" 2>&1 || fail "building without GoogleTest failed: $(tail "$tmp/build.log")"
	for entry in "${programs[@]}"; do
		[ -x "$tmp/build/${entry%:*}" ] || fail "building without GoogleTest made no ${entry%:*}"
	done
	[ ! -e "$tmp/build/tests" ] || fail "building without GoogleTest made tests"
	;;
lintian)
	command -v lintian >/dev/null || { echo "lintian is not installed: skipped"; exit 77; }
	make_package
	# No error, no warning, and no info tag either: missing hardening shows
	# as one. The pedantic tags are shown, to be looked at.
	status=0
	lintian --fail-on error,warning,info --display-info --pedantic "$deb" >"$tmp/lintian" 2>&1 || status=$?
	grep -v 'running with root privileges' "$tmp/lintian" || true
	[ "$status" -eq 0 ] || fail "lintian reports errors, warnings or info tags on the package"
	;;
*)
	fail "unknown mode $mode"
	;;
esac
echo "ok: $mode"
