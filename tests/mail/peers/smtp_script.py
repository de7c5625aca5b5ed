#!/usr/bin/env python3
"""A scripted SMTP peer for wire tests: listens on 127.0.0.1, prints its port, answers each
command with the next scripted reply (or a default) and records every byte it receives.

Usage: smtp_script.py RECORD_FILE [--lifetime S] [--connections N] [--script JSON]
JSON: {"greeting": "220 ..." | null (never greet),
       "replies": {"HELO": ["550 no", "250 ok"], "RCPT": [...], "QUIT": ["close"], ...},
       "data_reply": "250 queued",
       "byte_delay": S (every reply sent one byte at a time, S seconds apart)}
A reply "close" closes the connection instead of answering.
"""
import json
import socket
import sys
import threading
import time


def main():
    args = sys.argv[1:]
    record = args.pop(0)
    lifetime, connections, script = 30.0, 1, {}
    while args:
        opt = args.pop(0)
        if opt == "--lifetime":
            lifetime = float(args.pop(0))
        elif opt == "--connections":
            connections = int(args.pop(0))
        elif opt == "--script":
            script = json.loads(args.pop(0))
    # The peer never outlives its test.
    threading.Timer(lifetime, lambda: __import__("os")._exit(3)).start()
    srv = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    srv.bind(("127.0.0.1", 0))
    srv.listen(4)
    print(srv.getsockname()[1], flush=True)
    out = open(record, "wb")
    for _ in range(connections):
        conn, _ = srv.accept()
        serve(conn, script, out)
    out.close()
    import os
    os._exit(0)


def serve(conn, script, out):
    replies = {k.upper(): list(v) for k, v in script.get("replies", {}).items()}
    defaults = {"HELO": "250 hello", "EHLO": "250 hello", "MAIL": "250 sender ok", "RCPT": "250 recipient ok",
                "DATA": "354 go ahead", "QUIT": "221 bye", "RSET": "250 ok", "NOOP": "250 ok"}
    greeting = script.get("greeting", "220 scripted peer ready")
    if greeting is None:
        # Holds the connection open without a word until the client gives up.
        while conn.recv(65536):
            pass
        conn.close()
        return
    byte_delay = float(script.get("byte_delay", 0))

    def send(data):
        if not byte_delay:
            conn.sendall(data)
            return
        for i in range(len(data)):
            time.sleep(byte_delay)
            conn.sendall(data[i:i + 1])

    send(greeting.encode() + b"\r\n")
    buf = b""
    in_data = False
    delay = float(script.get("data_delay", 0))
    while True:
        chunk = conn.recv(65536)
        if not chunk:
            break
        out.write(chunk)
        out.flush()
        buf += chunk
        while True:
            if in_data:
                end = buf.find(b"\r\n.\r\n")
                if end < 0 and not buf.startswith(b".\r\n"):
                    break
                if delay:
                    time.sleep(delay)
                buf = buf[end + 5:] if end >= 0 else buf[3:]
                in_data = False
                reply = script.get("data_reply", "250 queued")
                if reply == "close":
                    conn.close()
                    return
                send(reply.encode() + b"\r\n")
                continue
            nl = buf.find(b"\r\n")
            if nl < 0:
                break
            line, buf = buf[:nl], buf[nl + 2:]
            verb = line.split(b" ", 1)[0].split(b":", 1)[0].decode(errors="replace").upper()
            queue = replies.get(verb)
            reply = queue.pop(0) if queue else defaults.get(verb, "500 unknown command")
            if reply == "close":
                conn.close()
                return
            send(reply.encode() + b"\r\n")
            if verb == "DATA" and reply.startswith("3"):
                in_data = True
                buf = b"\r\n" + buf  # the terminator may follow at once
            if verb == "QUIT":
                conn.close()
                return
    conn.close()


if __name__ == "__main__":
    main()
