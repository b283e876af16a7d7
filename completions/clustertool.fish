# fish completion of clustertool: its commands, each command's options, and
# files and folders for the operands. Installed as
# share/fish/vendor_completions.d/clustertool.fish.
#
# tests/check_completions.py reads the "complete" lines below: those of
# the condition "not __fish_seen_subcommand_from $commands" give the
# commands (-a) and the program's own options, those of
# "__fish_seen_subcommand_from NAME..." the options of those commands
# ($commands: all of them); and checks them against clustertool --help and
# each clustertool COMMAND --help.

set -l commands list check extract repack speech-list speech-check speech-extract speech-repack serve

complete -c clustertool -f
complete -c clustertool -n "not __fish_seen_subcommand_from $commands" -a list -d 'every entry of an index, in index order'
complete -c clustertool -n "not __fish_seen_subcommand_from $commands" -a check -d 'whether every entry of the cluster files lies inside its file'
complete -c clustertool -n "not __fish_seen_subcommand_from $commands" -a extract -d 'writes the resources of the cluster files, or those picked'
complete -c clustertool -n "not __fish_seen_subcommand_from $commands" -a repack -d 'writes the archive with replaced resources'
complete -c clustertool -n "not __fish_seen_subcommand_from $commands" -a speech-list -d 'every slot of a speech cluster'
complete -c clustertool -n "not __fish_seen_subcommand_from $commands" -a speech-check -d 'whether Tollwen can give back every slot of the speech clusters'
complete -c clustertool -n "not __fish_seen_subcommand_from $commands" -a speech-extract -d 'writes the samples of the speech clusters, or those picked'
complete -c clustertool -n "not __fish_seen_subcommand_from $commands" -a speech-repack -d 'writes the speech cluster with replaced samples'
complete -c clustertool -n "not __fish_seen_subcommand_from $commands" -a serve -d 'serves a read-only viewer of the archive in the browser'
complete -c clustertool -n "not __fish_seen_subcommand_from $commands" -s h -l help -d 'the help'
complete -c clustertool -n "not __fish_seen_subcommand_from $commands" -l version -d 'the version'

complete -c clustertool -n "__fish_seen_subcommand_from list speech-list speech-repack" -l tsv -d 'tab-separated with a header line'
complete -c clustertool -n "__fish_seen_subcommand_from list check speech-list speech-check speech-repack" -l json -d 'one JSON document'
complete -c clustertool -n "__fish_seen_subcommand_from repack speech-repack" -l compact -d 'only the bytes the entries or the table name'
complete -c clustertool -n "__fish_seen_subcommand_from repack" -l partial -d 'repacks the clusters found when the masks miss some'
complete -c clustertool -n "__fish_seen_subcommand_from repack speech-repack" -l dry-run -d 'prints what would be written, and writes nothing'
complete -c clustertool -n "__fish_seen_subcommand_from extract repack speech-extract speech-repack" -s q -l quiet -d 'no progress and no summary'
complete -c clustertool -n "__fish_seen_subcommand_from extract speech-extract" -s C -r -a '(__fish_complete_directories)' -d 'into the folder DIR, made when missing'
complete -c clustertool -n "__fish_seen_subcommand_from extract speech-extract" -s O -d 'the bytes to standard output, the lines to standard error'
complete -c clustertool -n "__fish_seen_subcommand_from extract speech-extract" -s k -l keep-old-files -d 'replaces no file that is there'
complete -c clustertool -n "__fish_seen_subcommand_from list extract speech-extract" -l only -x -d 'only the items of that name, pattern or number; repeatable'
complete -c clustertool -n "__fish_seen_subcommand_from speech-repack" -l allow-format-change -d 'takes a replacement in another format than its sample'
complete -c clustertool -n "__fish_seen_subcommand_from serve" -l port -x -d 'on port N (without it: a free port)'
complete -c clustertool -n "__fish_seen_subcommand_from serve" -l open -d "starts the system's browser on the address"
complete -c clustertool -n "__fish_seen_subcommand_from serve" -l speech -r -F -d 'the speech clusters MASK finds too; repeatable'
complete -c clustertool -n "__fish_seen_subcommand_from $commands" -s h -l help -d 'the usage and options of the command'
# Files and folders for the operands.
complete -c clustertool -n "__fish_seen_subcommand_from $commands" -F
