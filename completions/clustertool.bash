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
  local commands='list check repack speech-list speech-repack'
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
    list) options='--tsv' ;;
    check) options='' ;;
    repack) options='--compact -q --quiet' ;;
    speech-list) options='--tsv' ;;
    speech-repack) options='--compact -q --quiet --allow-format-change' ;;
    *) return ;;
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
