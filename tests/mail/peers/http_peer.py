#!/usr/bin/env python3
"""A small HTTP server on 127.0.0.1 for the HTTP client's tests. Prints its port and records
each request head into RECORD_FILE.

Paths: /len/... a body with Content-Length; /chunked chunks of 0x1A and 5 bytes;
/close a body ended by closing; /missing a 404 page; /hang never answers; /picture/... a
small red PNG picture.
"""
import os
import socket
import sys
import struct
import threading
import zlib

BODY = b"0123456789abcdefghijklmnopqrstuvwxyz" * 3


def png(width, height):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\x00" + b"\xff\x00\x00" * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def handle(conn, record):
    head = b""
    while b"\r\n\r\n" not in head:
        chunk = conn.recv(65536)
        if not chunk:
            conn.close()
            return
        head += chunk
    with open(record, "ab") as f:
        f.write(head.split(b"\r\n\r\n")[0] + b"\r\n\r\n")
    target = head.split(b" ")[1].decode()
    path = target.split("://", 1)[-1]
    path = path[path.find("/"):] if "://" in target else path
    if path.startswith("/hang"):
        while conn.recv(65536):
            pass
    elif path.startswith("/chunked"):
        conn.sendall(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Type: text/plain\r\n\r\n"
                     + b"1A\r\n" + b"A" * 26 + b"\r\n5\r\n" + b"B" * 5 + b"\r\n0\r\n\r\n")
    elif path.startswith("/close"):
        conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n")
        for i in range(50):
            conn.sendall(BODY)
    elif path.startswith("/picture/"):
        picture = png(12, 8)
        conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Length: %d\r\nContent-Type: image/png\r\n\r\n" % len(picture)
                     + picture)
    elif path.startswith("/missing"):
        page = b"<html><body>Not here</body></html>"
        conn.sendall(b"HTTP/1.0 404 Not Found\r\nContent-Length: %d\r\n\r\n" % len(page) + page)
    else:
        conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Length: %d\r\nContent-Type: image/png\r\n\r\n" % len(BODY)
                     + BODY)
    conn.close()


def main():
    record = sys.argv[1]
    lifetime = float(sys.argv[2]) if len(sys.argv) > 2 else 30.0
    threading.Timer(lifetime, lambda: os._exit(3)).start()
    srv = socket.socket()
    srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    srv.bind(("127.0.0.1", 0))
    srv.listen(8)
    print(srv.getsockname()[1], flush=True)
    while True:
        conn, _ = srv.accept()
        threading.Thread(target=handle, args=(conn, record), daemon=True).start()


if __name__ == "__main__":
    main()
