#!/usr/bin/env bash
# Runs one command-script case: copies tests/scripts/<case>/ into a scratch
# folder, runs `kindrova case.in` there and compares standard output with
# expected.out.  Only what changes from run to run is masked: dates, clock
# times, elapsed seconds and the build description of the banner.
set -u
prog=$1
src=$2
workroot=$3
case=$(basename "$src")
work="$workroot/$case"
rm -rf "$work"
mkdir -p "$work"
cp -R "$src/." "$work/"
cd "$work" || exit 2
# A case's optional setup script makes fixtures with outside tools first;
# it exits 77 when a tool it needs is missing, and the case is skipped.
if [ -f setup ]; then
  bash setup >setup.log 2>&1
  rc=$?
  if [ $rc -eq 77 ]; then
    echo "SKIPPED: $(tail -1 setup.log)"
    exit 0
  elif [ $rc -ne 0 ]; then
    echo "setup failed:"
    cat setup.log
    exit 1
  fi
fi
args=(case.in)
[ -f args ] && mapfile -t args < args
if [ -f stdin ]; then
  "$prog" "${args[@]}" <stdin >actual.out 2>actual.err
else
  "$prog" "${args[@]}" </dev/null >actual.out 2>actual.err
fi
echo "exit status $?" >>actual.err

mask() {
  sed -E \
    -e 's/^Version : .*/Version : <build>/' \
    -e 's/[0-9]{4}-(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)-[0-9]{2} [0-9]{2}:[0-9]{2}/<date time>/g' \
    -e 's/[0-9]{2}:[0-9]{2}:[0-9]{2}/<time>/g' \
    -e 's/This job has taken +[0-9.*]+ (seconds|minutes|hours)/This job has taken <elapsed>/' \
    -e 's/\[ *[0-9.*]+ s\]/[<elapsed> s]/g' \
    -e 's/\( *[0-9.*]+ s\)/(<elapsed> s)/g' \
    -e 's/ in +[0-9.*]+ s\./ in <elapsed> s./g' \
    -e 's/^(Elapsed time +=) +[0-9.*]+ s/\1 <elapsed> s/' \
    "$1"
}
mask expected.out >expected.masked
mask actual.out >actual.masked
if diff -u expected.masked actual.masked; then
  exit 0
fi
echo "--- stderr of the run:"
cat actual.err
exit 1
