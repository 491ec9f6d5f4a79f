#!/usr/bin/env bash
# Publishing a 1080 x 1920 designed slide (picture background, blur, QR code) against a bare JPEG encode of a same-size canvas.
set -euo pipefail
cd "${ROOT:-$(dirname "$0")/..}/studio"
node e2e/render/bench.mjs render-publish 15 3
