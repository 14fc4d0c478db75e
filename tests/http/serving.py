# SPDX-License-Identifier: MIT
# serving.py -- what the tests' HTTP servers share: serving until a signal with the port told, and their tests' runner of one.
import os
import signal
import subprocess
import sys
import threading


# Serve until SIGTERM or SIGINT.  The port is written to port_file (whole
# or absent, for a reader that polls) and printed once the server listens;
# at the end server.log, when open, is closed under server.log_lock.
def serve(server, port_file):
    port = server.server_address[1]

    # a signal ends serve_forever from another thread, since it blocks this one
    def stop(*_):
        server.stopping.set()  # held connections are let go
        threading.Thread(target=server.shutdown, daemon=True).start()

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    if port_file:
        tmp = port_file + ".tmp"
        with open(tmp, "w") as f:
            f.write("%d\n" % port)
        os.replace(tmp, port_file)
    print("port %d" % port, flush=True)
    server.serve_forever(poll_interval=0.1)
    server.server_close()
    if server.log:
        with server.log_lock:
            server.log.close()
            server.log = None
    return 0


# A server script run by a test: launch it, then stop it for its exit
# status; the subclass makes self.dir (a TemporaryDirectory) first.
class Running:
    # run script with args; its port, read from the "port N" line it prints once it listens
    def launch(self, script, args):
        self.proc = subprocess.Popen([sys.executable, script, *args], stdout=subprocess.PIPE, text=True)
        first = self.proc.stdout.readline()
        self.port = int(first.split()[1])

    # SIGTERM; the exit status
    def stop(self):
        self.proc.send_signal(signal.SIGTERM)
        rc = self.proc.wait(timeout=10)
        self.proc.stdout.close()
        self.dir.cleanup()
        return rc
