#!/usr/bin/env python3
"""Turns one ASCII-armoured OpenPGP public key block into the binary key packets gpgv reads as a
keyring (what `gpg --dearmor` writes), checking the armour's CRC-24 on the way.

Usage: dearmor_key.py ARMOURED_KEY OUTPUT
"""

import base64
import os
import sys

BEGIN = "-----BEGIN PGP PUBLIC KEY BLOCK-----"
END = "-----END PGP PUBLIC KEY BLOCK-----"


def crc24(data):
    crc = 0xB704CE
    for byte in data:
        crc ^= byte << 16
        for _ in range(8):
            crc <<= 1
            if crc & 0x1000000:
                crc ^= 0x1864CFB
    return crc & 0xFFFFFF


def dearmor(text):
    lines = [line.strip() for line in text.splitlines()]
    if BEGIN not in lines or END not in lines:
        raise ValueError("no public key block")
    block = lines[lines.index(BEGIN) + 1:lines.index(END)]
    # Armour headers ("Comment: ...") run up to the first empty line.
    if "" in block:
        block = block[block.index("") + 1:]
    checksum = None
    if block and block[-1].startswith("="):
        checksum = base64.b64decode(block.pop()[1:], validate=True)
    data = base64.b64decode("".join(block), validate=True)
    if not data:
        raise ValueError("empty key block")
    if checksum is not None and int.from_bytes(checksum, "big") != crc24(data):
        raise ValueError("the armour's checksum does not match")
    # The first packet must be a public key (tag 6), in the old or the new packet format.
    first = data[0]
    tag = (first & 0x3F) if first & 0x40 else ((first >> 2) & 0x0F)
    if not first & 0x80 or tag != 6:
        raise ValueError("the block does not start with a public key")
    return data


def main():
    source, output = sys.argv[1], sys.argv[2]
    with open(source, encoding="ascii") as f:
        data = dearmor(f.read())
    partial = output + ".part"
    with open(partial, "wb") as f:
        f.write(data)
    os.replace(partial, output)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except (ValueError, OSError) as error:
        print("dearmor_key.py: %s: %s" % (sys.argv[1] if len(sys.argv) > 1 else "?", error), file=sys.stderr)
        sys.exit(1)
