#!/usr/bin/env python3
"""Parses message files with Python's email package and prints, per file, one JSON object:
defects of every part, the main headers and, per leaf part, its type, file name, transfer
encoding, sha256 of the decoded payload and the longest line of its raw text."""
import email
import hashlib
import json
import sys
from email import policy


def main():
    for path in sys.argv[1:]:
        raw = open(path, "rb").read()
        msg = email.message_from_bytes(raw, policy=policy.default)
        defects, parts = [], []
        for part in msg.walk():
            defects += [type(d).__name__ for d in part.defects]
            if part.is_multipart():
                continue
            payload = part.get_payload(decode=True)
            text = None
            if part.get_content_maintype() == "text" and payload is not None:
                try:
                    text = part.get_content()
                except Exception as exc:  # reported, the test fails on it
                    defects.append("content:" + str(exc))
            parts.append({
                "type": part.get_content_type(),
                "filename": part.get_filename(),
                "cte": part.get("Content-Transfer-Encoding", ""),
                "charset": part.get_content_charset(),
                "sha256": hashlib.sha256(payload or b"").hexdigest(),
                "size": len(payload or b""),
                "text": text,
            })
        longest = max((len(l) for l in raw.split(b"\r\n")), default=0)
        heads = {}
        for key in ("From", "To", "Cc", "Bcc", "Subject", "Date", "Message-ID", "Mime-Version"):
            value = msg.get(key)
            heads[key] = None if value is None else str(value)
        addresses = {}
        for key in ("From", "To", "Cc"):
            value = msg.get(key)
            if value is not None:
                addresses[key] = [[a.display_name, a.addr_spec] for a in value.addresses]
        print(json.dumps({"file": path, "defects": defects, "headers": heads, "addresses": addresses,
                          "parts": parts, "longest_line": longest, "crlf_only": b"\n" not in raw.replace(b"\r\n", b"")}))


if __name__ == "__main__":
    main()
