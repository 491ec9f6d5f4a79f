#!/usr/bin/env bash
# A 260-pixel thumbnail of a designed slide against a bare JPEG data address of the same size.
set -euo pipefail
cd "${ROOT:-$(dirname "$0")/..}/studio"
node e2e/render/bench.mjs render-thumbnail 20 4
