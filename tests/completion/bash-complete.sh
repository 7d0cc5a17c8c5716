# Loads a bash completion script into bash as a user's shell would and
# completes a command line: bash bash-complete.sh SCRIPT WORD... prints the
# candidates for the last WORD, one a line, as the completion registered for
# the first WORD gives them.
script=$1
shift
# shellcheck source=/dev/null
source "$script" || exit 2
registered=$(complete -p "$1") || { echo "no completion for $1" >&2; exit 3; }
function=${registered##* -F }
function=${function%% *}
COMP_WORDS=("$@")
COMP_CWORD=$(($# - 1))
COMP_LINE="$*"
COMP_POINT=${#COMP_LINE}
"$function" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
printf '%s\n' "${COMPREPLY[@]}"
