#!/usr/bin/env python3
"""Export Report's folder JSON read by a strict parser: the in-process export
test is run with CORVANTA_EXPORT_JSON_COPY set, and the copy it leaves must be
strict UTF-8 and one JSON document (no duplicate keys, no NaN or Infinity)
whose strings hold the test's unusual file names exactly.

Usage: export_json_strict.py WINE_RUN TEST_PROGRAM"""
import json
import os
import subprocess
import sys
import tempfile

TEST = 'ExportJsonTest.AFolderReportWithUnusualNamesIsWrittenAsOneJsonDocument'


def reject_duplicates(pairs):
    keys = [k for k, _ in pairs]
    if len(keys) != len(set(keys)):
        raise ValueError('duplicate key in %r' % keys)
    return dict(pairs)


def reject_constant(name):
    raise ValueError('not a JSON number: ' + name)


def strings_in(value):
    if isinstance(value, str):
        yield value
    elif isinstance(value, dict):
        for item in value.values():
            yield from strings_in(item)
    elif isinstance(value, list):
        for item in value:
            yield from strings_in(item)


def main():
    wine_run, program = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory(prefix='corvanta-json.') as work:
        copy = os.path.join(work, 'report.json')
        env = dict(os.environ, CORVANTA_EXPORT_JSON_COPY='Z:' + copy.replace('/', '\\'))
        run = subprocess.run([wine_run, program, '--gtest_filter=' + TEST], env=env, stdin=subprocess.DEVNULL)
        if run.returncode != 0:
            print('FAILED: the export test failed (exit %d)' % run.returncode)
            return 1
        with open(copy, 'rb') as f:
            text = f.read().decode('utf-8', 'strict')
        with open(copy + '.names', 'rb') as f:
            names = f.read().decode('utf-8', 'strict').splitlines()
        doc = json.loads(text, object_pairs_hook=reject_duplicates, parse_constant=reject_constant)
        problems = []
        if not isinstance(doc, dict) or doc.get('kind') != 'folder':
            problems.append('not a folder report: %r' % (doc.get('kind') if isinstance(doc, dict) else type(doc)))
        strings = list(strings_in(doc))
        for name in names:
            if not any(s == name or s.endswith('\\' + name) or s.endswith('/' + name) for s in strings):
                problems.append('no string names %r' % name)
        entries = doc.get('entries', []) if isinstance(doc, dict) else []
        if len(entries) < len(names) + 1:
            problems.append('%d entries for %d files' % (len(entries), len(names) + 1))
        for problem in problems:
            print('FAILED: ' + problem)
        if problems:
            return 1
        print('strict JSON: %d entries, every name exact' % len(entries))
        return 0


if __name__ == '__main__':
    sys.exit(main())
