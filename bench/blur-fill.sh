#!/usr/bin/env bash
# The blur fill of a fresh 1920 x 1080 picture on a tall slide against a plain drawing of the picture.
set -euo pipefail
cd "${ROOT:-$(dirname "$0")/..}/studio"
node e2e/render/bench.mjs blur-fill 15 10
