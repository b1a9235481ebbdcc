"""The host's node file zumek.nd read on its own, for the peers' checks:
512-byte records with the address, the name and two blocks of counters."""
import struct

RECORD = 512
IN_BLOCK, OUT_BLOCK = 117, 205
PERIODS = ["today", "yesterday", "this_week", "last_week",
           "this_month", "last_month", "this_year", "last_year"]


def read_nodes(path):
    data = open(path, "rb").read()
    nodes = []
    for start in range(0, len(data) - RECORD + 1, RECORD):
        r = data[start:start + RECORD]
        zone, net, node, point = struct.unpack_from("<4H", r, 0)
        name = r[8:117].split(b"\0")[0][:108].decode("cp437")
        blocks = {}
        for key, off in (("in", IN_BLOCK), ("out", OUT_BLOCK)):
            msgs = struct.unpack_from("<8I", r, off)
            byts = struct.unpack_from("<8I", r, off + 32)
            since, = struct.unpack_from("<I", r, off + 72)
            blocks[key] = (msgs, byts, since)
        nodes.append({"address": f"{zone}:{net}/{node}.{point}", "zone": zone, "net": net,
                      "node": node, "point": point, "name": name, "blocks": blocks})
    return nodes


def figures(node, slot):
    i, o = node["blocks"]["in"], node["blocks"]["out"]
    return {"msgs_in": i[0][slot], "msgs_out": o[0][slot], "bytes_in": i[1][slot], "bytes_out": o[1][slot]}


def listed(nodes, slot, include_empty=False, only_empty=False, all_values=False):
    """The nodes the report lists by its empty-record rules."""
    out = []
    for n in nodes:
        empty = not any(figures(n, slot).values())
        if all_values or (include_empty if empty else not only_empty):
            out.append(n)
    return out
