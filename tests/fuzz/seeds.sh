#!/bin/sh
# seeds.sh DIR TABLE...: writes the script of every case of the script-test
# tables to DIR, one file each, named after the table and the case's number;
# a case repeated over a list of values gives one file per value line.
set -eu
out=$1
shift
mkdir -p "$out"
for table in "$@"; do
  awk -v prefix="$out/$(basename "$table" .cases)" '
    # Every "from" in s replaced by "to", taken literally.
    function replace(s, from, to,   r, i) {
      r = ""
      while ((i = index(s, from)) > 0) {
        r = r substr(s, 1, i - 1) to
        s = substr(s, i + length(from))
      }
      return r s
    }
    function write(text) {
      file = prefix "-" (++n)
      printf "%s", text > file
      close(file)
    }
    # The script of the case just read, unless it was repeated over values.
    function finish() {
      if (incase && !each) write(script)
      incase = 0
    }
    /^=== / { finish(); incase = 1; inscript = 1; each = 0; script = ""; next }
    !incase { next }
    /^--- / {
      inscript = 0
      if ($0 == "--- each") each = 1
      next
    }
    inscript { script = script $0 "\n"; next }
    each && $0 != "" {
      # Fields before the last stand for @1..@9; the last is the expected output.
      nf = split($0, field, "|")
      text = script
      for (k = 1; k < nf && k <= 9; k++) text = replace(text, "@" k, field[k])
      write(text)
    }
    END { finish() }
  ' "$table"
done
