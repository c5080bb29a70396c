#!/usr/bin/env python3
"""An FTP peer for the tests: pyftpdlib on 127.0.0.1, a free port written to
PORTFILE, serving ROOT to anonymous users and to "lumbra" / "s3cret"."""
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
import logging

port_file, root = sys.argv[1:3]
logging.basicConfig(level=logging.ERROR)
authorizer = DummyAuthorizer()
authorizer.add_user("lumbra", "s3cret", root, perm="elr")
authorizer.add_anonymous(root)
handler = FTPHandler
handler.authorizer = authorizer
handler.passive_ports = None
server = FTPServer(("127.0.0.1", 0), handler)
import os
with open(port_file + ".tmp", "w") as f:
    f.write(str(server.socket.getsockname()[1]))
os.rename(port_file + ".tmp", port_file)
server.serve_forever()
