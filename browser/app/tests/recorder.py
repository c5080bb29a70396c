#!/usr/bin/env python3
"""A one-shot HTTP peer for exact request tests.

usage: recorder.py PORTFILE REQUESTFILE MODE
Listens on 127.0.0.1 (a free port, written to PORTFILE), accepts
connections and writes each request's bytes to REQUESTFILE.N. MODE:
  reply    answers a small HTML page (HTTP/1.0 200) after the headers
  http09   answers the document at once, without a status line
  silent   reads the request and then sends nothing
  self     answers 302 to its own URL every time
  seeother answers 303 to /done for a POST, the small page otherwise
  short    promises 1000 bytes of page and closes after 10
  big      answers a page of 256 KiB
  long     answers 302 to /target with a query of 3000 bytes, then the page
  chunked  answers a page framed in chunks, as to an HTTP/1.1 request
  gzip     answers a page compressed with gzip, unasked
"""
import socket
import sys

port_file, request_file, mode = sys.argv[1:4]
server = socket.socket()
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(("127.0.0.1", 0))
server.listen(16)
with open(port_file + ".tmp", "w") as f:
    f.write(str(server.getsockname()[1]))
import os
os.rename(port_file + ".tmp", port_file)
count = 0
while True:
    connection, _ = server.accept()
    connection.settimeout(10)
    data = b""
    try:
        while b"\r\n\r\n" not in data:
            chunk = connection.recv(65536)
            if not chunk:
                break
            data += chunk
        head, _, body = data.partition(b"\r\n\r\n")
        length = 0
        for line in head.split(b"\r\n"):
            if line.lower().startswith(b"content-length:"):
                length = int(line.split(b":")[1])
        while len(body) < length + (2 if length else 0):
            chunk = connection.recv(65536)
            if not chunk:
                break
            data += chunk
            body += chunk
    except socket.timeout:
        pass
    with open(f"{request_file}.{count}", "wb") as f:
        f.write(data)
    count += 1
    if mode == "reply":
        connection.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<p>recorded")
    elif mode == "chunked":
        connection.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nTransfer-Encoding: chunked\r\n\r\n"
                           b"b\r\n<p>recorded\r\n0\r\n\r\n")
    elif mode == "gzip":
        import gzip
        connection.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Encoding: gzip\r\n\r\n"
                           + gzip.compress(b"<p>recorded", mtime=0))
    elif mode == "seeother":
        if data.startswith(b"POST "):
            connection.sendall(b"HTTP/1.0 303 See Other\r\nLocation: /done\r\n\r\n")
        else:
            connection.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<p>done")
    elif mode == "short":
        connection.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: 1000\r\n\r\n<p>cut off")
    elif mode == "big":
        connection.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n" + b"<p>big page\n" * 21846)
    elif mode == "long":
        if count == 1:
            location = "/target?q=" + "x" * 2990 + "&end=1"
            connection.sendall(f"HTTP/1.0 302 Found\r\nLocation: {location}\r\n"
                               f"Set-Cookie: long={'y' * 2000}; path=/\r\n\r\n".encode())
        else:
            connection.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<p>recorded")
    elif mode == "http09":
        connection.sendall(b"<title>old</title>\r\n<p>second line")
    elif mode == "self":
        port = server.getsockname()[1]
        connection.sendall(f"HTTP/1.0 302 Found\r\nLocation: http://127.0.0.1:{port}/loop\r\n\r\n".encode())
    elif mode == "silent":
        import time
        time.sleep(30)
    connection.close()
