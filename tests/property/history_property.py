#!/usr/bin/env python3
"""Property test of the traffic history's recording: runs the real binary run by run, under a clock that moves
forward, back and across days in several time zones, against a node file that changes between runs (counters
counted on, names changed, addresses swapped, records reordered, added, removed and duplicated, periods rolled, a
second node file in turn, resets with and without -link), and after each run decodes every reading quorix.db holds
- each chunk's day row with its late row's readings in place of the day row's - and compares them with a model
without quorix's shortcuts: for each node and local date, the latest reading of that date taken by a run that found
the node's counters changed since its reading before; and every node's name as last read. And after each run
--history, --history=json and the page's trends read the same as from the history with its late rows folded into
its day rows and no late rows. Exit 0 when every run
holds, 1 with the first difference printed, 77 when faketime is not installed.

usage: history_property.py --bin PATH --sample PATH [--seed S] [--runs N] [--records N] [--keep DIR] [--kills F]
(--kills F: that share of the runs is killed at a random moment; the database must pass its check, and a run that
committed is modelled, one that did not is not)"""
import argparse, os, random, re, shutil, signal, sqlite3, struct, subprocess, sys, tempfile, time
TZS = ['UTC', 'America/New_York', 'Asia/Kathmandu', 'Pacific/Kiritimati', 'Europe/Berlin', 'Pacific/Pago_Pago']


def varint(b, at):
    v = 0; s = 0
    while True:
        x = b[at]; at += 1
        v |= (x & 0x7f) << s; s += 7
        if not x & 0x80: return v, at


def decode_readings(blob, row_taken):
    out = []; at = 0; prev = 0
    while at < len(blob):
        step, at = varint(blob, at); age, at = varint(blob, at)
        vals = []
        for _ in range(34):
            v, at = varint(blob, at); vals.append(v)
        prev += step
        out.append((prev, row_taken - age, tuple(vals)))
    return out


def put_varint(v):
    out = bytearray()
    while v >= 0x80:
        out.append(v & 0x7f | 0x80); v >>= 7
    out.append(v)
    return bytes(out)


def encode_readings(readings):
    row_taken = max(t for _, t, _ in readings); out = bytearray(); prev = 0
    for node, t, vals in readings:
        out += put_varint(node - prev) + put_varint(row_taken - t) + b''.join(put_varint(v) for v in vals)
        prev = node
    return row_taken, bytes(out)


def fold_late_rows(host, folded):
    """A copy of the host whose history has each late row folded into its day row (a late row without one is
    dropped, as readers ignore it) and no late rows: a history of version 2, as it would be without them."""
    shutil.rmtree(folded, ignore_errors=True)
    shutil.copytree(host, folded)
    db = sqlite3.connect(os.path.join(folded, 'quorix.db'))
    for chunk, d, taken, blob in db.execute('select chunk, local_date, taken, readings from chunk_late').fetchall():
        row = db.execute('select taken, readings from chunk_day where chunk = ? and local_date = ?', (chunk, d)).fetchone()
        if row is None: continue
        merged = {r[0]: r for r in decode_readings(row[1], row[0])}
        merged.update({r[0]: r for r in decode_readings(blob, taken)})
        row_taken, folded_blob = encode_readings([merged[k] for k in sorted(merged)])
        db.execute('update chunk_day set taken = ?, readings = ? where chunk = ? and local_date = ?',
                   (row_taken, folded_blob, chunk, d))
    db.execute('drop table chunk_late')
    db.commit()
    db.execute('pragma user_version=2')
    db.commit()
    db.close()


# What the history's readers give: the console's text and JSON, and the page's trends (a run without the history,
# so that reading changes nothing).
READS = [['--history'], ['--history=json'], ['-f/dev/null', '--no-history', '--html=-']]


def reads(Q, host, iso, tz):
    out = []
    for words in READS:
        p = subprocess.run(['faketime', '-f', '@' + iso, Q] + words, env=dict(os.environ, TZ=tz, ZUMEK=host),
                           capture_output=True)
        # The host's directory is named in the console's lines: the same name for both. The page says when it
        # was written, to the second: two runs started at one moment of the fake clock reach that line a second
        # apart on a slow machine (a sanitizer build on two cores), so the moment is left out.
        named = host.encode()
        stdout = re.sub(rb'<time datetime="[^"]*">[^<]*</time>', b'<time>', p.stdout.replace(named, b'HOST'))
        out.append((words, p.returncode, stdout, p.stderr.replace(named, b'HOST')))
    return out


def record(addr, name, counters, since):
    b = bytearray(512)
    struct.pack_into('<4H', b, 0, *addr)
    nb = name.encode('latin-1')[:107]
    b[8:8 + len(nb)] = nb
    # counters: 32 values period by period: msgs in, out, bytes in, out
    for p in range(8):
        mi, mo, bi, bo = counters[p * 4:p * 4 + 4]
        struct.pack_into('<I', b, 117 + 4 * p, mi)
        struct.pack_into('<I', b, 117 + 32 + 4 * p, bi)
        struct.pack_into('<I', b, 205 + 4 * p, mo)
        struct.pack_into('<I', b, 205 + 32 + 4 * p, bo)
    struct.pack_into('<I', b, 189, since[0])
    struct.pack_into('<I', b, 277, since[1])
    return bytes(b)


def local_date(ts, tz):
    env = dict(os.environ, TZ=tz)
    r = subprocess.run(['date', '-d', '@%d' % ts, '+%Y-%m-%d'], env=env, capture_output=True, text=True)
    return r.stdout.strip()


FAKETIME_LIBRARY = next((p for p in ('/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1',
                                      '/usr/lib/aarch64-linux-gnu/faketime/libfaketime.so.1',
                                      '/usr/lib/faketime/libfaketime.so.1') if os.path.exists(p)), None)


def recorded_runs(host):
    path = os.path.join(host, 'quorix.db')
    if not os.path.exists(path): return 0
    db = sqlite3.connect(path)
    try:
        return db.execute('select count(*) from run').fetchone()[0]
    except sqlite3.OperationalError:
        return 0  # made, its schema not yet
    finally:
        db.close()


def main(Q, SAMPLE, seed, runs, nrec, workdir, kills=0.0):
    rnd = random.Random(seed)
    killer = random.Random(seed + 1)  # apart, so the runs are the same with kills or without
    killed = [0, 0]  # runs killed, and of them those that had committed
    shutil.rmtree(workdir, ignore_errors=True)
    subprocess.run([SAMPLE, workdir], check=True, capture_output=True)
    nd = os.path.join(workdir, 'zumek.nd')
    # nodes: list of dicts
    pool = [(2, 100 + i // 500, i % 500, 0) for i in range(nrec * 2)]
    nodes = []
    for i in range(nrec):
        nodes.append({'addr': pool[i], 'name': 'Node %d' % i,
                      'c': [0] * 32, 'since': [1766361600, 1766361600]})
    spare = pool[nrec:]
    other = None  # a second node file, alternating
    last = {}      # address -> reading tuple last recorded
    rows = {}      # (address, date) -> (taken, tuple)
    names = {}
    ts = int(os.environ.get('START', '1773100800'))
    for run in range(runs):
        # the clock: forward mostly, sometimes back, sometimes far
        move = rnd.random()
        if move < 0.5: ts += rnd.randint(60, 4 * 3600)
        elif move < 0.7: ts += rnd.randint(86400, 3 * 86400)
        elif move < 0.85: ts = max(0, ts - rnd.randint(3600, 2 * 86400))
        else: ts += 0
        tz = rnd.choice(TZS) if rnd.random() < 0.3 else TZS[0]
        # the node file changes
        for _ in range(rnd.randint(0, 40)):
            n = rnd.choice(nodes)
            k = rnd.randrange(32); n['c'][k] = (n['c'][k] + rnd.randint(1, 1000)) & 0xffffffff
        if other is None:
            other = [dict(n, c=list(n['c']), since=list(n['since'])) for n in nodes]
            rnd.shuffle(other)
            for n in other[:len(other) // 3]: n['name'] = 'Other ' + n['name']
        if rnd.random() < 0.15:
            nodes, other = other, nodes
        r = rnd.random()
        if r < 0.05 and len(nodes) > 2:
            a, b = rnd.sample(range(len(nodes)), 2)
            nodes[a]['addr'], nodes[b]['addr'] = nodes[b]['addr'], nodes[a]['addr']
        elif r < 0.10:
            rnd.choice(nodes)['name'] = 'Renamed %d' % rnd.randrange(10 ** 6)
        elif r < 0.14:
            rnd.shuffle(nodes)
        elif r < 0.18 and spare:
            nodes.insert(rnd.randrange(len(nodes) + 1), {'addr': spare.pop(), 'name': 'New %d' % run,
                                                        'c': [rnd.randint(0, 9) for _ in range(32)],
                                                        'since': [ts, ts]})
        elif r < 0.22 and len(nodes) > 2:
            gone = nodes.pop(rnd.randrange(len(nodes)))
            spare.append(gone['addr'])
        elif r < 0.26:
            d = dict(rnd.choice(nodes)); d['c'] = list(d['c']); d['name'] = 'Dup %d' % run
            d['c'][0] += 1
            nodes.insert(rnd.randrange(len(nodes) + 1), d)
        elif r < 0.29:
            # zero some periods (a roll) of many nodes
            for n in nodes:
                if rnd.random() < 0.5: n['c'][0:4] = [0, 0, 0, 0]
        data = b''.join(record(n['addr'], n['name'], n['c'], n['since']) for n in nodes)
        with open(nd, 'wb') as f: f.write(data)
        iso = subprocess.run(['date', '-d', '@%d' % ts, '+%Y-%m-%d %H:%M:%S'], env=dict(os.environ, TZ=tz),
                             capture_output=True, text=True).stdout.strip()
        env = dict(os.environ, TZ=tz, ZUMEK=workdir)
        words = [Q, '-f' + os.path.join(workdir, 'r.lst')]  # the report's path glued to its option
        if rnd.random() < 0.1:
            words.append('-reset')
            if rnd.random() < 0.5: words.append('-link' + rnd.choice(nodes)['name'].split()[0] + '*')
        before = recorded_runs(workdir)
        if killer.random() < kills:
            # Killed at a moment of its run: what it committed is there, whole, or nothing of it.
            # libfaketime loaded straight into quorix (no wrapper process), whose shared memory and semaphore,
            # named after the process id, a killed process leaves: removed before the id can be given again.
            p = subprocess.Popen(words, env=dict(env, LD_PRELOAD=FAKETIME_LIBRARY, FAKETIME='@' + iso),
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(killer.random() ** 3 * 0.15)  # early moments more often: a short run commits soon
            os.kill(p.pid, signal.SIGKILL)  # not send_signal, which reaps a process that has ended
            os.waitid(os.P_PID, p.pid, os.WEXITED | os.WNOWAIT)
            for leftover in ('/dev/shm/faketime_shm_%d', '/dev/shm/sem.faketime_sem_%d'):
                try:
                    os.unlink(leftover % p.pid)
                except FileNotFoundError:
                    pass
            p.wait()
            db = sqlite3.connect(os.path.join(workdir, 'quorix.db'))
            verdict = db.execute('pragma integrity_check').fetchone()[0]
            db.close()
            if verdict != 'ok':
                print('run', run, 'seed', seed, 'killed: integrity', verdict); return 1
            killed[0] += 1
            if recorded_runs(workdir) == before: continue  # killed before it committed: nothing to model
            killed[1] += 1
        else:
            p = subprocess.run(['faketime', '-f', '@' + iso] + words,
                               env=env, capture_output=True)
            if p.returncode != 0 or p.stderr:
                print('run', run, 'rc', p.returncode, p.stderr.decode(errors='replace')[:300]); return 1
        db = sqlite3.connect(os.path.join(workdir, 'quorix.db'))
        taken, date = db.execute('select taken, local_date from run order by id desc limit 1').fetchone()
        db.close()
        if abs(taken - ts) > 5:
            print('clock', taken, ts)
        ts = taken
        if date != local_date(ts, tz):
            print('run', run, 'local date', date, 'want', local_date(ts, tz), tz); return 1
        seen = set()
        for n in nodes:
            if n['addr'] in seen: continue
            seen.add(n['addr'])
            reading = tuple(n['c']) + tuple(n['since'])
            names[n['addr']] = n['name']
            if last.get(n['addr']) != reading:
                last[n['addr']] = reading
                rows[(n['addr'], date)] = (ts, reading)
        if '-reset' in words:
            with open(nd, 'rb') as f: data = f.read()
            for i, n in enumerate(nodes):
                b = data[i * 512:(i + 1) * 512]
                for p_ in range(8):
                    n['c'][p_ * 4] = struct.unpack_from('<I', b, 117 + 4 * p_)[0]
                    n['c'][p_ * 4 + 2] = struct.unpack_from('<I', b, 149 + 4 * p_)[0]
                    n['c'][p_ * 4 + 1] = struct.unpack_from('<I', b, 205 + 4 * p_)[0]
                    n['c'][p_ * 4 + 3] = struct.unpack_from('<I', b, 237 + 4 * p_)[0]
                n['since'] = [struct.unpack_from('<I', b, 189)[0], struct.unpack_from('<I', b, 277)[0]]
        # compare
        db = sqlite3.connect(os.path.join(workdir, 'quorix.db'))
        ids = {}
        for i, a, name in db.execute('select id, address, name from node'):
            z, rest = a.split(':'); net, rest = rest.split('/')
            node, pt = (rest.split('.') + ['0'])[:2]
            ids[i] = (int(z), int(net), int(node), int(pt))
            if names.get(ids[i]) != name:
                print('run', run, 'name of', a, 'is', repr(name), 'want', repr(names.get(ids[i]))); return 1
        got = {}
        # A date's late readings take the place of its day row's.
        for table in ('chunk_day', 'chunk_late'):
            for chunk, d, taken, blob in db.execute('select chunk, local_date, taken, readings from ' + table):
                for node, t, vals in decode_readings(blob, taken):
                    got[(ids[node], d)] = (t, vals)
        db.close()
        # quorix's mapping of counters to its order: period by period in,out,bytes in,out -> same as model
        if got != rows:
            missing = [k for k in rows if k not in got]
            extra = [k for k in got if k not in rows]
            wrong = [k for k in rows if k in got and got[k] != rows[k]]
            print('run', run, 'seed', seed, 'tz', tz, 'date', date, 'missing', missing[:5], 'extra', extra[:5],
                  'wrong', [(k, got[k][0], rows[k][0]) for k in wrong[:5]])
            return 1
        # The readers give the same with the late rows folded into the day rows.
        folded = workdir + '.folded'
        fold_late_rows(workdir, folded)
        for got_read, want_read in zip(reads(Q, workdir, iso, tz), reads(Q, folded, iso, tz)):
            if got_read[1:] != want_read[1:]:
                at = next((i for i in range(min(len(got_read[2]), len(want_read[2])))
                           if got_read[2][i] != want_read[2][i]), min(len(got_read[2]), len(want_read[2])))
                print('run', run, 'seed', seed, ' '.join(got_read[0]), 'differs from the history without late rows:',
                      got_read[1], want_read[1], got_read[2][at - 80:at + 80], want_read[2][at - 80:at + 80],
                      got_read[3][-200:], want_read[3][-200:])
                return 1
    print('seed', seed, 'ok', runs, 'runs' + (', %d killed (%d after their commit)' % tuple(killed) if kills else ''))
    return 0


if __name__ == '__main__':
    ap = argparse.ArgumentParser()
    ap.add_argument('--bin', required=True)
    ap.add_argument('--sample', required=True)
    ap.add_argument('--seed', type=int, default=31)
    ap.add_argument('--runs', type=int, default=60)
    ap.add_argument('--records', type=int, default=300)
    ap.add_argument('--keep')
    ap.add_argument('--kills', type=float, default=0.0, help='the share of runs killed (SIGKILL) at a random moment')
    a = ap.parse_args()
    # faketime is preloaded into the binary: a sanitizer's runtime must let
    # another library come first.
    asan = os.environ.get('ASAN_OPTIONS', '')
    os.environ['ASAN_OPTIONS'] = (asan + ':' if asan else '') + 'verify_asan_link_order=0'
    if shutil.which('faketime') is None or (a.kills and FAKETIME_LIBRARY is None):
        print('skipped: faketime is not installed (apt-get install faketime)')
        sys.exit(77)
    # No dash before the random part: a path whose text after a dash reads as an option (".../x-lw...") is a
    # value quorix refuses, and the walk would fail on the name it was given.
    work = a.keep or tempfile.mkdtemp(prefix='quorix-history-property.')
    try:
        sys.exit(main(a.bin, a.sample, a.seed, a.runs, a.records, os.path.join(work, 'host'), a.kills))
    finally:
        if not a.keep:
            shutil.rmtree(work, ignore_errors=True)
