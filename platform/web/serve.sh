#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# serve.sh -- serve the web folder on 127.0.0.1 for a local try: open the address it prints.
#
# Usage: bash platform/web/serve.sh [--port PORT] [WEB_DIR]     (default 8080, build-web/web)
# Only this machine can reach it.  Ctrl-C ends it.  A port that another
# server holds is said in one line, with the way to pick another.
set -euo pipefail
usage() { echo "usage: bash platform/web/serve.sh [--port PORT] [WEB_DIR]" >&2; exit 2; }
port=8080
dir=
while [ $# -gt 0 ]; do
    case "$1" in
        --port) [ $# -ge 2 ] || usage; port=$2; shift 2 ;;
        --port=*) port=${1#--port=}; shift ;;
        -h | --help) usage ;;
        -*) echo "platform/web/serve.sh: unknown option $1" >&2; usage ;;
        *) [ -z "$dir" ] || usage; dir=$1; shift ;;
    esac
done
dir=${dir:-build-web/web}
case "$port" in
    '' | *[!0-9]*) port_ok=0 ;;
    *) port_ok=$(( ${#port} <= 5 && 10#$port >= 1 && 10#$port <= 65535 )) ;;
esac
[ "$port_ok" = 1 ] || { echo "platform/web/serve.sh: --port takes a number from 1 to 65535, not '$port'" >&2; exit 2; }
[ -f "$dir/orvanel.html" ] || { echo "platform/web/serve.sh: no $dir/orvanel.html; build it with: bash platform/web/build.sh" >&2; exit 2; }
# the WebAssembly file with the type browsers want for streaming compilation
exec python3 - "$dir" "$port" <<'PY'
import errno, functools, http.server, sys
folder, port = sys.argv[1], int(sys.argv[2])
handler = http.server.SimpleHTTPRequestHandler
handler.extensions_map = {**handler.extensions_map, ".wasm": "application/wasm"}
try:
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), functools.partial(handler, directory=folder))
except OSError as e:
    if e.errno == errno.EADDRINUSE:
        sys.exit("platform/web/serve.sh: port %d on 127.0.0.1 is taken (another server runs there); "
                 "pick another with --port N" % port)
    if e.errno == errno.EACCES:
        sys.exit("platform/web/serve.sh: port %d needs root here; pick one above 1023 with --port N" % port)
    sys.exit("platform/web/serve.sh: cannot listen on 127.0.0.1 port %d: %s" % (port, e.strerror))
print("serving %s on http://127.0.0.1:%d/ (Ctrl-C ends it)" % (folder, port), file=sys.stderr, flush=True)
try:
    server.serve_forever()
except KeyboardInterrupt:
    pass
PY
