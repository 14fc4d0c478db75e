#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# serve.sh -- serve the web folder on 127.0.0.1 for a local try: open the address it prints.
#
# Usage: bash platform/web/serve.sh [WEB_DIR] [PORT]     (default build-web/web, 8080)
# Only this machine can reach it.  Ctrl-C ends it.
set -euo pipefail
dir=${1:-build-web/web}
port=${2:-8080}
[ -f "$dir/orvanel.html" ] || { echo "platform/web/serve.sh: no $dir/orvanel.html; build it with: bash platform/web/build.sh" >&2; exit 2; }
echo "serving $dir on http://127.0.0.1:$port/orvanel.html (Ctrl-C ends it)" >&2
# the WebAssembly file with the type browsers want for streaming compilation
exec python3 - "$dir" "$port" <<'PY'
import functools, http.server, sys
handler = http.server.SimpleHTTPRequestHandler
handler.extensions_map = {**handler.extensions_map, ".wasm": "application/wasm"}
server = http.server.ThreadingHTTPServer(("127.0.0.1", int(sys.argv[2])), functools.partial(handler, directory=sys.argv[1]))
try:
    server.serve_forever()
except KeyboardInterrupt:
    pass
PY
