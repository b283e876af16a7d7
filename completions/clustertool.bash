# bash completion of clustertool: its commands, each command's options, and
# files and folders for the operands. Installed as
# share/bash-completion/completions/clustertool.
#
# tests/check_completions.py reads the lists below (the line "commands=...",
# the first "compgen -W '...'" for the program's own options, each
# "NAME) options='...'" and the options every command adds) and checks them
# against clustertool --help and each clustertool COMMAND --help.

_clustertool() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local commands='list check extract repack speech-list speech-check speech-extract speech-repack serve'
  if ((COMP_CWORD == 1)); then
    if [[ $cur == -* ]]; then
      mapfile -t COMPREPLY < <(compgen -W '-h --help --version' -- "$cur")
    else
      mapfile -t COMPREPLY < <(compgen -W "$commands" -- "$cur")
    fi
    return
  fi

  local options
  case ${COMP_WORDS[1]} in
    list) options='--tsv --json --only' ;;
    check) options='--json' ;;
    extract) options='-C -O -k --keep-old-files --only -q --quiet' ;;
    repack) options='--compact --partial --dry-run -q --quiet' ;;
    speech-list) options='--tsv --json' ;;
    speech-check) options='--json' ;;
    speech-extract) options='-C -O -k --keep-old-files --only -q --quiet' ;;
    speech-repack) options='--compact --dry-run -q --quiet --allow-format-change --tsv --json' ;;
    serve) options='--port --open --speech' ;;
    *) return ;;
  esac

  # The value of an option that takes one: a folder for -C, a name for --only.
  case ${COMP_WORDS[COMP_CWORD - 1]} in
    -C)
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -d -- "$cur")
      return
      ;;
    --only | --port) return ;;
    --speech)
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      return
      ;;
  esac

  # Options come anywhere before "--"; after it every word is an operand.
  local i options_end=0
  for ((i = 2; i < COMP_CWORD; i++)); do
    [[ ${COMP_WORDS[i]} == -- ]] && options_end=1
  done
  if ((!options_end)) && [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$options -h --help" -- "$cur")
  else
    # Files and folders; readline quotes them and puts a / after a folder.
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
  fi
}

complete -F _clustertool clustertool
