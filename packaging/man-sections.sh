#!/bin/sh
# Writes the help2man include file of qel-wallet-api's man page from the
# README's tables: SETTINGS (the configuration keys), FILES (the installed
# files), SIGNALS and EXIT STATUS. The build runs it, so the page says what
# the README says.
#
#   packaging/man-sections.sh README.md > qel-wallet-api.h2m
set -eu
readme="$1"

# One section from the table whose header row is HEADER: each row becomes a
# tagged paragraph, the first cell the tag (with the second in parentheses
# when the table has three columns), the last cell the text.
section() {  # NAME HEADER
  printf '[%s]\n' "$1"
  awk -v header="$2" '
    function roff(text) {
      gsub(/\\/, "\\e", text)
      while (match(text, /\*\*[^*]+\*\*/))
        text = substr(text, 1, RSTART - 1) "\\fB" substr(text, RSTART + 2, RLENGTH - 4) "\\fR" substr(text, RSTART + RLENGTH)
      while (match(text, /`[^`]+`/))
        text = substr(text, 1, RSTART - 1) "\\fB" substr(text, RSTART + 1, RLENGTH - 2) "\\fR" substr(text, RSTART + RLENGTH)
      sub(/^[.\047]/, "\\\\&&", text)
      return text
    }
    function trim(text) { gsub(/^ +| +$/, "", text); return text }
    $0 == header { on = 1; getline; next }
    on && !/^\|/ { exit }
    on {
      n = split($0, cell, "|")
      # cell[1] and cell[n] are empty: the row starts and ends with "|".
      print ".TP"
      if (n == 5) print roff(trim(cell[2])) " (default: " roff(trim(cell[3])) ")"
      else print roff(trim(cell[2]))
      print roff(trim(cell[n - 1]))
    }
  ' "$readme"
}

section SETTINGS '| Key | Default | Meaning |'
section FILES '| Installed file (package paths) | What |'
section SIGNALS '| Signal | What the service does |'
section 'EXIT STATUS' '| Exit status | When |'
