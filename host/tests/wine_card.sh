#!/usr/bin/env bash
# The card writer and the drive list under Wine on a real exFAT card (host/tests/wine_card.bash),
# then, with the card ejected by the program, the image mounted again read-only: every file the
# test wrote must be on the medium with the SHA-256 it was staged with, and nothing else.
# Usage: wine_card.sh HOST_TESTS_EXE
set -euo pipefail
host_tests=$1
. "$(dirname "${BASH_SOURCE[0]}")/wine_card.bash"
why=$(wine_card_why_not)
if [ -n "$why" ]; then echo "wine card: skipped because $why"; exit 0; fi
trap wine_card_down EXIT
wine_card_up "$(mktemp -d /var/tmp/vansig-winecard-XXXXXX)" 256M
manifest="$WINE_CARD_WORK/manifest"

out=$(VANSIG_WINE_CARD=$WINE_CARD_LETTER VANSIG_WINE_CARD_MANIFEST="$(wine_path "$manifest")" \
  "$WINE" "$host_tests" --gtest_filter='WineCard.*' 2>&1) || { printf '%s\n' "$out"; exit 1; }
printf '%s\n' "$out"
grep -q '^\[       OK \] WineCard\.' <<<"$out" || { echo "wine card: the card test did not run"; exit 1; }

if wine_card_mounted; then echo "wine card: the card is still mounted after the program ejected it"; exit 1; fi
wine_card_plug_in ro
[ -s "$manifest" ] || { echo "wine card: the test wrote no list of files"; exit 1; }
(cd "$WINE_CARD_WORK/mnt/VANTOR_SIGNAGE" && sha256sum --quiet -c "$manifest")
diff <(awk '{print $2}' "$manifest" | sort) <(ls -A "$WINE_CARD_WORK/mnt/VANTOR_SIGNAGE" | sort)
diff <(echo VANTOR_SIGNAGE) <(ls -A "$WINE_CARD_WORK/mnt")
echo "wine card: $(wc -l <"$manifest") files on the card as staged, read from the medium after the ejection"
