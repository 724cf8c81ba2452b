#!/usr/bin/env bash
# Every include of the host layer names a host header or a system header:
# src/host/ reaches nothing of the program above it. Prints what does.
set -euo pipefail
cd "$1"
bad=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' src/host |
      grep -vE '#[[:space:]]*include[[:space:]]*"host/[a-z0-9_]+\.h"' || true)
# The include paths reach the program's own headers in angle brackets too:
# such an include is one of the program's, whatever its brackets.
while IFS= read -r hit; do
  header=${hit#*<}
  header=${header%%>*}
  case $header in host/*) continue ;; esac
  if [ -e "include/$header" ] || [ -e "src/$header" ]; then
    bad+=${bad:+$'\n'}$hit
  fi
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<[^>]+>' src/host || true)
if [ -n "$bad" ]; then
  echo "src/host includes from outside src/host:"
  echo "$bad"
  exit 1
fi
# Nothing outside src/host includes an OS header of its own.
os=$(grep -rlE '#[[:space:]]*include[[:space:]]*<(dirent|termios|unistd|fcntl|sys/[a-z]+)\.h>' src |
     grep -vE '^src/host/[a-z_]+_(posix|test)\.cc$' || true)
if [ -n "$os" ]; then
  echo "OS headers outside the host layer:"
  echo "$os"
  exit 1
fi
echo "host layer: includes only host and system headers"
