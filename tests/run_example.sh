#!/usr/bin/env bash
# The bundled example that `make run` shows: it runs to the end without an
# error, finds the planted risk SNP at the top of the TDT listing and writes
# its plot; and the fileset it reads is exactly what examples/make_study.py
# writes.
set -u
prog=$1
examples=$2
work=$3/example
rm -rf "$work"
mkdir -p "$work"
cp -R "$examples/." "$work/"
cd "$work" || exit 2
fail=0
"$prog" example.in </dev/null >actual.out 2>actual.err
rc=$?
if [ $rc -ne 0 ]; then echo "the example ended with status $rc"; fail=1; fi
if grep -n '^ERROR' actual.out; then echo "the example printed an error"; fail=1; fi
# The first row under the last listing's rule is the smallest TDT P-value.
top=$(awk '/^Test: "tdt trait"/ {t = 1} t && /^-+ --- / {getline; print $1; exit}' actual.out)
if [ "$top" != "rs2050" ]; then echo "the TDT listing begins with '$top', not rs2050"; fail=1; fi
if ! head -c 11 study_tdt.eps 2>/dev/null | grep -q '^%!PS-Adobe'; then
  echo "the plot study_tdt.eps was not written"; fail=1
fi
if command -v python3 >/dev/null; then
  mkdir fresh && python3 make_study.py fresh
  for f in study.bed study.bim study.fam; do
    cmp -s "$f" "fresh/$f" || { echo "$f differs from what make_study.py writes"; fail=1; }
  done
else
  echo "python3 is missing: the fileset was not compared with make_study.py's"
fi
[ $fail -eq 0 ] || { echo "--- output:"; tail -40 actual.out; cat actual.err; }
exit $fail
