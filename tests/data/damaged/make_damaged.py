#!/usr/bin/env python3
"""Builds the damaged bases of this folder from the echo fixtures and writes
expected.txt: per base, whether it opens, then per message number what a
reader gets (ok, noent: no such message, badf: damaged, readfail: opens but
its text cannot be read)."""
import json, os, struct

HERE = os.path.dirname(os.path.abspath(__file__))
FIX = os.path.join(HERE, "..", "fixtures", "squish")

def load(name):
    return (bytearray(open(os.path.join(FIX, name + ".sqd"), "rb").read()),
            bytearray(open(os.path.join(FIX, name + ".sqi"), "rb").read()),
            json.load(open(os.path.join(FIX, name + ".json"))))

def put32(b, ofs, v):
    b[ofs:ofs + 4] = struct.pack("<I", v)

out = []

def save(name, sqd, sqi, opens, results):
    open(os.path.join(HERE, name + ".sqd"), "wb").write(sqd)
    open(os.path.join(HERE, name + ".sqi"), "wb").write(sqi)
    line = name + " " + ("open" if opens else "badf")
    line += "".join(" %d=%s" % (n, r) for n, r in results)
    out.append(line)

def frames(m):
    return [row[0] for row in m["frames"]]

# The data file cut off in the middle of a message.
sqd, sqi, m = load("echo")
cut = 5000
res = []
for n, row in enumerate(m["frames"], 1):
    ofs, msg_length = row[0], row[4]
    # A message that runs past the end of the file is damaged already at
    # open: its lengths would make a reader allocate more than there is.
    if ofs + 28 + msg_length > cut:
        res.append((n, "badf"))
    else:
        res.append((n, "ok"))
save("truncated", sqd[:cut], sqi, True, res)

def per_msg(count, bad):
    return [(n, bad.get(n, "ok")) for n in range(1, count + 1)]

# Index record 3 pointing far past the end of the data file.
sqd, sqi, m = load("echo")
put32(sqi, 2 * 12, 0x00100000)
save("index-past-end", sqd, sqi, True, per_msg(12, {3: "badf"}))

# Message 2 claims a length of nearly 4 GB.
sqd, sqi, m = load("echo")
put32(sqd, frames(m)[1] + 16, 0xFFFFFF00)
save("huge-length", sqd, sqi, True, per_msg(12, {2: "badf"}))

# Control information longer than the message.
sqd, sqi, m = load("echo")
put32(sqd, frames(m)[6] + 20, 5000)
save("clen-too-big", sqd, sqi, True, per_msg(12, {7: "badf"}))

# Message 6 without its frame id.
sqd, sqi, m = load("echo")
put32(sqd, frames(m)[5], 0)
save("bad-frame-id", sqd, sqi, True, per_msg(12, {6: "badf"}))

# Message 5 links forward to message 4: a loop in the message chain.
sqd, sqi, m = load("echo")
put32(sqd, frames(m)[4] + 4, frames(m)[3])
save("chain-loop", sqd, sqi, True, per_msg(12, {}))

# The first free frame links to itself: a loop in the free chain.
sqd, sqi, m = load("echo-killed")
first_free = m["free_frames"][0][0]
put32(sqd, first_free + 4, first_free)
save("free-loop", sqd, sqi, True, per_msg(10, {}))

# An index cut short: its records end before the header's count.
sqd, sqi, m = load("echo")
save("index-short", sqd, sqi[:60], True, per_msg(12, {n: "noent" for n in range(6, 13)}))

# Header counts that disagree, and a header of garbage.
sqd, sqi, m = load("echo")
put32(sqd, 8, 11)
save("count-mismatch", sqd, sqi, False, [])
sqd, sqi, m = load("echo")
sqd[0:256] = bytes((i * 37 + 11) & 0xFF for i in range(256))
save("garbage-header", sqd, sqi, False, [])
sqd, sqi, m = load("echo")
put32(sqd, 104, 9000)  # begin_frame past end_frame
save("frame-past-end", sqd, sqi, False, [])

open(os.path.join(HERE, "expected.txt"), "w").write("\n".join(out) + "\n")
