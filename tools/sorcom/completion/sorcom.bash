# bash completion for sorcom. The candidates come from the command tree of the sorcom being
# completed (`sorcom __complete`), so they always match its commands, options and values.
_sorcom() {
  local cur=${COMP_WORDS[COMP_CWORD]} prog=${COMP_WORDS[0]} line files=0
  prog=${prog/#\~/$HOME}
  COMPREPLY=()
  while IFS= read -r line; do
    if [[ $line == ":files" ]]; then
      files=1
    elif [[ -n $line ]]; then
      COMPREPLY+=("${line%%$'\t'*}")
    fi
  done < <(command "$prog" __complete -- "${COMP_WORDS[@]:1:COMP_CWORD-1}" "$cur" 2>/dev/null)
  if ((files)); then
    compopt -o filenames 2>/dev/null
    while IFS= read -r line; do
      COMPREPLY+=("$line")
    done < <(compgen -f -- "$cur")
  fi
  return 0
}
complete -F _sorcom sorcom
