#!/usr/bin/env python3
"""Checks a /report JSON folder report against the listing of `diff -rq` on
the same trees: the report's differing paths (a renamed pair as its two
one-sided paths, the contents of a one-sided folder covered by it) must be
exactly those diff names, and no pair may be left undecided.

usage: report_vs_diff.py REPORT.json DIFF_OUTPUT LEFT RIGHT
"""
import json
import os
import sys


def from_diff(path, left, right):
    found = set()
    with open(path, encoding='utf-8', errors='surrogateescape') as f:
        for line in f:
            line = line.rstrip('\n')
            if line.startswith('Only in '):
                folder, name = line[len('Only in '):].split(': ', 1)
                for side, root in (('left', left), ('right', right)):
                    if folder == root or folder.startswith(root + '/'):
                        found.add(('only', side, os.path.relpath(os.path.join(folder, name), root)))
            elif line.startswith('Files ') and line.endswith(' differ'):
                first = line[len('Files '):-len(' differ')].split(' and ', 1)[0]
                found.add(('differ', 'both', os.path.relpath(first, left)))
    return found


def from_report(path):
    with open(path, 'rb') as f:
        doc = json.loads(f.read().decode('utf-8', 'strict'))
    found = set()
    undecided = 0
    for e in doc['entries']:
        l, r = e['left'], e['right']
        if e['status'] in ('unverified', 'notCompared'):
            undecided += 1
        if e['status'] in ('identical', 'notCompared', 'unverified') and not e['renamed']:
            continue
        if e['renamed'] or l is None or r is None:
            if l is not None:
                found.add(('only', 'left', l['path'].replace('\\', '/')))
            if r is not None:
                found.add(('only', 'right', r['path'].replace('\\', '/')))
        else:
            found.add(('differ', 'both', l['path'].replace('\\', '/')))
    covered = {(k, s, p) for k, s, p in found
               if any(p.startswith(q + '/') for k2, s2, q in found if k2 == 'only' and s2 == s)}
    return found - covered, undecided, doc['summary']


def main():
    report, diff, left, right = sys.argv[1:5]
    expected = from_diff(diff, left.rstrip('/'), right.rstrip('/'))
    found, undecided, summary = from_report(report)
    print('report summary ' + ' '.join('%s %s' % item for item in summary.items()))
    if undecided or found != expected:
        print('report differs from diff -rq: %d undecided; only in report %s; only in diff %s'
              % (undecided, sorted(found - expected)[:5], sorted(expected - found)[:5]))
        return 1
    print('report agrees with diff -rq (%d differences)' % len(found))
    return 0


if __name__ == '__main__':
    sys.exit(main())
