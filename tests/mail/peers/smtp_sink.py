#!/usr/bin/env python3
"""A real SMTP server (aiosmtpd) on 127.0.0.1 that stores every message it accepts.

Usage: smtp_sink.py OUT_DIR [--lifetime S] [--discard]
Prints its port, then writes OUT_DIR/<n>.eml (the message as received, without the SMTP
framing) and OUT_DIR/<n>.env (sender and recipients, one a line).
"""
import os
import socket
import sys
import threading
import time

from aiosmtpd.controller import Controller


class Store:
    def __init__(self, folder, discard):
        self.folder, self.discard, self.count = folder, discard, 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        if not self.discard:
            base = os.path.join(self.folder, str(self.count))
            with open(base + ".eml", "wb") as f:
                f.write(envelope.original_content)
            with open(base + ".env", "w") as f:
                f.write("\n".join([envelope.mail_from] + list(envelope.rcpt_tos)) + "\n")
        return "250 Message accepted for delivery"


def main():
    args = sys.argv[1:]
    folder = args.pop(0)
    lifetime, discard = 60.0, False
    while args:
        opt = args.pop(0)
        if opt == "--lifetime":
            lifetime = float(args.pop(0))
        elif opt == "--discard":
            discard = True
    probe = socket.socket()
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()
    controller = Controller(Store(folder, discard), hostname="127.0.0.1", port=port,
                            data_size_limit=0, decode_data=False)
    controller.start()
    print(port, flush=True)
    threading.Timer(lifetime, lambda: os._exit(3)).start()
    while True:
        time.sleep(3600)


if __name__ == "__main__":
    main()
