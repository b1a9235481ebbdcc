#!/usr/bin/env python3
"""Property test of quorix's reset (run by ctest as props.reset_property): whatever surrounds a -link, a reset changes no record that the inputs do not
name. Generates hostile command lines and option files around "-reset -link<address>" (other words on the line,
line ends, chains and repeats of -@, empty values, overflowing numbers, long and cut words, words that end the
scan, address parts past their range or with trailing text), runs the binary on a copy of a small host, and
checks: the records changed are a subset of the nodes whose address stands, as a well-formed value, in a -link
of the inputs. Exit 0 when every case holds; 1 with the failing cases printed (replay one with --case N).

usage: reset-fuzz.py --bin PATH [--cases N] [--seed S] [--case N] [--keep DIR]"""
import argparse, os, random, shutil, struct, subprocess, sys, tempfile

NODES = [(2, 240, 5, 0), (2, 240, 6, 0), (2, 240, 7, 0), (2, 241, 5, 0), (3, 240, 5, 0)]

def host_files(d):
    img = bytearray(12289); img[6] = 1
    struct.pack_into('<4H', img, 47, 2, 240, 1, 0)
    img[8997:9005] = b'netmail\\'; img[9237:9241] = b'out\\'
    open(os.path.join(d, 'zumek.cf'), 'wb').write(img)
    with open(os.path.join(d, 'zumek.nd'), 'wb') as f:
        for i, a in enumerate(NODES):
            r = bytearray(512); struct.pack_into('<4H', r, 0, *a)
            name = b'Node %d' % i; r[8:8 + len(name)] = name
            for off in (117, 205):
                struct.pack_into('<8I', r, off, *([i + 1] * 8)); struct.pack_into('<8I', r, off + 32, *([1000 * (i + 1)] * 8))
            f.write(r)
    for s in ('netmail', 'out'): os.makedirs(os.path.join(d, s), exist_ok=True)

def canonical(value):
    """The node a -link value names, if it is a well-formed address with every part in 0..65535."""
    text = value.split('@')[0]
    try:
        zone, rest = text.split(':', 1)
        net, rest = rest.split('/', 1)
        node, point = (rest.split('.', 1) + ['0'])[:2]
        parts = [zone, net, node, point]
        if not all(p.isdigit() for p in parts): return None
        nums = tuple(int(p) for p in parts)
        return nums if all(0 <= n <= 65535 for n in nums) else None
    except ValueError:
        return None

def allowed(texts):
    """Nodes whose address stands as a well-formed -link value anywhere in the given texts."""
    out = set()
    for t in texts:
        # A byte order mark that begins an option file is no part of its first word.
        if t.startswith('\xef\xbb\xbf'): t = t[3:]
        for word in t.replace('\r', '\n').replace('\t', ' ').replace('\0', ' ').split():
            if word.lower().startswith('-link') or word.lower().startswith('/link'):
                a = canonical(word[5:])
                if a in NODES: out.add(NODES.index(a))
    return out

TARGETS = ['2:240/5@fidonet', '2:240/5.1', '2:240', '2:240/5.',
           '0x2:240/5', '2:240/5;', '2:240/5/', '+2:240/5', '2:240/5\x01', '2:240/5', '2:240/6', '2:240/05', '2:240/65541', '2:240/5.65536', '2:65776/5', '65538:240/5', '2:240/-65531',
           '2:240/5x', '2:240/5,2:240/7', '2:240/5 ', '2:240/5.0', '2:240/5@fidonet', '2:240/70000', '2:240/4294967301',
           '2:240/5.4294967296', '02:0240/005']
NOISE = ['-dest2:240/5x', '-orig3x', '-orig50', '-split16k', '-split', '-h', '-@', '--csv=x.csv', '--csv', '--json',
         '-attribck', '-attribz', '-pktA\x01', '-f+', ';', '--', '-', '/fido/log', ';-link2:240/6', 'x-link2:240/7',
         '-subj' + 'x' * 51, '-link2:240/6', '-ld', '-lw', '-e', '-split99999999999', '-split16', '-lnik2:240/5', '--cs', '-subjX', '-link', '-@', '',
         '-ol' + 'x' * 300, '-f' + 'y' * 90, 'stop', '-pktA', '-orig99999999999', '-dest2:240/65541', '-attribz']
ENDS = ['\n', '\r\n', '\r', '\n\n']

def gen(rng):
    files = {}
    target = rng.choice(TARGETS)
    link = rng.choice(['-link', '-link', '-link', '-LINK', '/link', '/LiNk']) + target
    mode = rng.choice(['cmd', 'file', 'file', 'chain', 'repeat', 'bom', 'edge', 'special'])
    args = ['-edit', '-reset']
    def line_with_link():
        shape = rng.choice(['{l}', '{n} {l}', '{l} {n}', '\t{l}', '   {l}', '{n}\t{l}', '{l};c', '{pad}{l}'])
        return shape.format(l=link, n=rng.choice(NOISE) or '-ld', pad=' ' * rng.choice([200, 240, 245, 250]))
    def opt_file(name, body_lines):
        end = rng.choice(ENDS)
        pre = [rng.choice(['; comment', '', '-ld', 'x' * 260, '-e\0junk', rng.choice(NOISE)]) for _ in range(rng.randint(0, 3))]
        files[name] = end.join(pre + body_lines) + (end if rng.random() < 0.8 else '')
    if mode == 'cmd':
        before = [rng.choice(NOISE) for _ in range(rng.randint(0, 2))]
        after = [rng.choice(NOISE) for _ in range(rng.randint(0, 2))]
        args += before + [link] + after
    elif mode == 'file':
        opt_file('n.opt', [line_with_link()])
        args += [rng.choice(NOISE) for _ in range(rng.randint(0, 1))] + ['-@n.opt']
    elif mode == 'chain':
        opt_file('b.opt', [line_with_link()])
        opt_file('a.opt', ['-@b.opt'])
        args += ['-@a.opt']
    elif mode == 'bom':
        opt_file('n.opt', [line_with_link()])
        files['n.opt'] = '\xef\xbb\xbf' + files['n.opt']
        args += ['-@n.opt']
    elif mode == 'edge':
        # The link around the 248-character piece boundary.
        pad = rng.choice([240, 241, 242, 243, 244, 245, 246, 247, 248, 249])
        opt_file('n.opt', [rng.choice([' ', '\t']) * pad + link])
        args += ['-@n.opt']
    elif mode == 'special':
        # An option file that is a directory, a FIFO or missing; the link beside it.
        files['@' + rng.choice(['dir', 'fifo', 'missing'])] = ''
        args += rng.choice([[link, '-@special'], ['-@special', link]])
    else:
        opt_file('b.opt', [line_with_link()])
        opt_file('c.opt', [rng.choice(['-ld', '; nothing', '-e'])])
        args += rng.choice([['-@b.opt', '-@c.opt'], ['-@b.opt', '-@'], ['-@', '-@b.opt'], ['-@b.opt', '-@missing.opt']])
    return args, files

def compact(text, limit=400):
    """A readable form of a generated text: runs of one character shown as <c x N>."""
    import re
    t = re.sub(r'(.)\1{19,}', lambda m: '<%r x %d>' % (m.group(1), len(m.group(0))), text)
    return repr(t[:limit])

def run_case(binary, args, files, work):
    if os.path.exists(work): shutil.rmtree(work)
    os.makedirs(work); host_files(work)
    for name, text in files.items():
        if name == '@dir': os.makedirs(os.path.join(work, 'special'))
        elif name == '@fifo': os.mkfifo(os.path.join(work, 'special'))
        elif name == '@missing': pass
        else: open(os.path.join(work, name), 'wb').write(text.encode('latin-1'))
    before = open(os.path.join(work, 'zumek.nd'), 'rb').read()
    r = subprocess.run([binary] + args, cwd=work, env=dict(os.environ, ZUMEK=work, TZ='UTC', LC_ALL='C'),
                       capture_output=True, timeout=60)
    after = open(os.path.join(work, 'zumek.nd'), 'rb').read()
    changed = {i for i in range(len(NODES)) if before[512 * i:512 * i + 512] != after[512 * i:512 * i + 512]}
    ok_set = allowed([' '.join(args)] + [t for n, t in files.items() if not n.startswith('@')])
    return changed, ok_set, r

def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument('--bin', required=True); p.add_argument('--cases', type=int, default=1000)
    p.add_argument('--seed', type=int, default=1); p.add_argument('--case', type=int); p.add_argument('--keep')
    o = p.parse_args()
    binary = os.path.abspath(o.bin)
    tmp = o.keep or tempfile.mkdtemp(prefix='reset-fuzz-')
    bad = 0
    for i in ([o.case] if o.case is not None else range(o.cases)):
        rng = random.Random('%d-%d' % (o.seed, i))
        args, files = gen(rng)
        changed, ok_set, r = run_case(binary, args, files, os.path.join(tmp, 'case'))
        if not changed <= ok_set:
            bad += 1
            print('case %d: records changed %s, the inputs name only %s; exit %d' % (i, sorted(changed), sorted(ok_set), r.returncode))
            print('  args: %s' % ' '.join(compact(a, 120) for a in args))
            for n, t in files.items(): print('  %s: %s' % (n, compact(t)))
            if r.stderr: print('  stderr: %r' % r.stderr[:200])
    if not o.keep: shutil.rmtree(tmp, ignore_errors=True)
    total = 1 if o.case is not None else o.cases
    print('%d passed, %d failed' % (total - bad, bad))
    sys.exit(1 if bad else 0)

main()
