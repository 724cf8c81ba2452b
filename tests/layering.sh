#!/usr/bin/env bash
# Every include of every folder of src/ against the order of the folders the
# README gives once: a folder includes its own headers, system headers and
# the headers of the folders below it, nothing above. A header of include/
# is the folder's of its source: src/FOLDER/NAME.cc for include/NAME.h, or
# the folder named NAME. Prints every include that breaks the order.
set -euo pipefail
cd "$1"

# The folders from the top down, from the README's one line that names them.
line=$(sed -n 's/^- The folders of `src`, from the top down: \([^.]*\)\..*/\1/p' README.md)
read -r -a order <<< "$(tr -d '`,' <<< "$line")"
if [ "${#order[@]}" -lt 2 ]; then
	echo "README.md: no line '- The folders of \`src\`, from the top down: ...'"
	exit 1
fi
declare -A rank
for i in "${!order[@]}"; do
	rank[${order[$i]}]=$i
done
for dir in src/*/; do
	folder=$(basename "$dir")
	if [ -z "${rank[$folder]+set}" ]; then
		echo "src/$folder: not in the README's order of the folders"
		exit 1
	fi
done

# The folder a header of the program belongs to, as an include names it
# from the file in folder; "fixture" for the tests' own, "" for a system
# header, "?" for a name that is none of these.
owner() {
	local name=$1 from=$2 quoted=$3
	if [ -e "src/$name" ] && [[ $name == */* ]]; then
		echo "${name%%/*}"
	elif [ -e "include/$name" ]; then
		local base=${name%.h} source
		source=$(ls src/*/"$base".cc 2>/dev/null | head -n 1 || true)
		if [ -n "$source" ]; then
			source=${source#src/}
			echo "${source%%/*}"
		elif [ -d "src/$base" ]; then
			echo "$base"
		else
			echo "?"
		fi
	elif [[ $from == *_test.cc ]] && [ -e "tests/fixture/$name" ]; then
		echo fixture
	elif [ "$quoted" = 1 ]; then
		echo "?"
	fi
}

bad=""
while IFS= read -r file; do
	case $file in
	include/*)
		base=$(basename "$file")
		folder=$(owner "$base" "$file" 1)
		;;
	*)
		folder=${file#src/}
		folder=${folder%%/*}
		;;
	esac
	if [ "$folder" = "?" ]; then
		bad+="$file: a shared header of no folder (no src/*/NAME.cc, no src/NAME)"$'\n'
		continue
	fi
	while IFS=: read -r at text; do
		quoted=0
		if [[ $text =~ \#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]]; then
			quoted=1
		elif ! [[ $text =~ \#[[:space:]]*include[[:space:]]*\<([^\>]+)\> ]]; then
			continue
		fi
		name=${BASH_REMATCH[1]}
		# One spelling: a folder's header is named with its folder.
		if [[ $name != */* ]] && [ -e "$(dirname "$file")/$name" ] && [ ! -e "include/$name" ]; then
			bad+="$file:$at: $name is spelt $folder/$name"$'\n'
			continue
		fi
		to=$(owner "$name" "$file" "$quoted")
		case $to in
		"" | fixture) continue ;;
		"?")
			bad+="$file:$at: $name is no header of the program"$'\n'
			continue
			;;
		esac
		if [ -z "${rank[$to]+set}" ]; then
			bad+="$file:$at: $name is of $to, which the README's order does not name"$'\n'
		elif [ "${rank[$to]}" -lt "${rank[$folder]}" ]; then
			bad+="$file:$at: $folder includes $name, of $to above it"$'\n'
		fi
	done < <(grep -nE '^[[:space:]]*#[[:space:]]*include' "$file" || true)
done < <(find src include -name '*.h' -o -name '*.cc' | sort)
if [ -n "$bad" ]; then
	echo "includes against the order ${order[*]}:"
	printf '%s' "$bad"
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
echo "every folder includes its own headers and those below it: ${order[*]}"
