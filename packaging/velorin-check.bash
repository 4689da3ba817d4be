# Bash completion for velorin-check: its options, the values of --sort, --formats, --findings and -j,
# directories after --repair-into, and paths (directories and files) everywhere else.

_velorin_check() {
  local cur prev
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD - 1]}
  local IFS=$'\n'

  case $prev in
    --sort)
      COMPREPLY=($(compgen -W $'name\ndir\nproblems' -- "$cur"))
      return
      ;;
    --older-than | --settle)
      return
      ;;
    --repair-into)
      compopt -o filenames 2>/dev/null
      COMPREPLY=($(compgen -d -- "$cur"))
      return
      ;;
    --formats)
      COMPREPLY=($(compgen -W $'mp3\nflac\nogg\nall' -- "$cur"))
      return
      ;;
    -j | --threads)
      COMPREPLY=($(compgen -W "$(seq 1 "$(nproc 2>/dev/null || echo 1)")" -- "$cur"))
      return
      ;;
  esac

  # After "--" everything is a path.
  local i
  for ((i = 1; i < COMP_CWORD; i++)); do
    [[ ${COMP_WORDS[i]} == -- ]] && break
  done
  if [[ $i -eq $COMP_CWORD && $cur == -* ]]; then
    if [[ $cur == --catalogue=* ]]; then
      compopt -o filenames 2>/dev/null
      COMPREPLY=($(compgen -P --catalogue= -f -- "${cur#--catalogue=}"))
    elif [[ $cur == --repair-into=* ]]; then
      compopt -o filenames 2>/dev/null
      COMPREPLY=($(compgen -P --repair-into= -d -- "${cur#--repair-into=}"))
    elif [[ $cur == --formats=* ]]; then
      COMPREPLY=($(compgen -P --formats= -W $'mp3\nflac\nogg\nall' -- "${cur#--formats=}"))
    elif [[ $cur == --sort=* ]]; then
      COMPREPLY=($(compgen -P --sort= -W $'name\ndir\nproblems' -- "${cur#--sort=}"))
    else
      COMPREPLY=($(compgen -W $'--formats\n--formats=\n--sort\n--sort=\n--all-fields\n--findings\n--findings=all\n--music-crc\n--no-music-crc\n--deep\n--json\n--threads\n-j\n--quiet\n-q\n--help\n-h\n--version\n--catalogue\n--catalogue=\n--changed\n--catalogue-report\n--older-than\n--catalogue-rebase\n--repair-into\n--repair-into=\n--dry-run\n--problems\n--watch\n--watch-new-only\n--settle\n--notify' -- "$cur"))
      # An option that ends in "=" waits for its value.
      [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *= ]] && compopt -o nospace 2>/dev/null
    fi
    return
  fi
  compopt -o filenames 2>/dev/null
  COMPREPLY=($(compgen -f -- "$cur"))
}
complete -F _velorin_check velorin-check
