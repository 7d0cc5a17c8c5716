# Loads a zsh completion function through compinit, in an interactive zsh on
# a pseudo-terminal as a user's shell would, types a command line and a TAB:
# zsh -f zsh-complete.zsh FOLDER LINE prints the line the completion leaves.
zmodload zsh/zpty || exit 2
folder=$1 line=$2 result=$PWD/.completed-line
rm -f $result
zpty -b shell 'zsh -f -i'
zpty -w shell "PS1='' PS2=''; fpath=(${(q)folder} \$fpath); autoload -Uz compinit; compinit -u -d ${(q)PWD}/.zcompdump"
zpty -w shell "zstyle ':completion:*' list-prompt ''; zstyle ':completion:*' menu no; bindkey '^I' complete-word"
zpty -w shell "dump() { print -rn -- \$BUFFER >${(q)result} }; zle -N dump; bindkey '^X' dump"
zpty -w -n shell "$line"$'\t'
zpty -w -n shell $'\C-x'
for i in {1..50}; do
  [[ -e $result ]] && break
  sleep 0.1
done
zpty -d shell
rm -f $PWD/.zcompdump
[[ -e $result ]] || { print -u2 "no line came back"; exit 3 }
cat $result
rm -f $result
