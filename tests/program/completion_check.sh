#!/usr/bin/env bash
# The bash completion offers exactly the options that the program's own help
# lists, for the program, for `compare`, for `history` and for `ab`: an option added to one and not the
# other fails here. Usage: completion_check.sh PROGRAM COMPLETION_FILE
set -uo pipefail
program=$1
completion=$2
framework=/usr/share/bash-completion/bash_completion
[[ -r $framework ]] || { echo "not run: $framework is missing (package bash-completion)"; exit 77; }
# shellcheck disable=SC1090
. "$framework"
# shellcheck disable=SC1090
. "$completion"

# What the completion offers for the words typed so far.
complete_words() {  # words...
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE="${COMP_WORDS[*]}"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _whetstone whetstone "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | sort -u
}

# The long options of a help text: each option line's names.
help_options() {
  grep -E '^ +(-[a-zA-Z], )?--[a-z]' | sed -E 's/^ +(-[a-zA-Z], )?(--[a-z][a-z-]*).*/\2/' | sort -u
}

failures=0
check() {  # what, expected, offered
  if [[ $2 == "$3" ]]; then
    echo "ok: $1: $(tr '\n' ' ' <<<"$2")"
  else
    echo "FAILED: $1"
    diff <(echo "$2") <(echo "$3") | sed 's/^</  in the help only:/; s/^>/  in the completion only:/' | grep only
    failures=$((failures + 1))
  fi
}

check "whetstone --" "$("$program" --help | help_options)" "$(complete_words whetstone --)"
check "whetstone compare --" "$("$program" compare --help | help_options)" \
      "$(complete_words whetstone compare --)"
check "whetstone history --" "$("$program" history --help | help_options)" \
      "$(complete_words whetstone history --)"
check "whetstone ab --" "$("$program" ab --help | help_options)" \
      "$(complete_words whetstone ab --)"
check "whetstone c" "compare" "$(complete_words whetstone c)"
check "whetstone h" "history" "$(complete_words whetstone h)"
check "whetstone a" "ab" "$(complete_words whetstone a)"
check "whetstone --threads a" "all" "$(complete_words whetstone --threads a)"
((failures == 0))
