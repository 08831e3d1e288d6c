#!/usr/bin/python3
"""A plain pyserial script sending a sequence file with the ENQ handshake, as
a technician would write it: the same pieces, the same status rule and the
same trailing wait as the bare C sender. Prints the microseconds from the
first write to the last status byte.

    pyserial_sender.py DEVICE BAUD FILE [SILENCE_MS]
"""
import sys
import time

import serial


def main():
    device, baud, path = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    silence = (int(sys.argv[4]) if len(sys.argv) > 4 else 50) / 1000.0
    data = open(path, "rb").read()
    port = serial.Serial(device, baud, timeout=5.0)
    port.reset_input_buffer()
    start = time.monotonic()
    ok = True
    pos = 0
    while ok and pos + 1 < len(data):
        end = data.find(b"\x1b\\", pos)
        end = len(data) if end < 0 else end + 2
        port.write(data[pos:end] + b"\x05")
        pos = end
        deadline = time.monotonic() + 5.0
        ok = False
        while time.monotonic() < deadline:
            port.timeout = max(deadline - time.monotonic(), 0)
            got = port.read(1)
            if not got:
                break
            more = port.read(port.in_waiting) if port.in_waiting else b""
            b = (got + more)[-1]
            if b & 0xF0 == 0x60:
                ok = bool(b & 0x04)
                break
            port.write(b"\x05")
    sent = time.monotonic() - start
    port.timeout = silence
    while port.read(1):
        pass
    port.close()
    print(int(sent * 1e6))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
