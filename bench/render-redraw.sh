#!/usr/bin/env bash
# The editor's redraw of a tall designed slide at twice the density of a 540-pixel view, against drawing one picture over the canvas: at most as long (ratio 1); our own time should stay under 8 ms.
set -euo pipefail
cd "${ROOT:-$(dirname "$0")/..}/studio"
node e2e/render/bench.mjs render-redraw 30 1
