#!/bin/sh
# The direction of the house: no file of the engine (core/) includes a
# header of the commands or of the assembly (quelt/), and no file of the
# commands one of the assembly.
# usage: layers_test.sh SOURCE-FOLDER
cd "${1:?source folder}" || exit 2
up=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"(commands|quelt)/' core
     grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"quelt/' commands)
[ -z "$up" ] && exit 0
echo "includes that run up the layers:"
echo "$up"
exit 1
