# bash completion for gleantxt: its options, folders for -t, and file names
# for its names. Installed as share/bash-completion/completions/gleantxt,
# where bash-completion finds it when gleantxt is first completed; or load
# it with `source`.

_gleantxt() {
  local current=${COMP_WORDS[COMP_CWORD]}
  local previous=${COMP_WORDS[COMP_CWORD - 1]}
  local i
  # bash cuts --name=value at the '=': the option is the word before it,
  # and with nothing typed after the '=' yet the '=' is the word itself.
  if [[ $current == = ]]; then
    current=
  elif [[ $previous == = && $COMP_CWORD -ge 2 ]]; then
    previous=${COMP_WORDS[COMP_CWORD - 2]}
  fi
  # After "--" every word is a name.
  for ((i = 1; i < COMP_CWORD; i++)); do
    if [[ ${COMP_WORDS[i]} == -- ]]; then
      mapfile -t COMPREPLY < <(compgen -f -- "$current")
      return
    fi
  done
  # The value of an option that takes one.
  case $previous in
    -t | --target-directory)
      mapfile -t COMPREPLY < <(compgen -d -- "$current")
      return
      ;;
    -j | --jobs)
      COMPREPLY=()
      return
      ;;
  esac
  # A lone '-' too: it is where every option begins, though as a name it
  # stands for the standard streams.
  if [[ $current == -* ]]; then
    # The options of gleantxt --help, and the word that ends them.
    mapfile -t COMPREPLY < <(compgen -W '--help -h --version --utf8 --target-directory -t --jobs -j
      --verbose -v --stdout -c --to-program -r --textconv --dos --fsync --' -- "$current")
    return
  fi
  # A source, a destination, or "-" for the standard streams; the DOS
  # switches (/H, /?, /Bn) are left to be typed, as a '/' begins a path too.
  mapfile -t COMPREPLY < <(compgen -f -- "$current")
}

complete -o filenames -o bashdefault -F _gleantxt gleantxt
