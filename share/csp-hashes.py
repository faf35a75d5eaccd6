#!/usr/bin/env python3
"""Puts the SHA-256 hashes of the page's inline script and style into its
content security policy, after either was changed:
  share/csp-hashes.py [PAGE]   (default: tarnholm-share.html beside this script)"""
import base64
import hashlib
import os
import re
import sys


def digest(text):
    return base64.b64encode(hashlib.sha256(text.encode("utf-8")).digest()).decode("ascii")


def main():
    page = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                                 "tarnholm-share.html")
    with open(page, encoding="utf-8", newline="") as f:
        text = f.read()
    script = re.search(r"<script>(.*)</script>", text, re.S).group(1)
    style = re.search(r"<style>(.*)</style>", text, re.S).group(1)
    text = re.sub(r"script-src 'sha256-[^']*'", "script-src 'sha256-%s'" % digest(script), text)
    text = re.sub(r"style-src 'sha256-[^']*'", "style-src 'sha256-%s'" % digest(style), text)
    with open(page, "w", encoding="utf-8", newline="") as f:
        f.write(text)
    print("script-src 'sha256-%s'; style-src 'sha256-%s'" % (digest(script), digest(style)))


if __name__ == "__main__":
    main()
